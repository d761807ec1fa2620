#include "ui/player/player_screen.h"

#include "ui/input/input_adapter.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QVariantMap>

#include <algorithm>

#include "blocs/content/content_bloc.h"
#include "blocs/episodes/episodes_bloc.h"
#include "repositories/player_repository.h"
#include "repositories/util_repository.h"
#include "ui/app_navigator.h"
#include "ui/dialog_service.h"
#include "ui/player/playback_engine.h"
#include "ui/player/player_control_bar.h"
#include "ui/player/player_window.h"

namespace {

qint64 wholeSeconds(std::chrono::microseconds us)
{
    return us.count() / 1000000;
}

QString argbText(quint32 argb)
{
    return QColor::fromRgba(argb).name(QColor::HexArgb);
}

}  // namespace

PlayerScreen::PlayerScreen(ContentsType contentType, PlayerItem item, PlaybackEngine* engine,
                           PlayerScreenServices services, QObject* parent)
    : ScreenViewModel(QStringLiteral("player"), QStringLiteral("../player/PlayerScreen"), parent),
      contentType_(contentType),
      current_(std::move(item)),
      engine_(engine),
      services_(std::move(services))
{
    engine_->setParent(this);
    if (services_.util) {
        subtitleEnabled_ = services_.util->getSubtitleEnabled();
        subtitleSize_ = services_.util->getSubtitleSize();
        subtitleColor_ = argbText(services_.util->getSubtitleColor(false));
        subtitleBackground_ = argbText(services_.util->getSubtitleColor(true));
    }
    if (contentType_ == ContentsType::file) {
        folderFiles_ = listFolderVideos(current_.path);
    } else {
        arm(current_.movie ? current_.movie->progress : current_.episode ? current_.episode->progress : 0.0);
    }

    ControlBarServices bar;
    bar.player = services_.player;
    bar.util = services_.util;
    bar.dialogs = services_.dialogs;
    bar.content = services_.content;
    bar.episodes = services_.episodes;
    bar.context = services_.context;
    bar.window = services_.window.get();
    controlBar_ = new PlayerControlBar(engine_, contentType_, barItem(), bar, this);
    QPointer<PlayerScreen> self(this);
    controlBar_->setOnClose([self] {
        if (self) self->close();
    });
    controlBar_->setOnSkip([self](bool next) {
        if (self) self->onSkip(next);
    });
    if (contentType_ != ContentsType::movie)
        controlBar_->setListAction([self] {
            if (self) self->showList();
        });
    connect(engine_, &PlaybackEngine::positionChanged, this, &PlayerScreen::onPosition);
    // The end of a movie, episode or file leaves the player as Stop does, without the
    // question: the page closes (no resume point is kept for an item watched to its end).
    connect(engine_, &PlaybackEngine::endReached, this, [this] {
        // A question of the player still open (resume, Stop Playback?) goes with it.
        if (services_.dialogs) {
            for (int guard = 0; guard < 8 && services_.dialogs->top(); ++guard) services_.dialogs->closeTop();
        }
        close();
    });
    connect(engine_, &PlaybackEngine::positionChanged, this, &PlayerScreen::engineStateChanged);
    connect(engine_, &PlaybackEngine::playingChanged, this, &PlayerScreen::engineStateChanged);
    connect(controlBar_, &PlayerControlBar::statusChanged, this, &PlayerScreen::engineStateChanged);
    connect(controlBar_, &PlayerControlBar::controlsShownChanged, this, &PlayerScreen::engineStateChanged);
    connect(controlBar_, &PlayerControlBar::pictureModeChanged, this, &PlayerScreen::engineStateChanged);
    if (contentType_ != ContentsType::file) {
        positionSave_ = new QTimer(this);
        positionSave_->setInterval(std::chrono::seconds(15));
        connect(positionSave_, &QTimer::timeout, this, [this] {
            if (engine_ && engine_->isPlaying()) savePosition();
        });
        positionSave_->start();
    }
    init();
}

PlayerScreen::~PlayerScreen()
{
    if (engine_) engine_->dispose();
}

EnginePlayer* PlayerScreen::enginePlayer() const
{
    return engine_ ? engine_->enginePlayer() : nullptr;
}

int PlayerScreen::positionSeconds() const
{
    return engine_ ? int(wholeSeconds(engine_->position())) : 0;
}
int PlayerScreen::durationSeconds() const
{
    return engine_ ? int(wholeSeconds(engine_->duration())) : 0;
}
bool PlayerScreen::playing() const
{
    return engine_ && engine_->isPlaying();
}
QString PlayerScreen::status() const
{
    return controlBar_->statusName();
}
bool PlayerScreen::controlsShown() const
{
    return controlBar_->controlsShown();
}
bool PlayerScreen::pictureMode() const
{
    return controlBar_->pictureMode();
}

