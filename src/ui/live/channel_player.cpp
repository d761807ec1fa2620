/*
 * Wraps one PlaybackEngine for a live channel or a catch-up programme. chooseUrl builds the
 * address from the playlist session, init and open hand it to the engine, and the engine's
 * position, end and error signals drive the started_, reconnecting_ and failed_ flags. A live
 * stream that stops after playing goes through dropped and nextAttempt with waits taken from
 * reconnectDelays; one that never starts, or that runs out of tries, ends in showFailure. Four
 * single-shot timers share this state: the retry wait, the per-attempt limit, the stall check and
 * the start limit. The control bar is created here and is sent close, skip, reconnecting and
 * failure updates.
 */
#include "ui/live/channel_player.h"

#include <QRegularExpression>

#include "models/m3u_extras.h"

#include "ui/input/input_adapter.h"

#include <QColor>
#include <QDateTime>

#include "blocs/content/content_bloc.h"
#include "repositories/player_repository.h"
#include "repositories/util_repository.h"
#include "ui/dialog_service.h"
#include "ui/player/playback_engine.h"

namespace {

// Gives the stored ARGB integer as #AARRGGBB text for QML.
QString argbText(quint32 argb)
{
    return QColor::fromRgba(argb).name(QColor::HexArgb);
}

}  // namespace

ChannelPlayer::ChannelPlayer(PlaybackEngine* engine, ChannelPtr channel, ChannelPlayerOptions options,
                             ChannelPlayerServices services, QObject* parent)
    : QObject(parent),
      engine_(engine),
      channel_(std::move(channel)),
      options_(std::move(options)),
      services_(std::move(services))
{
    // Subtitle settings are read once; without util the defaults set in the header stay.
    if (UtilRepository* util = services_.bar.util) {
        subtitleEnabled_ = util->getSubtitleEnabled();
        subtitleSize_ = util->getSubtitleSize();
        subtitleColor_ = argbText(util->getSubtitleColor(false));
        subtitleBackground_ = argbText(util->getSubtitleColor(true));
    }
    ControlBarItem item;
    item.id = channel_ ? channel_->id : QString();
    item.channel = channel_;
    controlBar_ = new PlayerControlBar(engine_, options_.contentType, item, services_.bar, this);
    QPointer<ChannelPlayer> self(this);
    // The QPointer makes the bar's callbacks do nothing once this player is destroyed.
    controlBar_->setOnClose([self] {
        if (self) self->close();
    });
    controlBar_->setOnSkip([self](bool next) {
        if (!self) return;
        // Catch-up skips move within the bloc's programme list; live skips go to the onSkip
        // option, if one is set.
        if (self->options_.contentType == ContentsType::program)
            self->onProgramSkip(next);
        else if (self->options_.onSkip)
            self->options_.onSkip(next);
    });

    retryTimer_.setSingleShot(true);
    connect(&retryTimer_, &QTimer::timeout, this, &ChannelPlayer::nextAttempt);
    attemptTimer_.setSingleShot(true);
    // A retry that shows no picture within attemptTimeout counts as another drop, which schedules
    // the next wait or gives up.
    connect(&attemptTimer_, &QTimer::timeout, this, [this] {
        if (reconnecting_ && !started_) dropped();
    });
    stallTimer_.setSingleShot(true);
    connect(&stallTimer_, &QTimer::timeout, this, [this] {
        // An error while playing that left the picture standing still: the stream is gone.
        if (engine_ && started_ && !reconnecting_ && engine_->position().count() == lastPositionUs_) dropped();
    });
    startTimer_.setSingleShot(true);
    connect(&startTimer_, &QTimer::timeout, this, [this] {
        // Fires only for a live, autoplaying first open; an unknown reason is reported as timed
        // out.
        if (isLive() && !closed_ && !started_ && !reconnecting_ && options_.autoPlay && !failed_)
            showFailure(reasonText(lastFailure_ == Failure::unknown ? Failure::timedOut : lastFailure_));
    });
    if (engine_) {
        connect(engine_, &PlaybackEngine::positionChanged, this, &ChannelPlayer::onPosition);
        connect(engine_, &PlaybackEngine::endReached, this, &ChannelPlayer::onEnded);
        connect(engine_, &PlaybackEngine::errorOccurred, this, &ChannelPlayer::onError);
    }
    // Called after the engine signals are connected, so the first open's position and error
    // signals reach this player.
    init();
    if (engine_) {
        if (options_.autoPlay)
            engine_->play();
        else
            engine_->pause();
    }
}

