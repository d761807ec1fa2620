#pragma once
// What the player screens need of an engine player: the service's port (position,
// duration, volume, seeking, track lists) plus opening, play/pause, track selection,
// disposal and the event streams. EnginePlayback drives the real libmpv player; tests
// drive the screens with a scripted one.
#include <QObject>
#include <QPointer>
#include <QString>

#include "models/m3u_extras.h"
#include "platform/screen_awake.h"
#include "models/player_engine_port.h"

class EnginePlayer;

class PlaybackEngine : public QObject, public PlayerEnginePort {
    Q_OBJECT

public:
    using QObject::QObject;

    // Opens a one-item playlist and starts playing: a local file's absolute path, or a
    // stream address.
    virtual void open(const QString& address, bool localFile) = 0;
    // A stream with the HTTP headers its playlist asks for (an M3U entry's user agent,
    // referrer, …). An engine that cannot send headers opens it without them.
    virtual void openWithHeaders(const QString& address, const tavlo::StreamHeaders& headers)
    {
        Q_UNUSED(headers);
        open(address, false);
    }
    virtual void togglePlay() = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    // The address last opened ("" before the first open and after disposal).
    virtual QString currentAddress() const = 0;
    // The last command asked for playback (an open or play), not a pause: true from the
    // open on, before the engine itself reports that it plays.
    virtual bool playRequested() const = 0;
    virtual void selectSubtitleTrack(const QString& id) = 0;
    virtual void selectAudioTrack(const QString& id) = 0;
    // Stops playback and lets go of the engine; later commands do nothing.
    virtual void dispose() = 0;
    virtual bool isPlaying() const = 0;
    // The libmpv player the video item draws (null for a scripted engine).
    virtual EnginePlayer* enginePlayer() const { return nullptr; }

signals:
    void playingChanged(bool playing);
    void bufferingChanged(bool buffering);
    void errorOccurred(const QString& message);
    void positionChanged(qint64 positionUs);
    void durationChanged(qint64 durationUs);
    void volumeChanged(double volume);
    void tracksChanged();
    // The media ended: a live stream whose server stopped sending.
    void endReached();
};

// The real engine: owns one EnginePlayer of the default configuration.
class EnginePlayback : public PlaybackEngine {
    Q_OBJECT

public:
    explicit EnginePlayback(QObject* parent = nullptr);
    ~EnginePlayback() override;

    void open(const QString& address, bool localFile) override;
    void openWithHeaders(const QString& address, const tavlo::StreamHeaders& headers) override;
    void togglePlay() override;
    void play() override;
    void pause() override;
    QString currentAddress() const override;
    bool playRequested() const override { return playRequested_; }
    void selectSubtitleTrack(const QString& id) override;
    void selectAudioTrack(const QString& id) override;
    void dispose() override;
    bool isPlaying() const override;
    EnginePlayer* enginePlayer() const override;

    std::chrono::microseconds position() const override;
    std::chrono::microseconds duration() const override;
    void seek(std::chrono::microseconds to) override;
    double volume() const override;
    void setVolume(double volume) override;
    QList<EngineTrack> subtitleTracks() const override;
    QList<EngineTrack> audioTracks() const override;
    EngineTrack selectedSubtitleTrack() const override;
    EngineTrack selectedAudioTrack() const override;

private:
    QPointer<EnginePlayer> player_;
    QString address_;
    bool playRequested_ = false;
    // The screen stays awake while this engine plays.
    platform::ScreenAwakeHold awake_;
};