QString PlayerScreen::contentKind() const
{
    switch (contentType_) {
        case ContentsType::movie:
            return QStringLiteral("movie");
        case ContentsType::episode:
            return QStringLiteral("episod");
        default:
            return QStringLiteral("file");
    }
}

QString PlayerScreen::currentId() const
{
    if (current_.movie) return current_.movie->id;
    if (current_.episode) return current_.episode->id;
    return current_.path;
}

ControlBarItem PlayerScreen::barItem() const
{
    ControlBarItem item;
    if (current_.movie) {
        item.id = current_.movie->id;
        item.title = current_.movie->title;
    } else if (current_.episode) {
        item.id = current_.episode->id;
        item.seriesId = current_.episode->seriesId;
        item.title = current_.episode->title;
    }
    item.path = current_.path;
    return item;
}

QStringList PlayerScreen::listFolderVideos(const QString& path)
{
    const QDir folder = QFileInfo(path).absoluteDir();
    QStringList files;
    if (!folder.exists()) return files;
    const QFileInfoList entries = folder.entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& entry : entries)
        if (UtilRepository::isVideoFile(entry.filePath())) files << entry.absoluteFilePath();
    return files;
}

QString PlayerScreen::urlOfMovie(const ContentModel& movie) const
{
    const SessionPtr& session = services_.session;
    return session ? session->streamUrl(StreamKind::movie, movie.id, movie.extension, movie.m3uUrl) : QString();
}

QString PlayerScreen::urlOfEpisode(const EpisodeModel& episode) const
{
    const SessionPtr& session = services_.session;
    return session ? session->streamUrl(StreamKind::episode, episode.id, episode.extension, episode.m3uUrl) : QString();
}

void PlayerScreen::arm(double progress)
{
    progress_ = progress;
    armed_ = progress > 0.0;
    if (resumeAsked_) {
        resumeAsked_ = false;
        emit resumeAskedChanged();
    }
}

void PlayerScreen::init()
{
    openCurrent();
    if (engine_) engine_->selectSubtitleTrack(QStringLiteral("auto"));
}

void PlayerScreen::openCurrent()
{
    if (contentType_ == ContentsType::file)
        playUrl_ = current_.path;
    else if (current_.movie)
        playUrl_ = urlOfMovie(*current_.movie);
    else if (current_.episode)
        playUrl_ = urlOfEpisode(*current_.episode);
    emit itemChanged();
    // A failed open is reported on the engine's error stream, which the bar shows.
    if (!engine_ || playUrl_.isEmpty()) return;
    // An M3U entry may ask for its own headers (user agent, referrer).
    const tavlo::M3UExtrasPtr extras =
        contentType_ == ContentsType::file || !services_.session || !services_.session->isM3u() ? nullptr
        : current_.movie   ? current_.movie->m3uExtras
        : current_.episode ? current_.episode->m3uExtras
                           : nullptr;
    if (extras && !extras->headers.isEmpty())
        engine_->openWithHeaders(playUrl_, extras->headers);
    else
        engine_->open(playUrl_, contentType_ == ContentsType::file);
}

void PlayerScreen::onPosition(qint64 positionUs)
{
    if (!armed_ || positionUs / 1000000 <= 1) return;
    armed_ = false;
    showResumeAlert();
}

QString PlayerScreen::resumeTimeText(qint64 seconds)
{
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds % 3600) / 60;
    const qint64 secs = seconds % 60;
    auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    QString text;
    if (hours > 0) text = two(hours) + QLatin1Char(':');
    return text + two(minutes) + QLatin1Char(':') + two(secs);
}

void PlayerScreen::showResumeAlert()
{
    if (!engine_ || !services_.dialogs) return;
    const qint64 seconds = qint64(double(wholeSeconds(engine_->duration())) * progress_);
    resumeAsked_ = true;
    emit resumeAskedChanged();
    QPointer<PlaybackEngine> engine(engine_);
    // Enter resumes: YES is focused.
    services_.dialogs->showYesNoAlertDialog(
        270, DefaultAnswer::Yes,
        [engine, seconds] {
            if (engine) engine->seek(std::chrono::seconds(seconds));
        },
        UtilRepository::getText(QStringLiteral("resume_plyaback_from_ast_position"),
                                QStringLiteral("Resume playback from last position?")) +
            QLatin1Char('\n') + resumeTimeText(seconds),
        UtilRepository::getText(QStringLiteral("resume"), QStringLiteral("Resume")));
}

