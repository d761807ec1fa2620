#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "models/m3u_extras.h"
#include "models/player_engine_port.h"

struct mpv_handle;
struct mpv_event;
struct mpv_event_property;

// How a player is made. Every player of the program uses the defaults; tests and
// benchmarks on machines without a sound device choose the "null" audio output.
struct EngineConfig {
    // Audio output driver; empty lets the engine choose.
    QString audioOutput;
};

// The engine player: one libmpv player with the program's option set, commands and
// event streams. It lives on the UI thread; libmpv's callbacks only post queued calls
// to it, and its events are drained there. Its frames are drawn by a VideoItem, and
// opening waits until that item's render context exists (without it the engine would
// start the media without video).
//
// Creating and starting an engine core (its options, its drivers) takes tens of
// milliseconds, so a worker thread does it and hands the running core over; until then
// the player is starting: commands given meanwhile are kept and sent in order once the
// core runs, and an open waits for it as it waits for the surface. started() tells when
// the core runs (isValid()) or could not be started (setupError()).
//
// Streams (signals, values may repeat):
//  - playingChanged(bool): true when a file starts loading after an open, afterwards
//    the opposite of the pause property;
//  - bufferingChanged(bool): true when a file starts loading; follows
//    paused-for-cache; core-idle turning false ends it, turning true starts it again;
//  - errorOccurred(text): every engine event carrying an error code, the engine's error
//    messages from its file, decoder, core and stream modules (and TCP failures), and
//    refused addresses;
//  - endReached(): the media ended (eof-reached turned true, or the file ended without
//    an error) — for a live stream this means the server stopped sending;
//  - positionChanged(us), durationChanged(us), subTextChanged(text), tracksChanged(),
//    volumeChanged(volume), playlistChanged().
class EnginePlayer : public QObject, public PlayerEnginePort {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Engine players are created by the program")
    Q_PROPERTY(QString subText READ subText NOTIFY subTextChanged)
    Q_PROPERTY(bool playing READ isPlaying NOTIFY playingChanged)
    Q_PROPERTY(bool buffering READ isBuffering NOTIFY bufferingChanged)
    Q_PROPERTY(double volume READ volume NOTIFY volumeChanged)
    Q_PROPERTY(qint64 position READ positionUs NOTIFY positionChanged)
    Q_PROPERTY(qint64 duration READ durationUs NOTIFY durationChanged)

public:
    explicit EnginePlayer(QObject* parent = nullptr);
    explicit EnginePlayer(const EngineConfig& config, QObject* parent = nullptr);
    ~EnginePlayer() override;

    // True until the worker has created and started the engine (or failed to).
    bool isStarting() const { return starting_; }
    // False while starting, and when the engine could not be created or started
    // (setupError() says why) or was disposed.
    bool isValid() const { return handle_ != nullptr; }
    QString setupError() const { return setupError_; }
    // Options the engine refused while being set up (only tolerated ones remain).
    QStringList refusedOptions() const { return refusedOptions_; }

    // --- commands ---
    // Opens a one-item playlist and starts playing it. openStream takes only http and
    // https addresses; openFile only an absolute path to an existing file. Anything
    // else stops playback and is reported on the error stream.
    Q_INVOKABLE void openStream(const QString& url);
    // The same with the HTTP headers the stream's playlist asks for (user agent, referrer,
    // other header fields), sent with every request of this media only. Headers that may not
    // be sent are left out with a warning in the log; the stream opens without them.
    void openStream(const QString& url, const tavlo::StreamHeaders& headers);
    Q_INVOKABLE void openFile(const QString& path);
    Q_INVOKABLE void play();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void playOrPause();
    // Absolute position (below 0 seeks to 0), and a relative step.
    void seek(std::chrono::microseconds to) override;
    void seekBy(std::chrono::microseconds offset);
    // 100 = the stream's own loudness.
    Q_INVOKABLE void setVolume(double volume) override;
    // "auto", "no" or a listed track's id.
    Q_INVOKABLE void setSubtitleTrack(const QString& id);
    Q_INVOKABLE void setAudioTrack(const QString& id);
    // Stops playback and lets go of the engine. Later commands do nothing. Also done
    // by the destructor.
    void dispose();
    bool isDisposed() const { return disposed_; }

