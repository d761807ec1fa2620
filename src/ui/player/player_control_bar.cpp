/*
 * Drives the overlay laid over a playing video. It folds engine events into one status value, maps
 * keys to player commands and shows the controls on hover, hiding them after hideDelay. It also
 * switches the window between its normal, full-screen and picture-in-picture sizes. State reaches
 * QML through properties with change signals, and a one-second ticker re-signals position,
 * duration, played fraction and clock. A failure raised by the screen (showFailure) or a reconnect
 * (setReconnecting) outranks the engine's buffering and playing reports until it ends.
 */
#include "ui/player/player_control_bar.h"

#include "ui/input/input_adapter.h"
#include "ui/input/keys_over_pointer.h"

#include <QDateTime>

#include <algorithm>

#include "blocs/content/content_bloc.h"
#include "blocs/episodes/episodes_bloc.h"
#include "repositories/player_repository.h"
#include "repositories/util_repository.h"
#include "ui/dialog_service.h"
#include "ui/player/playback_engine.h"
#include "ui/player/player_window.h"
#include "ui/player/subtitle_picker.h"

namespace {

// This is the upper volume bound in volumeUp's guard and the scale of setVolumeFraction: a
// fraction of 0.5 sets volume 100.
constexpr double kMaxVolume = 200.0;

qint64 wholeSeconds(std::chrono::microseconds us)
{
    // Integer division truncates, so 2 999 999 µs gives 2 s.
    return us.count() / 1000000;
}

}  // namespace

PlayerControlBar::PlayerControlBar(PlaybackEngine* engine, ContentsType contentType, ControlBarItem item,
                                   ControlBarServices services, QObject* parent)
    : QObject(parent),
      engine_(engine),
      contentType_(contentType),
      item_(std::move(item)),
      services_(std::move(services))
{
    // Opening the player counts as watching; files keep no history.
    switch (contentType_) {
        case ContentsType::file:
            break;
        case ContentsType::episode:
            // The watched key joins the series id and the episode id: series s1 and episode 7 give
            // "s1-7".
            if (services_.episodes)
                services_.episodes->watched(services_.context, item_.seriesId + QLatin1Char('-') + item_.id);
            break;
        // Every other content type is marked through the content bloc under the item's own id.
        default:
            if (services_.content) services_.content->watched(contentType_, item_.id);
            break;
    }
    // Without a util repository, the picture-in-picture size and corner keep their defaults of 300
    // and 3 (bottom right).
    if (services_.util) {
        pictureSize_ = int(services_.util->getPictureSize());
        pictureCorner_ = cornerOfPosition(services_.util->getPicturePosition());
    }
    // Other content types start with no title. A file's title is its last path segment, so
    // /media/a/film.mkv gives film.mkv.
    if (contentType_ == ContentsType::movie || contentType_ == ContentsType::episode)
        title_ = item_.title;
    else if (contentType_ == ContentsType::file)
        title_ = item_.path.section(QLatin1Char('/'), -1);

    // Single-shot: onHover starts it once per showing, and its timeout hides the controls.
    hideTimer_.setSingleShot(true);
    connect(&hideTimer_, &QTimer::timeout, this, [this] { setControlsShown(false); });
    // The ticker runs for the bar's whole life. QML re-reads the time and clock properties on its
    // tick signal.
    ticker_.setInterval(1000);
    connect(&ticker_, &QTimer::timeout, this, &PlayerControlBar::tick);
    ticker_.start();
    addListeners();
    // The title bar height is read once at start, so titleBarHeight is right before any window
    // change.
    checkTitleBarHeight();
}

PlayerControlBar::~PlayerControlBar() = default;

int PlayerControlBar::cornerOfPosition(int pipPosition)
{
    switch (pipPosition) {
        case 1:
            return 1;  // top right
        case 2:
            return 0;  // top left
        case 3:
            return 2;  // bottom left
        default:
            return 3;  // bottom right
    }
}

