#pragma once
// The catch-up player as a page of its own: a channel player of kind "program" with an
// engine of its own, disposed when the page closes. The programme played is the one the
// content state has selected; the control bar's previous and next buttons move through
// the day's programmes.
#include <QPointer>

#include "ui/focus_view_model.h"
#include "ui/live/channel_player.h"

class AppNavigator;

class ChannelPlayerScreen : public ScreenViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("view-models are created by the app root")
    Q_PROPERTY(ChannelPlayer* player READ player CONSTANT)
    Q_PROPERTY(QString status READ status NOTIFY stateChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY stateChanged)
    Q_PROPERTY(QString playUrl READ playUrl NOTIFY stateChanged)

public:
    // `engine` is owned by the screen from here on.
    ChannelPlayerScreen(PlaybackEngine* engine, ChannelPtr channel, ChannelPlayerServices services,
                        AppNavigator* navigator, QObject* parent = nullptr);
    ~ChannelPlayerScreen() override;

    ChannelPlayer* player() const { return player_; }
    QString status() const;
    bool playing() const;
    QString playUrl() const;
    bool handleKey(int key) override;

signals:
    void stateChanged();

private:
    PlaybackEngine* engine_;
    ChannelPlayer* player_ = nullptr;
    AppNavigator* navigator_;
    bool popped_ = false;
};
