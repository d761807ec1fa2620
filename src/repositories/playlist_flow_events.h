#pragma once
// What the path from a started program to a loaded catalogue came to, for the screen side
// to act on. The playlist service only reports these; which route, dialog or notice
// follows is decided by whoever listens (the UI's playlist flow controller).
#include <QObject>
#include <QString>

class PlaylistFlowEvents : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    // The selection started from the splash screen is complete (or there was no playlist to
    // select): the home screen may take over.
    void readyForHome();
    // No backend answered three attempts and nothing is saved to start from. Nothing runs on:
    // a new PlaylistRepository::load tries again.
    void backendUnreachable();
    // The data box of the playlist being selected cannot be opened. The selection waits:
    // PlaylistRepository::continueWithEmptyCache goes on with an empty box.
    void dataBoxDamaged(const QString& playlistId);
    // A value kept between runs (device key, playlist list) could not be saved; the run goes
    // on with the value in memory.
    void notSaved(const QString& error);
};