void PlayerControlBar::addListeners()
{
    if (!engine_) return;
    // Connections end with the bar, so late engine events are dropped.
    // While a dropped live stream is being reopened its player decides the status.
    // A failed live channel keeps its failure text until a picture shows.
    connect(engine_, &PlaybackEngine::bufferingChanged, this, [this](bool buffering) {
        if (!reconnecting() && !failed_) setStatus(buffering ? Status::buffering : Status::playing);
    });
    connect(engine_, &PlaybackEngine::errorOccurred, this, [this](const QString&) {
        if (!reconnecting()) setStatus(Status::error);
    });
    // playingChanged is re-emitted whatever happens to the status, because the playing property
    // reads the engine directly.
    connect(engine_, &PlaybackEngine::playingChanged, this, [this](bool playing) {
        // Only a start moves the status; a stop leaves it as it was.
        if (playing && !reconnecting() && !failed_) setStatus(Status::playing);
        emit playingChanged();
    });
    // A catch-up programme's information follows the selected programme.
    if (contentType_ == ContentsType::program && services_.content)
        connect(services_.content, &BlocBase::stateChanged, this, &PlayerControlBar::channelInfoChanged);
    // Volume changes reported by the engine reach the volume property too, not only those the bar
    // makes.
    connect(engine_, &PlaybackEngine::volumeChanged, this, &PlayerControlBar::volumeChanged);
}

QString PlayerControlBar::statusName() const
{
    // This text is QML's status property; none and any unlisted value read as "none".
    switch (status_) {
        case Status::playing:
            return QStringLiteral("playing");
        case Status::buffering:
            return QStringLiteral("buffering");
        case Status::error:
            return QStringLiteral("error");
        case Status::reconnecting:
            return QStringLiteral("reconnecting");
        default:
            return QStringLiteral("none");
    }
}

QString PlayerControlBar::statusText() const
{
    if (status_ == Status::reconnecting)
        return UtilRepository::getText(QStringLiteral("reconnecting"), QStringLiteral("Reconnecting…"));
    // The failure text shows only when the status is error and a failure is set. A plain no-signal
    // error has no line.
    if (status_ != Status::error || !failed_) return QString();
    const QString text = UtilRepository::getText(QStringLiteral("channel_unplayable"),
                                                 QStringLiteral("This channel cannot be played right now"));
    // With reason "timeout", the text is the message, a newline, then "timeout".
    return failureReason_.isEmpty() ? text : text + QLatin1Char('\n') + failureReason_;
}

void PlayerControlBar::setReconnecting(bool reconnecting)
{
    if (reconnecting) {
        // Starting a reconnect drops any earlier failure, so a failed channel's text does not
        // carry into the new attempt.
        failed_ = false;
        failureReason_.clear();
        setStatus(Status::reconnecting);
    } else if (status_ == Status::reconnecting) {
        setStatus(Status::playing);
    }
}

void PlayerControlBar::showNoSignal()
{
    setStatus(Status::error);
}

void PlayerControlBar::showFailure(const QString& reason)
{
    // This is computed before the fields change, so a repeated call with the same reason while
    // failed emits nothing.
    const bool textChanged = !failed_ || failureReason_ != reason;
    failed_ = true;
    failureReason_ = reason;
    if (status_ != Status::error)
        setStatus(Status::error);  // also redraws the text
    else if (textChanged)
        emit statusChanged();
}

void PlayerControlBar::clearFailure()
{
    if (!failed_) return;
    failed_ = false;
    failureReason_.clear();
    // The status returns to playing if the engine plays now, else to none. The extra statusChanged
    // below makes statusText re-read even when setStatus found the status unchanged.
    setStatus(playing() ? Status::playing : Status::none);
    emit statusChanged();
}

QString PlayerControlBar::channelTitle() const
{
    return item_.channel ? item_.channel->title : QString();
}

QString PlayerControlBar::channelLogo() const
{
    return item_.channel ? item_.channel->icon : QString();
}

