/*
 * Adapts one EnginePlayer to the PlaybackEngine interface. The constructor forwards each of the
 * player's event signals to the matching signal here. Every command and query passes to the player
 * through a guarded pointer, so once the player object is gone, commands do nothing and queries
 * return neutral values (zero time, volume 100, no tracks). The object also records the last
 * opened address and whether the last command asked for playback. It holds the screen awake while
 * the player reports playing and releases the hold on dispose.
 */
#include "ui/player/playback_engine.h"

#include "engine/engine_player.h"

EnginePlayback::EnginePlayback(QObject* parent) : PlaybackEngine(parent), player_(new EnginePlayer(this))
{
    connect(player_, &EnginePlayer::playingChanged, this, &PlaybackEngine::playingChanged);
    // A second connection on the same signal. The awake hold follows the player's own playing
    // reports, not playRequested_.
    connect(player_, &EnginePlayer::playingChanged, this, [this](bool playing) { awake_.set(playing); });
    connect(player_, &EnginePlayer::bufferingChanged, this, &PlaybackEngine::bufferingChanged);
    connect(player_, &EnginePlayer::errorOccurred, this, &PlaybackEngine::errorOccurred);
    connect(player_, &EnginePlayer::positionChanged, this, &PlaybackEngine::positionChanged);
    connect(player_, &EnginePlayer::durationChanged, this, &PlaybackEngine::durationChanged);
    connect(player_, &EnginePlayer::volumeChanged, this, &PlaybackEngine::volumeChanged);
    connect(player_, &EnginePlayer::tracksChanged, this, &PlaybackEngine::tracksChanged);
    connect(player_, &EnginePlayer::endReached, this, &PlaybackEngine::endReached);
}

EnginePlayback::~EnginePlayback()
{
    // The player is a child of this object, so it still exists here; disposal releases the awake
    // hold and stops it before Qt destroys it.
    dispose();
}

void EnginePlayback::open(const QString& address, bool localFile)
{
    if (!player_) return;
    // The address is recorded before the open call, so currentAddress reflects it even while the
    // stream is still loading.
    address_ = address;
    playRequested_ = true;
    if (localFile)
        player_->openFile(address);
    else
        player_->openStream(address);
}

void EnginePlayback::openWithHeaders(const QString& address, const tavlo::StreamHeaders& headers)
{
    if (!player_) return;
    address_ = address;
    playRequested_ = true;
    player_->openStream(address, headers);
}

void EnginePlayback::togglePlay()
{
    // Records the state the toggle leads to. If the player plays now, the request becomes false (a
    // pause); if it does not, or there is no player, the request becomes true.
    playRequested_ = !(player_ && player_->isPlaying());
    if (player_) player_->playOrPause();
}

void EnginePlayback::play()
{
    playRequested_ = true;
    if (player_) player_->play();
}

void EnginePlayback::pause()
{
    playRequested_ = false;
    if (player_) player_->pause();
}

QString EnginePlayback::currentAddress() const
{
    // After dispose the address reads as empty, though address_ itself is kept for the object's
    // life.
    return player_ && !player_->isDisposed() ? address_ : QString();
}

void EnginePlayback::selectSubtitleTrack(const QString& id)
{
    if (player_) player_->setSubtitleTrack(id);
}

void EnginePlayback::selectAudioTrack(const QString& id)
{
    if (player_) player_->setAudioTrack(id);
}

void EnginePlayback::dispose()
{
    // The hold is released here directly rather than left to a later playingChanged report from
    // the player.
    awake_.set(false);
    if (player_) player_->dispose();
}

EnginePlayer* EnginePlayback::enginePlayer() const
{
    return player_.data();
}

bool EnginePlayback::isPlaying() const
{
    return player_ && player_->isPlaying();
}

std::chrono::microseconds EnginePlayback::position() const
{
    return player_ ? player_->position() : std::chrono::microseconds(0);
}

std::chrono::microseconds EnginePlayback::duration() const
{
    return player_ ? player_->duration() : std::chrono::microseconds(0);
}

void EnginePlayback::seek(std::chrono::microseconds to)
{
    if (player_) player_->seek(to);
}

double EnginePlayback::volume() const
{
    // Without a player, 100 is reported, which matches the control bar's own fallback volume.
    return player_ ? player_->volume() : 100.0;
}

void EnginePlayback::setVolume(double volume)
{
    if (player_) player_->setVolume(volume);
}

QList<EngineTrack> EnginePlayback::subtitleTracks() const
{
    return player_ ? player_->subtitleTracks() : QList<EngineTrack>{};
}
QList<EngineTrack> EnginePlayback::audioTracks() const
{
    return player_ ? player_->audioTracks() : QList<EngineTrack>{};
}
EngineTrack EnginePlayback::selectedSubtitleTrack() const
{
    return player_ ? player_->selectedSubtitleTrack() : EngineTrack{};
}
EngineTrack EnginePlayback::selectedAudioTrack() const
{
    return player_ ? player_->selectedAudioTrack() : EngineTrack{};
}
