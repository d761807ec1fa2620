#pragma once
// The first screen: the logo and a loading ring while the device identifier is settled
// and playlist loading runs. It never leaves by itself: when loading reports that home may
// follow, the playlist flow controller replaces every route with the home screen.
#include <QCoroTask>

#include "repositories/ui_ports.h"
#include "ui/focus_view_model.h"

class PlaylistRepository;
class UtilRepository;

class SplashViewModel : public ScreenViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("view-models are created by the app root")
    Q_PROPERTY(bool started READ started NOTIFY startedChanged)

public:
    SplashViewModel(UtilRepository* util, PlaylistRepository* playlists, UiContext context, QObject* parent = nullptr);

    // Settles the device identifier and hands it to the playlist service, then starts
    // playlist loading without waiting for it.
    void start();
    // True once playlist loading has been started.
    bool started() const { return started_; }

signals:
    void startedChanged();

private:
    QCoro::Task<void> run();

    UtilRepository* util_;
    PlaylistRepository* playlists_;
    UiContext context_;
    bool started_ = false;
};