    // --- state (latest values reported by the engine) ---
    std::chrono::microseconds position() const override { return std::chrono::microseconds(positionUs_); }
    std::chrono::microseconds duration() const override { return std::chrono::microseconds(durationUs_); }
    qint64 positionUs() const { return positionUs_; }
    qint64 durationUs() const { return durationUs_; }
    double volume() const override { return volume_; }
    bool isPlaying() const { return playing_; }
    bool isBuffering() const { return buffering_; }
    QString subText() const { return subText_; }
    QStringList playlist() const { return playlist_; }
    // "auto" and "no" first, then the media's own tracks in the engine's order.
    QList<EngineTrack> subtitleTracks() const override { return subtitleTracks_; }
    QList<EngineTrack> audioTracks() const override { return audioTracks_; }
    // The track last selected (initially "auto"), with its title and language when listed.
    EngineTrack selectedSubtitleTrack() const override;
    EngineTrack selectedAudioTrack() const override;

    // --- for the video item ---
    mpv_handle* handle() const { return handle_; }
    // The item that currently draws this player (a player has at most one render surface).
    void claimSurface(QObject* item);
    QObject* surfaceOwner() const { return surfaceOwner_.data(); }
    // Told by the item when its render context for this player exists or is gone.
    void setSurfaceReady(bool ready);
    bool isSurfaceReady() const { return surfaceReady_; }

signals:
    void playingChanged(bool playing);
    void bufferingChanged(bool buffering);
    void errorOccurred(const QString& message);
    void positionChanged(qint64 positionUs);
    void durationChanged(qint64 durationUs);
    void volumeChanged(double volume);
    void subTextChanged(const QString& text);
    void tracksChanged();
    void playlistChanged();
    void endReached();
    void surfaceOwnerChanged();
    void disposed();
    // The start on the worker ended: the engine runs, or setupError() says why not.
    void started();

private:
    struct OpenRequest {
        QString address;
        bool local = false;
        QByteArray fileOptions;  // loadfile's per-file options ("" for none)
    };

    struct Setup;
    struct SetupLink;
    // A command or property change given while the engine is starting.
    struct Deferred {
        enum Kind { Command, String, Flag, Double } kind;
        QList<QByteArray> args;  // the command's words, or the property's name (and text)
        int flag = 0;
        double number = 0;
    };

    void setUp(const EngineConfig& config);
    static void createEngine(const EngineConfig& config, Setup& setup);
    // On this thread, with what the worker made.
    void finishSetUp(Setup& setup);
    void open(const QString& address, bool local, const QByteArray& fileOptions = {});
    // Takes the request by value: it may be the pending one, which this clears.
    void startOpen(OpenRequest request);
    void refuse(const QString& why);
    void command(std::initializer_list<const char*> args);
    void setProperty(const char* name, const char* value);
    void setFlag(const char* name, bool value);
    void setDouble(const char* name, double value);
    void drainEvents();
    void handleEvent(const mpv_event& event);
    void handleProperty(unsigned id, const mpv_event_property& property);
    void setBuffering(bool buffering);
    static void onWakeup(void* self);
    EngineTrack selected(const QList<EngineTrack>& list, const QString& id) const;
    // "auto" (the engine chooses) and "no" (off), which head every track list.
    static QList<EngineTrack> pseudoTracks();

    mpv_handle* handle_ = nullptr;
    bool starting_ = false;
    std::shared_ptr<SetupLink> setupLink_;
    std::vector<Deferred> deferred_;
    QString setupError_;
    QStringList refusedOptions_;
    bool disposed_ = false;
    std::atomic<bool> drainQueued_{false};

    std::optional<OpenRequest> pendingOpen_;
    bool openAskedPlay_ = false;
    bool surfaceReady_ = false;
    bool fileActive_ = false;
    // The last network error the demuxer logged for the current file ("http: HTTP error
    // 404 Not Found"): not an error of its own (a live stream survives a missing
    // segment), but it says why a file that fails to load failed.
    QString lastNetworkLog_;
    // The video track the engine reports (observed, never read synchronously).
    QByteArray vid_;
    bool endedWithError_ = false;  // the current file failed to load (or broke off)
    QPointer<QObject> surfaceOwner_;

    qint64 positionUs_ = 0;
    qint64 durationUs_ = 0;
    double volume_ = 100.0;
    bool playing_ = false;
    bool buffering_ = false;
    std::optional<bool> coreIdle_;
    bool eofReached_ = false;
    QString subText_;
    QStringList playlist_;
    QList<EngineTrack> subtitleTracks_ = pseudoTracks();
    QList<EngineTrack> audioTracks_ = pseudoTracks();
    QString subtitleId_ = QStringLiteral("auto");
    QString audioId_ = QStringLiteral("auto");
};