bool PlayerScreen::isSavedFraction(double fraction)
{
    return fraction > 0.05 && fraction < 0.99;
}

void PlayerScreen::addToContinue()
{
    if (!engine_) return;
    const qint64 duration = wholeSeconds(engine_->duration());
    if (duration <= 0) return;
    const double fraction = double(wholeSeconds(engine_->position())) / double(duration);
    if (!isSavedFraction(fraction)) return;
    if (contentType_ == ContentsType::movie && current_.movie) {
        if (services_.content) services_.content->addToContinueMovies(current_.movie->id, fraction);
    } else if (current_.episode) {
        if (services_.episodes)
            services_.episodes->addToContinueEpisodes(
                current_.episode->seriesId + QLatin1Char(':') + current_.episode->id, fraction);
    }
}

void PlayerScreen::setPositionSaveInterval(std::chrono::milliseconds interval)
{
    if (positionSave_) positionSave_->setInterval(interval);
}

bool PlayerScreen::savePosition()
{
    if (!engine_ || !services_.player || contentType_ == ContentsType::file) return false;
    const qint64 duration = wholeSeconds(engine_->duration());
    if (duration <= 0) return false;
    const double fraction = double(wholeSeconds(engine_->position())) / double(duration);
    if (!isSavedFraction(fraction)) return false;
    QString id;
    ContentsType kind = ContentsType::movie;
    if (contentType_ == ContentsType::movie && current_.movie) {
        id = current_.movie->id;
    } else if (current_.episode) {
        id = current_.episode->seriesId + QLatin1Char(':') + current_.episode->id;
        kind = ContentsType::episode;
    } else {
        return false;
    }
    // The history keeps two decimals: a tick that would write the same entry writes nothing.
    const QString entry = id + QLatin1Char('-') + QString::number(fraction, 'f', 2);
    if (entry == lastSavedEntry_) return true;
    lastSavedEntry_ = entry;
    // The write is put into the box before the first wait of the save, so it is queued
    // even when nothing waits for its answer (the program may be ending).
    auto saving = services_.player->saveToContinueWatching(kind, id, fraction, services_.session);
    Q_UNUSED(saving);
    return true;
}

void PlayerScreen::saveBeforeExit()
{
    if (closing_) return;  // left already, and saved then
    closing_ = true;
    if (positionSave_) positionSave_->stop();
    lastSavedEntry_.clear();
    savePosition();
}

void PlayerScreen::close()
{
    if (closing_) return;
    closing_ = true;
    if (positionSave_) positionSave_->stop();
    if (contentType_ != ContentsType::file) addToContinue();
    if (engine_) engine_->dispose();
    if (services_.navigator) services_.navigator->pop();
}

ContentList PlayerScreen::categoryMovies() const
{
    ContentList list;
    if (!services_.content || !current_.movie) return list;
    for (const ContentPtr& movie : services_.content->state().movies)
        if (movie && movie->categoryId == current_.movie->categoryId) list << movie;
    return list;
}

EpisodeList PlayerScreen::seasonEpisodes() const
{
    EpisodeList list;
    if (!services_.episodes) return list;
    const EpisodesState& state = services_.episodes->state();
    if (state.selectedSeasonIndex < 0 || state.selectedSeasonIndex >= state.seasons.size()) return list;
    const SeasonPtr season = state.seasons[state.selectedSeasonIndex];
    if (!season) return list;
    for (const EpisodePtr& episode : state.episodes)
        if (episode && episode->season == season->seasonNumber) list << episode;
    return list;
}

