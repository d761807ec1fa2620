/*
 * Wraps a programme-kind ChannelPlayer in a screen of its own that owns its playback engine. The
 * constructor reparents the engine, builds the player with autoplay and player ownership, and
 * forwards control-bar status, engine playing and play-URL changes to one stateChanged signal
 * shared by the three properties. The close callback pops the navigator at most once, the
 * destructor disposes the engine, and keys go straight to the player.
 */
#include "ui/live/channel_player_screen.h"

#include "ui/app_navigator.h"
#include "ui/player/playback_engine.h"

ChannelPlayerScreen::ChannelPlayerScreen(PlaybackEngine* engine, ChannelPtr channel, ChannelPlayerServices services,
                                         AppNavigator* navigator, QObject* parent)
    : ScreenViewModel(QStringLiteral("catchupPlayer"), QStringLiteral("../live/ChannelPlayerScreen"), parent),
      engine_(engine),
      navigator_(navigator)
{
    // Reparenting ties the engine's lifetime to this screen.
    engine_->setParent(this);
    ChannelPlayerOptions options;
    options.contentType = ContentsType::program;
    options.autoPlay = true;
    options.ownsPlayer = true;
    // The QPointer makes a close that arrives after the screen is destroyed do nothing, and
    // popped_ stops a second close from popping a second page.
    QPointer<ChannelPlayerScreen> self(this);
    options.onClose = [self] {
        if (!self || self->popped_) return;
        self->popped_ = true;
        if (self->navigator_) self->navigator_->pop();
    };
    player_ = new ChannelPlayer(engine_, std::move(channel), std::move(options), std::move(services), this);
    // All three sources feed one signal, so QML re-reads status, playing and playUrl together.
    connect(player_->controlBar(), &PlayerControlBar::statusChanged, this, &ChannelPlayerScreen::stateChanged);
    connect(engine_, &PlaybackEngine::playingChanged, this, &ChannelPlayerScreen::stateChanged);
    connect(player_, &ChannelPlayer::playUrlChanged, this, &ChannelPlayerScreen::stateChanged);
}

ChannelPlayerScreen::~ChannelPlayerScreen()
{
    // Disposal runs in the destructor body, before the QObject base deletes the engine as one of
    // its children.
    if (engine_) engine_->dispose();
}

QString ChannelPlayerScreen::status() const
{
    return player_->controlBar()->statusName();
}

bool ChannelPlayerScreen::playing() const
{
    return engine_ && engine_->isPlaying();
}

QString ChannelPlayerScreen::playUrl() const
{
    return player_->playUrl();
}

bool ChannelPlayerScreen::handleKey(int key)
{
    return player_->handleKeyboard(key);
}
