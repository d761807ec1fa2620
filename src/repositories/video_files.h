#pragma once
// Which files the player opens from a folder, and the file dialog's filter for them.
#include <QString>
#include <QStringList>

class VideoFiles {
public:
    // A path whose lower-cased text after the last "." is one of videoFileKinds().
    static bool isVideoFile(const QString& path);
    // The file kinds the player opens from a folder: the same list the file dialog offers
    // (videoFileFilter) and the folder strip and next/previous accept.
    static const QStringList& videoFileKinds();
    // The file dialog's filter: "Video files (*.mp4 *.m4v …)".
    static QString videoFileFilter();
};