ProgramPtr PlayerControlBar::infoProgram(int which) const
{
    // For a live channel, the programme list is the channel's own: index 0 is now and 1 is next.
    // An index past the end gives null.
    if (contentType_ == ContentsType::channel) {
        if (!item_.channel || !item_.channel->programs) return nullptr;
        const ProgramList& window = *item_.channel->programs;
        return which < window.size() ? window.at(which) : nullptr;
    }
    // For a catch-up programme, counting starts at the content state's selected index. Selection 5
    // gives entry 5 as now and 6 as next, and a negative selection gives null.
    if (contentType_ == ContentsType::program && services_.content) {
        const ContentState& state = services_.content->state();
        if (!state.programs) return nullptr;
        const int index = state.selectedProgramIndex + which;
        if (state.selectedProgramIndex < 0 || index >= state.programs->size()) return nullptr;
        return state.programs->at(index);
    }
    return nullptr;
}

QVariantMap PlayerControlBar::programInfo(const ProgramPtr& program) const
{
    if (!program) return {};
    bool ok = false;
    // A start that does not parse leaves ok false, so the time is blank and live is false. An
    // unparsed stop reads as 0, which also makes live false.
    const qint64 start = program->startTimestamp.toLongLong(&ok);
    const QDateTime startTime = QDateTime::fromSecsSinceEpoch(ok ? start : 0).toLocalTime();
    const qint64 stop = program->stopTimestamp.toLongLong();
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 nowSeconds = now.toSecsSinceEpoch();
    // On air: started today (local date) and running now, in whole seconds.
    const bool live = ok && startTime.date() == now.date() && start < nowSeconds && nowSeconds < stop;
    QVariantMap info;
    info.insert(QStringLiteral("time"), !ok              ? QString()
                                        : services_.util ? services_.util->formatTime(startTime)
                                                         : startTime.toString(QStringLiteral("HH:mm")));
    info.insert(QStringLiteral("title"), UtilRepository::decodeBase64(program->title));
    info.insert(QStringLiteral("live"), live);
    return info;
}

QVariantMap PlayerControlBar::nowProgram() const
{
    return programInfo(infoProgram(0));
}

QVariantMap PlayerControlBar::nextProgram() const
{
    return programInfo(infoProgram(1));
}

void PlayerControlBar::refreshChannelInfo()
{
    emit channelInfoChanged();
}

void PlayerControlBar::setStatus(Status status)
{
    if (status_ == status) return;
    status_ = status;
    emit statusChanged();
}

void PlayerControlBar::setControlsShown(bool shown)
{
    if (controlsShown_ == shown) return;
    controlsShown_ = shown;
    // Hiding also stops any pending hide timeout, which would have nothing left to do.
    if (!shown) hideTimer_.stop();
    emit controlsShownChanged();
}

void PlayerControlBar::setTitle(const QString& title)
{
    if (title_ == title) return;
    title_ = title;
    emit titleChanged();
}

double PlayerControlBar::volume() const
{
    return engine_ ? engine_->volume() : 100.0;
}

QString PlayerControlBar::positionText() const
{
    // The text is built from whole seconds; with no engine it reads as zero time.
    return UtilRepository::getTimeStrFromSeconds(engine_ ? wholeSeconds(engine_->position()) : 0);
}

QString PlayerControlBar::durationText() const
{
    return UtilRepository::getTimeStrFromSeconds(engine_ ? wholeSeconds(engine_->duration()) : 0);
}

double PlayerControlBar::playedFraction() const
{
    // A duration of zero or less gives 0 rather than a division by zero.
    if (!engine_ || engine_->duration().count() <= 0) return 0.0;
    // Clamping keeps a position reported past the end at 1: 130 s of a 120 s duration gives 1.0.
    return std::clamp(double(engine_->position().count()) / double(engine_->duration().count()), 0.0, 1.0);
}

QString PlayerControlBar::clockText() const
{
    const QDateTime now = QDateTime::currentDateTime();
    return services_.util ? services_.util->formatTime(now) : now.toString(QStringLiteral("HH:mm"));
}

bool PlayerControlBar::playing() const
{
    return engine_ && engine_->isPlaying();
}