ChannelPlayer::~ChannelPlayer() = default;

EnginePlayer* ChannelPlayer::enginePlayer() const
{
    return engine_ ? engine_->enginePlayer() : nullptr;
}

QString ChannelPlayer::chooseUrl() const
{
    const SessionPtr& session = services_.session;
    // With no channel or session there is no address, so init opens nothing.
    if (!channel_ || !session) return QString();
    const QString live =
        session->streamUrl(StreamKind::live, channel_->id, channel_->containerExtension, channel_->m3uUrl);
    // Live channels take the session's live address directly.
    if (options_.contentType != ContentsType::program) return live;
    // A programme of the channel's archive. An M3U channel without a catch-up rule (or
    // whose rule cannot make an address) plays its live stream instead.
    const bool m3u = session->isM3u();
    ContentBloc* content = services_.bar.content;
    const ProgramList* programs = content && content->state().programs ? &*content->state().programs : nullptr;
    const int index = content ? content->state().selectedProgramIndex : -1;
    // Without a selected programme in the bloc, M3U playlists fall back to live and provider
    // playlists get an empty address.
    if (!programs || index < 0 || index >= programs->size() || !programs->at(index)) return m3u ? live : QString();
    const tavlo::M3UEntryExtras* extras = channel_->m3uExtras.get();
    // The current time in seconds and the channel's M3U catch-up rule, if it has extras, go into
    // the catch-up address.
    const QString url = session->catchupUrl(channel_->id, *programs->at(index), channel_->m3uUrl,
                                            extras ? &extras->catchup : nullptr, QDateTime::currentSecsSinceEpoch());
    return url.isEmpty() && m3u ? live : url;
}

void ChannelPlayer::init()
{
    if (!engine_ || closed_) return;
    const QString url = chooseUrl();
    if (url.isEmpty()) return;
    // The stream that is already on (or being opened) keeps running.
    if ((engine_->isPlaying() || engine_->playRequested()) && engine_->currentAddress() == url) {
        if (playUrl_ != url) {
            playUrl_ = url;
            started_ = true;
            emit playUrlChanged();
        }
        return;
    }
    open(url);
}

void ChannelPlayer::open(const QString& url)
{
    // Per-opening state is reset. A failure already on screen is kept during reconnection, so its
    // text stays until a picture appears.
    started_ = false;
    lastPositionUs_ = 0;
    lastFailure_ = Failure::unknown;
    if (!reconnecting_) clearFailure();
    // The start limit applies only to live autoplay streams.
    if (isLive() && options_.autoPlay) startTimer_.start(startTimeout);
    // openClock_ measures the time to the first picture for openMs.
    openClock_.start();
    // An M3U channel may ask for its own headers (user agent, referrer); its archive is
    // served alike.
    const tavlo::M3UEntryExtras* extras =
        services_.session && services_.session->isM3u() && channel_ ? channel_->m3uExtras.get() : nullptr;
    if (extras && !extras->headers.isEmpty())
        engine_->openWithHeaders(url, extras->headers);
    else
        engine_->open(url, false);
    // Live and catch-up streams start without subtitles.
    engine_->selectSubtitleTrack(QStringLiteral("no"));
    // playUrlChanged is emitted only when the address differs.
    if (playUrl_ != url) {
        playUrl_ = url;
        emit playUrlChanged();
    }
}

void ChannelPlayer::setAutoPlay(bool autoPlay)
{
    // Stored first, so that later drops and the start timer read the new value even when there is
    // no engine.
    options_.autoPlay = autoPlay;
    if (!engine_ || closed_) return;
    if (autoPlay) {
        // A paused engine is opened again: a live stream resumes at the live point.
        clearFailure();
        // init is called before play, so a stream that is not running is opened again.
        init();
        engine_->play();
    } else {
        // Pausing stops any reconnection and the start limit, so neither fires on a paused stream.
        stopReconnecting();
        startTimer_.stop();
        engine_->pause();
    }
}