void PlayerScreen::onSkip(bool next, int nextIndex)
{
    if (contentType_ == ContentsType::file) {
        QString chosen;
        if (nextIndex >= 0) {
            if (nextIndex < folderFiles_.size()) chosen = folderFiles_[nextIndex];
        } else if (folderFiles_.size() >= 2) {
            const int at = int(folderFiles_.indexOf(current_.path));
            const int to = next ? at + 1 : at - 1;
            if (at >= 0 && to >= 0 && to < folderFiles_.size()) chosen = folderFiles_[to];
        }
        if (chosen.isEmpty()) return;
        current_.path = chosen;
        controlBar_->setTitle(chosen.section(QLatin1Char('/'), -1));
        openCurrent();
        return;
    }
    if (contentType_ == ContentsType::movie) {
        addToContinue();
        const ContentList movies = categoryMovies();
        int at = -1;
        for (int i = 0; i < movies.size(); ++i)
            if (movies[i]->id == current_.movie->id) at = i;
        if (at < 0) return;
        const int to = next ? at + 1 : at - 1;
        if (to < 0 || to >= movies.size()) return;
        current_.movie = movies[to];
        arm(current_.movie->progress);
        if (services_.content) services_.content->watched(ContentsType::movie, current_.movie->id);
        controlBar_->setTitle(current_.movie->title);
        openCurrent();
        return;
    }
    if (contentType_ == ContentsType::episode && current_.episode) {
        addToContinue();
        const EpisodeList episodes = seasonEpisodes();
        int to = -1;
        if (nextIndex >= 0) {
            to = nextIndex;
        } else {
            int at = -1;
            for (int i = 0; i < episodes.size(); ++i)
                if (episodes[i]->id == current_.episode->id) at = i;
            if (at >= 0) to = next ? at + 1 : at - 1;
        }
        if (to < 0 || to >= episodes.size()) return;
        current_.episode = episodes[to];
        arm(current_.episode->progress);
        if (services_.episodes) {
            services_.episodes->selectEpisode(false, to);
            services_.episodes->watched(services_.context,
                                        current_.episode->seriesId + QLatin1Char('-') + current_.episode->id);
        }
        controlBar_->setTitle(current_.episode->title);
        openCurrent();
    }
}

int PlayerScreen::stripCount() const
{
    return contentType_ == ContentsType::file ? int(folderFiles_.size()) : int(seasonEpisodes().size());
}

QVariantList PlayerScreen::stripEntries() const
{
    QVariantList entries;
    if (!listShown_) return entries;
    if (contentType_ == ContentsType::file) {
        for (const QString& path : folderFiles_)
            entries << QVariantMap{{QStringLiteral("title"), path.section(QLatin1Char('/'), -1)},
                                   {QStringLiteral("icon"), QString()}};
    } else {
        for (const EpisodePtr& episode : seasonEpisodes())
            entries << QVariantMap{{QStringLiteral("title"), episode->title}, {QStringLiteral("icon"), episode->icon}};
    }
    return entries;
}

void PlayerScreen::setListShown(bool shown)
{
    if (listShown_ == shown) return;
    listShown_ = shown;
    emit listShownChanged();
}

void PlayerScreen::showList()
{
    if (contentType_ == ContentsType::movie) return;
    int index = -1;
    if (contentType_ == ContentsType::file)
        index = int(folderFiles_.indexOf(current_.path));
    else if (services_.episodes)
        index = services_.episodes->state().selectedEpisodeIndex;
    // The highlight starts on the item playing (or the first entry), so the keys have
    // an entry to move from.
    stripIndex_ = stripCount() > 0 ? std::clamp(index, 0, stripCount() - 1) : -1;
    emit stripIndexChanged();
    setListShown(true);
    if (index > 5) emit stripScrollRequested(index - 2);
}

void PlayerScreen::moveStrip(int index)
{
    stripIndex_ = index;
    emit stripIndexChanged();
    const int count = stripCount();
    if (index > 2 && count > 0) emit stripScrollRequested((index - 2) % count);
}

void PlayerScreen::stripClicked(int index)
{
    if (index < 0 || index >= stripCount()) return;
    stripIndex_ = index;
    emit stripIndexChanged();
    stripChosen(index);
}

void PlayerScreen::stripChosen(int index)
{
    setListShown(false);
    if (index >= 0) onSkip(true, index);
}

bool PlayerScreen::handleKey(int key)
{
    // Media keys go to the bar even while the strip is shown.
    if (listShown_ && !input::isMediaKey(key)) {
        const int count = stripCount();
        switch (key) {
            case Qt::Key_Right:
                if (stripIndex_ < count - 1) moveStrip(stripIndex_ + 1);
                return true;
            case Qt::Key_Left:
                if (stripIndex_ > 0) moveStrip(stripIndex_ - 1);
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                stripChosen(stripIndex_);
                return true;
            case Qt::Key_Escape:
                stripChosen(-1);
                return true;
            default:
                return false;
        }
    }
    // Enter (or Tab) shows the episode or file strip, which then has the keys.
    if (!listShown_ && contentType_ != ContentsType::movie && !controlBar_->pictureMode() &&
        (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab)) {
        showList();
        return true;
    }
    return controlBar_->handleKeyboard(key);
}