EnginePlayer* PlayerControlBar::enginePlayer() const
{
    return engine_ ? engine_->enginePlayer() : nullptr;
}

bool PlayerControlBar::handleKeyboard(int key)
{
    // Remote and media keys become this map's keys (input_adapter.h).
    key = input::playerKey(key, playing());
    switch (key) {
        // A key that maps to 0 is reported as used but runs no command.
        case 0:
            return true;
        case Qt::Key_Escape:
            // In picture-in-picture mode, Escape is consumed without leaving.
            if (!pictureMode_) goBack();
            return true;
        case Qt::Key_Space:
            togglePlay();
            return true;
        case Qt::Key_Right:
            seekAhead();
            return true;
        case Qt::Key_Left:
            seekBack();
            return true;
        case Qt::Key_Up:
            volumeUp();
            return true;
        case Qt::Key_Down:
            volumeDown();
            return true;
        case Qt::Key_MediaNext:
            skip(true);
            return true;
        case Qt::Key_MediaPrevious:
            skip(false);
            return true;
        default:
            return false;
    }
}

void PlayerControlBar::goBack()
{
    if (contentType_ == ContentsType::channel) {
        // The close callback runs only if one was set. With no dialog service, items other than
        // channels cannot be closed from here.
        if (onClose_) onClose_();
        return;
    }
    if (!services_.dialogs) return;
    // The dialog's callback may run after the bar is destroyed; the guarded pointer turns it into
    // a no-op then.
    QPointer<PlayerControlBar> self(this);
    // Asked for by Back: YES is focused, so Back then Enter leaves.
    services_.dialogs->showYesNoAlertDialog(
        220, DefaultAnswer::Yes,
        [self] {
            if (self && self->onClose_) self->onClose_();
        },
        UtilRepository::getText(QStringLiteral("playback_description"),
                                QStringLiteral("Click YES to exit the play. Click NO to cancel")),
        UtilRepository::getText(QStringLiteral("stop_playback"), QStringLiteral("Stop Playback?")));
}

void PlayerControlBar::onHover()
{
    // Picture-in-picture and small mode never show the controls.
    if (pictureMode_ || small_ || controlsShown_) return;
    setControlsShown(true);
    // Movement while shown does not restart the wait.
    hideTimer_.start(hideDelay);
}

void PlayerControlBar::pointerLeft()
{
    // A key ended the resting pointer's hover: the controls stay their usual time.
    if (KeysOverPointer::keysTakingOver()) return;
    setControlsShown(false);
}

void PlayerControlBar::setPictureMode(bool on)
{
    if (pictureMode_ == on) return;
    pictureMode_ = on;
    // Entering picture-in-picture hides the controls first, since onHover keeps them hidden while
    // the mode lasts.
    if (on) setControlsShown(false);
    emit pictureModeChanged();
    PlayerWindow* window = services_.window;
    if (!window) return;
    if (on) {
        // The small window is square, so size 300 gives 300×300. It is placed in the preferred
        // corner, without a title bar, above other windows.
        window->setSize(QSize(pictureSize_, pictureSize_));
        window->moveToCorner(pictureCorner_);
        window->setTitleBarHidden(true);
        window->setAlwaysOnTop(true);
    } else {
        // Leaving returns to a fixed, centred 1280×720 window, not to the size it had before
        // picture-in-picture.
        window->setSize(QSize(1280, 720));
        window->center();
        window->setAlwaysOnTop(false);
        window->setTitleBarHidden(false);
    }
    // The title bar was just hidden or shown, so its height is read again.
    checkTitleBarHeight();
}

void PlayerControlBar::setFullScreen(bool on)
{
    // Full screen is refused during picture-in-picture.
    if (!services_.window || pictureMode_) return;
    services_.window->setFullScreen(on);
    checkTitleBarHeight();
}

bool PlayerControlBar::isFullScreen() const
{
    return services_.window && services_.window->isFullScreen();
}