void ChannelPlayer::onProgramSkip(bool next)
{
    ContentBloc* content = services_.bar.content;
    if (!content) return;
    // Works on a copy of the bloc's list. With 5 programmes and index 4, next returns; with index
    // 0, previous returns. With no selection (-1), next picks the first programme.
    const ProgramList programs = content->state().programs.value_or(ProgramList{});
    const int i = content->state().selectedProgramIndex;
    int target = -1;
    if (next) {
        if (i >= programs.size() - 1) return;
        target = i + 1;
    } else {
        if (i < 1) return;
        target = i - 1;
    }
    const ProgramPtr& program = programs.at(target);
    // A neighbour without an archive is not selected, and the current one keeps playing.
    if (!program || !program->hasArchive) {
        if (services_.bar.dialogs) services_.bar.dialogs->showToast(QStringLiteral("Unavailable to play the program"));
        return;
    }
    // The bloc's selection changes before init because chooseUrl reads the selected index.
    content->selectProgram(target);
    init();
}

void ChannelPlayer::close()
{
    // An owned engine is disposed on every call, but closed_ lets onClose run only once.
    stopReconnecting();
    if (options_.ownsPlayer && engine_) engine_->dispose();
    if (closed_) return;
    closed_ = true;
    if (options_.onClose) options_.onClose();
}

bool ChannelPlayer::handleKeyboard(int key)
{
    // Any key the user presses ends a reconnection in progress but the volume keys.
    if (reconnecting_ && !input::isVolumeKey(key)) {
        stopReconnecting();
        // Shows the last known reason, which is empty when none was recognised.
        showFailure(reasonText(lastFailure_));
    }
    return controlBar_->handleKeyboard(key);
}

// --- reconnection ---------------------------------------------------------------------

void ChannelPlayer::onPosition(qint64 positionUs)
{
    // Every position is recorded for the stall check; only the first positive position of an
    // opening counts as the picture starting.
    lastPositionUs_ = positionUs;
    if (positionUs <= 0 || started_) return;
    started_ = true;
    startTimer_.stop();
    clearFailure();
    if (openClock_.isValid()) openMs_ = int(openClock_.elapsed());
    emit pictureStarted();
    // A successful retry resets the attempt count, so a later drop starts again from the first
    // delay.
    if (reconnecting_) {
        attempts_ = 0;
        stopReconnecting();
    }
}

void ChannelPlayer::onEnded()
{
    // Only live streams reconnect or fail here; catch-up ends and errors are ignored.
    if (!isLive() || closed_) return;
    if (started_ || reconnecting_)
        dropped();
    else
        showFailure(reasonText(lastFailure_));  // it never played
}

void ChannelPlayer::onError(const QString& message)
{
    if (!isLive() || closed_) return;
    // Several errors come for one failure (the network's, then the load's): the most
    // telling one names the reason.
    const Failure failure = failureOf(message);
    if (failure != Failure::unknown) lastFailure_ = failure;
    // Once the failure is shown, later errors only refine its reason.
    if (failed_) {
        if (failure != Failure::unknown) showFailure(reasonText(lastFailure_));
        return;
    }
    if (!started_ && !reconnecting_) {
        // It never played: the channel cannot be played now.
        showFailure(reasonText(lastFailure_));
        return;
    }
    if (reconnecting_) {
        // This try failed: wait for the next one (unless one is already scheduled).
        if (!retryTimer_.isActive()) dropped();
        return;
    }
    if (started_) {
        // Engines report errors that playback survives; only a picture that stops counts.
        lastPositionUs_ = engine_ ? engine_->position().count() : 0;
        stallTimer_.start(stallCheck);
    }
}

void ChannelPlayer::dropped()
{
    // A retry that is already waiting covers this drop. Paused and closed players do not
    // reconnect.
    if (closed_ || !options_.autoPlay || retryTimer_.isActive()) return;
    attemptTimer_.stop();
    stallTimer_.stop();
    // With the five default delays, drops 1 to 5 wait 1, 2, 4, 8 and 8 s. On the sixth call
    // attempts_ is 5, so the player stops, resets the count and shows the failure.
    if (attempts_ >= int(reconnectDelays.size())) {
        stopReconnecting();
        attempts_ = 0;
        showFailure(reasonText(lastFailure_));
        return;
    }
    if (!reconnecting_) {
        reconnecting_ = true;
        controlBar_->setReconnecting(true);
    }
    // Clearing started_ lets onPosition treat the next picture as the retry's start.
    started_ = false;
    retryTimer_.start(reconnectDelays.at(attempts_));
    ++attempts_;
    emit reconnectingChanged();
}

