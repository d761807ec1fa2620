/*
 * Keeps one fixed list of lower-case extensions, built on first use. Both the dialog filter and
 * the extension test derive from it, so the two cannot disagree.
 */
#include "repositories/video_files.h"

const QStringList& VideoFiles::videoFileKinds()
{
    static const QStringList kinds = {"mp4", "m4v",  "mkv", "webm", "avi", "mov",   "wmv", "flv",  "mpeg", "mpg",
                                      "ts",  "m2ts", "3gp", "ogv",  "m4a", "mjpeg", "ogg", "h263", "h264"};
    return kinds;
}

QString VideoFiles::videoFileFilter()
{
    QStringList patterns;
    for (const QString& kind : videoFileKinds()) patterns << QStringLiteral("*.") + kind;
    return QStringLiteral("Video files (%1)").arg(patterns.join(QLatin1Char(' ')));
}

bool VideoFiles::isVideoFile(const QString& path)
{
    // "clip.MP4" is accepted; a name without a dot, or ending in one, is not.
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return false;
    return videoFileKinds().contains(path.mid(dot + 1).toLower());
}