void PlayerControlBar::videoClicked()
{
    if (pictureMode_) setPictureMode(false);
}

SetSubtitleWidget* PlayerControlBar::lastPicker() const
{
    return lastPicker_.data();
}

void PlayerControlBar::setSubtitle()
{
    if (!engine_ || !services_.player || !services_.dialogs) return;
    QPointer<PlayerControlBar> self(this);
    // The picker is held through a guarded pointer, so lastPicker reads null once that object is
    // destroyed.
    lastPicker_ = showTrackChoices(*services_.dialogs, true, services_.player->subtitleChoices(*engine_),
                                   [self](const EngineTrack& track) {
                                       // The chosen id reaches the engine only if both the bar and
                                       // the engine still exist.
                                       if (self && self->engine_) self->engine_->selectSubtitleTrack(track.id);
                                   });
}

void PlayerControlBar::setAudioTrack()
{
    if (!engine_ || !services_.player || !services_.dialogs) return;
    QPointer<PlayerControlBar> self(this);
    lastPicker_ = showTrackChoices(*services_.dialogs, false, services_.player->audioChoices(*engine_),
                                   [self](const EngineTrack& track) {
                                       if (self && self->engine_) self->engine_->selectAudioTrack(track.id);
                                   });
}

void PlayerControlBar::checkTitleBarHeight()
{
    const int height = services_.window ? services_.window->titleBarHeight() : 0;
    if (height == titleBarHeight_) return;
    titleBarHeight_ = height;
    emit titleBarHeightChanged();
}

void PlayerControlBar::setWidths(double barWidth, double windowWidth)
{
    // Example: a 600-wide bar in a 1280-wide window is small (600 < 640); a 640-wide bar is not.
    const bool small = barWidth < windowWidth / 2;
    if (small == small_) return;
    small_ = small;
    // Turning small hides any shown controls, matching onHover's refusal to show them.
    if (small_) setControlsShown(false);
    emit smallChanged();
}

void PlayerControlBar::volumeUp()
{
    // The guard refuses a step at 200 or above. The step size is left to the player repository.
    if (!engine_ || !services_.player || engine_->volume() >= kMaxVolume) return;
    services_.player->volumeUp(*engine_);
    emit volumeChanged();
}

void PlayerControlBar::volumeDown()
{
    // The guard refuses a step at 0 or below, and the repository decides the step.
    if (!engine_ || !services_.player || engine_->volume() <= 0.0) return;
    services_.player->volumeDown(*engine_);
    emit volumeChanged();
}

void PlayerControlBar::setVolumeFraction(double value)
{
    if (!engine_) return;
    // A slider value of 0.25 sets volume 50. Values outside 0..1 are clamped first.
    engine_->setVolume(kMaxVolume * std::clamp(value, 0.0, 1.0));
    emit volumeChanged();
}

void PlayerControlBar::togglePlay()
{
    if (engine_) engine_->togglePlay();
}

void PlayerControlBar::seekBack()
{
    // tick is emitted at once, so the time text follows the seek without waiting up to a second
    // for the ticker.
    if (engine_ && services_.player) services_.player->seekPreview(*engine_);
    emit tick();
}

void PlayerControlBar::seekAhead()
{
    if (engine_ && services_.player) services_.player->seekForward(*engine_);
    emit tick();
}

void PlayerControlBar::seekToFraction(double fraction)
{
    if (!engine_) return;
    // Example: 0.5 of a 3 600 000 000 µs duration seeks to 1 800 000 000 µs. With a zero duration,
    // every fraction seeks to 0.
    const auto to =
        std::chrono::microseconds(qint64(double(engine_->duration().count()) * std::clamp(fraction, 0.0, 1.0)));
    engine_->seek(to);
    emit tick();
}

void PlayerControlBar::skip(bool next)
{
    // Skipping does nothing until the screen installs its callback through setOnSkip.
    if (onSkip_) onSkip_(next);
}

void PlayerControlBar::showList()
{
    // The list button likewise does nothing until setListAction installs an action.
    if (listAction_) listAction_();
}