void ChannelPlayer::nextAttempt()
{
    if (!engine_ || closed_ || !reconnecting_) return;
    // Retries reuse the last played address and build a new one only when none was played.
    const QString url = playUrl_.isEmpty() ? chooseUrl() : playUrl_;
    if (url.isEmpty()) return stopReconnecting();
    open(url);
    // The attempt limit starts after open, because open resets started_.
    attemptTimer_.start(attemptTimeout);
}

void ChannelPlayer::stopReconnecting()
{
    // All timers are stopped even when not reconnecting, since the stall timer runs during normal
    // playback.
    retryTimer_.stop();
    attemptTimer_.stop();
    stallTimer_.stop();
    if (!reconnecting_) return;
    reconnecting_ = false;
    controlBar_->setReconnecting(false);
    emit reconnectingChanged();
}

// --- failure ------------------------------------------------------------------------------

ChannelPlayer::Failure ChannelPlayer::failureOf(const QString& engineError)
{
    // The addresses in the text go first: a port or a path holds digits that would read as
    // a status code (with the server on port 40113, every failure "refused" with 401).
    static const QRegularExpression address(QStringLiteral(R"([a-z][a-z0-9+.\-]*://\S*)"));
    // Lower-casing makes the word matches case-insensitive.
    QString text = engineError.toLower();
    text.remove(address);
    auto has = [&text](const char* word) { return text.contains(QLatin1String(word)); };
    // A status code on its own, not a part of a longer number.
    auto code = [&text](const char* digits) {
        const QLatin1String wanted(digits);
        // Every occurrence is checked. In "error 14040, status 404", the first 404 is inside 14040
        // and rejected, and the second is accepted.
        for (qsizetype at = text.indexOf(wanted); at >= 0; at = text.indexOf(wanted, at + 1)) {
            const qsizetype end = at + wanted.size();
            if ((at == 0 || !text.at(at - 1).isDigit()) && (end == text.size() || !text.at(end).isDigit())) return true;
        }
        return false;
    };
    // The order of checks sets priority: a message naming both 404 and a timeout counts as not
    // found.
    if (code("404") || has("not found") || has("410 gone")) return Failure::notFound;
    if (has("timed out") || has("timeout") || code("504")) return Failure::timedOut;
    if (has("refused") || code("403") || has("forbidden") || code("401")) return Failure::refused;
    if (has("resolve") || has("unreachable") || has("no route") || has("name or service") || has("no address") ||
        has("host is down"))
        return Failure::unreachable;
    return Failure::unknown;
}

QString ChannelPlayer::reasonText(Failure failure)
{
    switch (failure) {
        case Failure::notFound:
            return UtilRepository::getText(QStringLiteral("channel_not_found"),
                                           QStringLiteral("The channel was not found on the server"));
        case Failure::refused:
            return UtilRepository::getText(QStringLiteral("channel_refused"),
                                           QStringLiteral("The server refused the connection"));
        case Failure::unreachable:
            return UtilRepository::getText(QStringLiteral("channel_unreachable"),
                                           QStringLiteral("The server cannot be reached"));
        case Failure::timedOut:
            return UtilRepository::getText(QStringLiteral("channel_timed_out"),
                                           QStringLiteral("The server did not answer in time"));
        default:
            return QString();
    }
}

void ChannelPlayer::showFailure(const QString& reason)
{
    startTimer_.stop();
    // The control bar is updated on every call, but failedChanged fires only on the first failure
    // or when the reason changes.
    const bool changed = !failed_ || failureReason_ != reason;
    failed_ = true;
    failureReason_ = reason;
    controlBar_->showFailure(reason);
    if (changed) emit failedChanged();
}

void ChannelPlayer::clearFailure()
{
    // Does nothing when no failure is shown, so no failedChanged is emitted on each picture or
    // open.
    if (!failed_) return;
    failed_ = false;
    failureReason_.clear();
    controlBar_->clearFailure();
    emit failedChanged();
}
