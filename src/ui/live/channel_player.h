#pragma once
// The player of one live channel, or of one catch-up programme of a channel, with the
// control bar over its picture. It serves the live preview and the full-screen live
// player (both over the browser frame's shared engine) and the catch-up player (with an
// engine of its own, disposed when it closes).
//
// Opening: a build with the stream that is already on leaves it running; another address
// replaces it, and subtitles start off. A live stream that drops after it has played
// (the server cuts it, it ends, the network fails) is opened again by itself after
// growing waits, with "Reconnecting…" in the status view. A live stream that cannot be
// played — it never started (the engine's error, the end of the stream, or no picture
// within `startTimeout`), or the last try failed — shows a lasting text over the
// no-signal picture: "This channel cannot be played right now" and the reason read from
// the engine's error (not found, refused, unreachable, timed out). It stays until a
// picture shows.
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "models/channel_model.h"
#include "models/enums.h"
#include "repositories/playlist_session.h"
#include "ui/player/playback_engine.h"
#include "ui/player/player_control_bar.h"

struct ChannelPlayerServices {
    ControlBarServices bar;
    SessionPtr session;                    // the channels' playlist: it builds their addresses
    std::shared_ptr<PlayerWindow> window;  // keeps bar.window alive
};

struct ChannelPlayerOptions {
    ContentsType contentType = ContentsType::channel;  // channel (live) or program (catch-up)
    bool autoPlay = true;
    bool ownsPlayer = false;           // dispose the engine when closing
    std::function<void()> onClose;     // called at most once
    std::function<void(bool)> onSkip;  // live: the neighbouring channel
};

class ChannelPlayer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the live screens")
    Q_PROPERTY(PlayerControlBar* controlBar READ controlBar CONSTANT)
    Q_PROPERTY(EnginePlayer* enginePlayer READ enginePlayer CONSTANT)
    Q_PROPERTY(QString channelId READ channelId CONSTANT)
    Q_PROPERTY(QString playUrl READ playUrl NOTIFY playUrlChanged)
    Q_PROPERTY(bool reconnecting READ reconnecting NOTIFY reconnectingChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY failedChanged)
    Q_PROPERTY(int reconnectAttempts READ reconnectAttempts NOTIFY reconnectingChanged)
    // Milliseconds from the last open to its first picture (-1 until there is one).
    Q_PROPERTY(int openMs READ openMs NOTIFY pictureStarted)
    Q_PROPERTY(bool subtitleEnabled READ subtitleEnabled CONSTANT)
    Q_PROPERTY(double subtitleSize READ subtitleSize CONSTANT)
    Q_PROPERTY(QString subtitleColor READ subtitleColor CONSTANT)
    Q_PROPERTY(QString subtitleBackground READ subtitleBackground CONSTANT)

public:
    ChannelPlayer(PlaybackEngine* engine, ChannelPtr channel, ChannelPlayerOptions options,
                  ChannelPlayerServices services, QObject* parent = nullptr);
    ~ChannelPlayer() override;

    PlayerControlBar* controlBar() const { return controlBar_; }
    EnginePlayer* enginePlayer() const;
    PlaybackEngine* engine() const { return engine_; }
    const ChannelPtr& channel() const { return channel_; }
    QString channelId() const { return channel_ ? channel_->id : QString(); }
    QString playUrl() const { return playUrl_; }
    bool reconnecting() const { return reconnecting_; }
    int reconnectAttempts() const { return attempts_; }
    int openMs() const { return openMs_; }
    bool failed() const { return failed_; }
    // The reason shown under the failure text ("" when the engine gave none that is known).
    QString failureReason() const { return failureReason_; }
    // The channel cannot be played: the lasting failure text with this reason.
    void showFailure(const QString& reason);

    // What kind of failure an engine error tells of.
    enum class Failure { unknown, notFound, refused, unreachable, timedOut };
    static Failure failureOf(const QString& engineError);
    // The reason's words in the interface's language ("" for unknown).
    static QString reasonText(Failure failure);
    bool subtitleEnabled() const { return subtitleEnabled_; }
    double subtitleSize() const { return subtitleSize_; }
    QString subtitleColor() const { return subtitleColor_; }
    QString subtitleBackground() const { return subtitleBackground_; }

    // The address this player plays: the channel's own for M3U playlists, else the
    // provider's live or timeshift address. "" when there is none (no programme).
    QString chooseUrl() const;
    // Opens the address unless the engine already plays it.
    void init();
    // Play (true) or pause (false): the preview pauses while the catch-up screen is open.
    void setAutoPlay(bool autoPlay);
    // Catch-up: the next or previous programme of the day.
    void onProgramSkip(bool next);
    // The control bar's close action.
    Q_INVOKABLE void close();
    // Key-down for the control bar's map.
    Q_INVOKABLE bool handleKeyboard(int key);

    // The waits before each new try of a dropped live stream.
    std::vector<std::chrono::milliseconds> reconnectDelays{std::chrono::seconds(1), std::chrono::seconds(2),
                                                           std::chrono::seconds(4), std::chrono::seconds(8),
                                                           std::chrono::seconds(8)};
    // A try that shows no picture within this time counts as failed.
    std::chrono::milliseconds attemptTimeout{15000};
    // After an engine error while playing, how long the position may stand still before
    // the stream counts as dropped.
    std::chrono::milliseconds stallCheck{2500};
    // A live stream that shows no picture within this time after it was opened (and
    // reports no error) cannot be played: the server does not answer.
    std::chrono::milliseconds startTimeout{20000};

signals:
    void playUrlChanged();
    void reconnectingChanged();
    void failedChanged();
    // The stream opened last shows its first picture.
    void pictureStarted();

private:
    void open(const QString& url);
    void onPosition(qint64 positionUs);
    void onEnded();
    void onError(const QString& message);
    void clearFailure();
    void dropped();
    void nextAttempt();
    void stopReconnecting();
    bool isLive() const { return options_.contentType == ContentsType::channel; }

    QPointer<PlaybackEngine> engine_;
    ChannelPtr channel_;
    ChannelPlayerOptions options_;
    ChannelPlayerServices services_;
    PlayerControlBar* controlBar_ = nullptr;
    QString playUrl_;
    bool closed_ = false;
    bool subtitleEnabled_ = true;
    double subtitleSize_ = 0;
    QString subtitleColor_ = QStringLiteral("#ffffffff");
    QString subtitleBackground_ = QStringLiteral("#73000000");

    bool started_ = false;  // the current opening has shown its first picture
    bool reconnecting_ = false;
    int attempts_ = 0;
    qint64 lastPositionUs_ = 0;
    QElapsedTimer openClock_;
    int openMs_ = -1;
    QTimer retryTimer_;
    QTimer attemptTimer_;
    QTimer stallTimer_;
    QTimer startTimer_;
    bool failed_ = false;
    QString failureReason_;
    // The most telling engine error since the last open.
    Failure lastFailure_ = Failure::unknown;
};
