/*
 * Keeps the seasons and episodes of one series for the episode screens. Each public call only
 * queues an event, and onEvent sends it to a handler that emits changed copies of the state. For
 * Xtream playlists, a load parses the series details on a QtConcurrent worker, using copies of the
 * stored marks read on this thread. A load counter lets a newer load or a clear throw away an
 * older result. The like, watched and resume handlers set the flag on the episode, emit the state,
 * then wait for the save and show a notice if the save is refused. The first like or watched mark
 * of a series also marks the series through the content bloc named in the UI context.
 */
#include "blocs/episodes/episodes_bloc.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QtConcurrent>

#include <chrono>
#include <optional>

#include "blocs/content/content_bloc.h"
#include "catalog/catalog_marks.h"
#include "catalog/xtream_readers.h"
#include "repositories/player_repository.h"
#include "repositories/storage_repository.h"
#include "repositories/util_repository.h"

namespace {

// "12-345" → ("12", "345"): the series id before the first "-", the episode id after the last.
QString seriesIdOf(const QString& id)
{
    // With no "-" in the id, both helpers return the whole string.
    return id.section(QLatin1Char('-'), 0, 0);
}
QString episodeIdOf(const QString& id)
{
    return id.section(QLatin1Char('-'), -1);
}

// True when any stored "series-episode" entry belongs to this series. It is used to tell whether
// the series has been marked before.
bool anyEntryOfSeries(const QStringList& entries, const QString& seriesId)
{
    for (const QString& entry : entries)
        if (entry.section(QLatin1Char('-'), 0, 0) == seriesId) return true;
    return false;
}

// Null records are skipped. The return value is null when no record has the id.
EpisodePtr findEpisode(const EpisodeList& list, const QString& id)
{
    for (const auto& record : list)
        if (record && record->id == id) return record;
    return nullptr;
}

// Null when the context has no content bloc, or one of another type. In that case the series is
// not marked.
ContentBloc* contentBlocOf(const UiContext& context)
{
    return dynamic_cast<ContentBloc*>(context.content);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// State

bool EpisodesState::operator==(const EpisodesState& o) const
{
    // The selected season and episode indices are not compared, so two states that differ only in
    // their selection are equal.
    return status == o.status && searchTitle == o.searchTitle && seasons == o.seasons && episodes == o.episodes;
}

// Every field is carried over, including the selection indices; only the status changes.
EpisodesState EpisodesState::copyWith(EpisodesProcessStatus nextStatus) const
{
    EpisodesState next = *this;
    next.status = nextStatus;
    return next;
}

QString EpisodesState::toString() const
{
    return QStringLiteral("state is {%1}").arg(toText(status));
}

// ---------------------------------------------------------------------------------------
// Operations

EpisodesBloc::EpisodesBloc(PlayerRepository* player, StorageRepository* storage, QObject* parent)
    : Bloc(EpisodesState{}, parent), player_(player), storage_(storage)
{}

EpisodesBloc::~EpisodesBloc() = default;

StorageRepository* EpisodesBloc::storage() const
{
    return storage_;
}

// Uses the repository passed in. Without one, it creates its own on first use and keeps it for the
// bloc's lifetime.
PlayerRepository* EpisodesBloc::player()
{
    if (player_) return player_;
    if (!ownPlayer_) ownPlayer_ = std::make_unique<PlayerRepository>();
    return ownPlayer_.get();
}

void EpisodesBloc::loadEpisodes(const ContentPtr& content, const QByteArray& details)
{
    add(LoadEpisodes{content, details});
}
void EpisodesBloc::searchTitle(const QString& title)
{
    add(SearchEpisodesTitle{title});
}
void EpisodesBloc::clear()
{
    add(ClearEpisodes{});
}
void EpisodesBloc::liked(const UiContext& context, const QString& id, bool liked)
{
    add(LikedEpisode{context, id, liked});
}
void EpisodesBloc::watched(const UiContext& context, const QString& id)
{
    add(WatchedEpisode{context, id});
}
void EpisodesBloc::addToContinueEpisodes(const QString& id, double progress)
{
    add(AddToContinueEpisodes{id, progress});
}
void EpisodesBloc::selectEpisode(bool isSeason, int index)
{
    add(SelectEpisode{isSeason, index});
}

// Search and clear run synchronously; the other handlers are awaited. An event type not listed
// here does nothing.
QCoro::Task<void> EpisodesBloc::onEvent(EpisodesEvent event)
{
    if (auto* e = std::get_if<LoadEpisodes>(&event))
        co_await onLoadEpisodes(std::move(*e));
    else if (auto* e = std::get_if<SearchEpisodesTitle>(&event))
        onSearchTitle(*e);
    else if (std::holds_alternative<ClearEpisodes>(event))
        onClear();
    else if (auto* e = std::get_if<LikedEpisode>(&event))
        co_await onLike(std::move(*e));
    else if (auto* e = std::get_if<WatchedEpisode>(&event))
        co_await onWatch(std::move(*e));
    else if (auto* e = std::get_if<AddToContinueEpisodes>(&event))
        co_await onAddToContinueEpisodes(std::move(*e));
    else if (auto* e = std::get_if<SelectEpisode>(&event))
        co_await onSelectEpisode(*e);
}

// ---------------------------------------------------------------------------------------
// Handlers

QCoro::Task<void> EpisodesBloc::onLoadEpisodes(LoadEpisodes event)
{
    // Each load takes a new number. After the worker returns, a result whose number is no longer
    // the latest is dropped.
    const quint64 generation = ++loadGeneration_;
    {
        // The previous series' lists are emptied at once, so the LOADING state never shows the old
        // episodes.
        EpisodesState next = state().copyWith(EpisodesProcessStatus::LOADING);
        next.seasons = {};
        next.episodes = {};
        emitState(std::move(next));
    }
    // No content to read: LOADING is followed straight away by FAILED.
    if (!event.content) {
        emitState(state().copyWith(EpisodesProcessStatus::FAILED));
        co_return;
    }
    // Nothing is awaited on this path, so no later load can overtake it.
    if (session_ && session_->isM3u()) {
        // The parser already grouped the series' episodes into seasons.
        EpisodesState next = state().copyWith(EpisodesProcessStatus::LOADED);
        next.seasons = event.content->seasons;
        next.episodes = event.content->episodes;
        emitState(std::move(next));
        co_return;
    }

    // A series' details can run to megabytes (hundreds of episodes with their texts): they
    // are read on a worker, from copies of everything the reading needs. The stored marks
    // are read here, from the playlist's session.
    const SessionPtr session = session_;
    // Without a session, the parser gets empty marks.
    const tavlo::CatalogMarks marks =
        session ? tavlo::CatalogMarks::read([&session](const QString& key) { return session->getString(key); })
                : tavlo::CatalogMarks();
    // The localized word for "season", falling back to "Season", is handed to the parser.
    const QString seasonWord = UtilRepository::getText(QStringLiteral("season"), QStringLiteral("Season"));
    // The series is copied without its season and episode lists, which the parse builds afresh.
    ContentModel series = *event.content;
    series.seasons.clear();
    series.episodes.clear();
    // The lambda owns moved copies of the details and the series, plus copies of the marks and the
    // word, so nothing it reads can change on this thread. A failed parse becomes nullopt.
    auto work = QtConcurrent::run([details = std::move(event.details), series = std::move(series), marks,
                                   seasonWord]() -> std::optional<tavlo::xtream::SeriesEpisodes> {
        auto result = tavlo::xtream::readSeriesEpisodes(
            std::string_view(details.constData(), std::size_t(details.size())), series, marks, seasonWord);
        if (!result) return std::nullopt;
        return std::move(*result);
    });
    // Taken before the wait. It reads as null if the bloc is destroyed while the worker runs.
    const QPointer<BlocBase> alive = lifeGuard();
    std::optional<tavlo::xtream::SeriesEpisodes> result = co_await work;
    // The bloc is gone, or a later load or a clear has taken over while this one was read.
    if (!alive || generation != loadGeneration_) co_return;
    // A failed parse ends in FAILED with both lists empty.
    EpisodesState next = state().copyWith(result ? EpisodesProcessStatus::LOADED : EpisodesProcessStatus::FAILED);
    next.seasons = result ? std::move(result->seasons) : SeasonList{};
    next.episodes = result ? std::move(result->episodes) : EpisodeList{};
    emitState(std::move(next));
}

// Only the search text and the SEARCH status change; no list is filtered here.
void EpisodesBloc::onSearchTitle(const SearchEpisodesTitle& event)
{
    EpisodesState next = state().copyWith(EpisodesProcessStatus::SEARCH);
    next.searchTitle = event.title;
    emitState(std::move(next));
}

void EpisodesBloc::onClear()
{
    // The bumped number also makes any load still on a worker drop its result.
    ++loadGeneration_;  // a load still being read is dropped
    EpisodesState next = state().copyWith(EpisodesProcessStatus::INIT);
    next.seasons = {};
    next.episodes = {};
    // The search text is reset, but the selection indices carry over through copyWith.
    next.searchTitle = QString();
    emitState(std::move(next));
}

QCoro::Task<void> EpisodesBloc::onWatch(WatchedEpisode event)
{
    emitState(state().copyWith(EpisodesProcessStatus::WATCH));
    const QString seriesId = seriesIdOf(event.id);
    const QString episodeId = episodeIdOf(event.id);

    // The series' first watched episode marks the series watched as well.
    if (const SessionPtr session = session_) {
        // This check runs before the episode's own save starts, so that episode does not count
        // yet. If neither the series nor any of its episodes is marked watched, the content bloc
        // marks the series.
        const bool seriesKnown = session->watchedIds(ContentsType::series).contains(seriesId) ||
                                 anyEntryOfSeries(session->watchedIds(ContentsType::episode), seriesId);
        if (!seriesKnown) {
            if (ContentBloc* content = contentBlocOf(event.context)) content->watched(ContentsType::series, seriesId);
        }
    }

    // The mark is in force at once; the disk's answer comes after.
    auto saving = player()->watched(ContentsType::episode, event.id, session_);

    EpisodesState next = state().copyWith(EpisodesProcessStatus::WATCHED);
    // The record is found by the episode part of the id; for example, "3-31" finds episode "31".
    if (auto record = findEpisode(next.episodes, episodeId)) record->watched = true;
    emitState(std::move(next));
    const QPointer<BlocBase> alive = lifeGuard();
    const SaveResult saved = co_await saving;
    // The notice is skipped if the bloc was destroyed while the save was pending.
    if (alive) noticeIfNotSaved(saved, event.context);
}

// The bloc's own dialog port takes precedence over the context's. With neither, a refused save
// shows nothing.
void EpisodesBloc::noticeIfNotSaved(const SaveResult& saved, const UiContext& context)
{
    if (saved) return;
    DialogPort* dialogs = dialogs_ ? dialogs_ : context.dialogs;
    if (dialogs) dialogs->showToast(UtilRepository::saveFailedText());
}

QCoro::Task<void> EpisodesBloc::onLike(LikedEpisode event)
{
    emitState(state().copyWith(EpisodesProcessStatus::LIKE));
    const QString seriesId = seriesIdOf(event.id);
    const QString episodeId = episodeIdOf(event.id);

    // The series' first liked episode adds the series to the favourites; removing the last
    // one leaves the series there.
    if (event.liked) {
        if (const SessionPtr session = session_) {
            const bool seriesKnown = session->favouriteIds(ContentsType::series).contains(seriesId) ||
                                     anyEntryOfSeries(session->favouriteIds(ContentsType::episode), seriesId);
            if (!seriesKnown) {
                if (ContentBloc* content = contentBlocOf(event.context))
                    content->liked(ContentsType::series, seriesId, true);
            }
        }
    }

    auto saving = player()->liked(ContentsType::episode, event.id, session_);

    EpisodesState next = state().copyWith(EpisodesProcessStatus::LIKED);
    // The flag takes the value sent with the event.
    if (auto record = findEpisode(next.episodes, episodeId)) record->liked = event.liked;
    emitState(std::move(next));
    const QPointer<BlocBase> alive = lifeGuard();
    const SaveResult saved = co_await saving;
    if (alive) noticeIfNotSaved(saved, event.context);
}

QCoro::Task<void> EpisodesBloc::onAddToContinueEpisodes(AddToContinueEpisodes event)
{
    // A resume position passes the same WATCH/WATCHED pair as a watched mark.
    emitState(state().copyWith(EpisodesProcessStatus::WATCH));
    auto saving = player()->saveToContinueWatching(ContentsType::episode, event.id, event.progress, session_);

    EpisodesState next = state().copyWith(EpisodesProcessStatus::WATCHED);
    // The id here has the "series:episode" form, so the record is found by the part after the last
    // ":"; for example, "3:31" finds "31".
    if (auto record = findEpisode(next.episodes, event.id.section(QLatin1Char(':'), -1)))
        record->progress = event.progress;
    emitState(std::move(next));
    const QPointer<BlocBase> alive = lifeGuard();
    const SaveResult saved = co_await saving;
    // No context is passed, so the notice can only go to the bloc's own dialog port.
    if (alive) noticeIfNotSaved(saved, {});
}

QCoro::Task<void> EpisodesBloc::onSelectEpisode(SelectEpisode event)
{
    if (event.isSeason) {
        // Choosing the index already selected returns without emitting anything.
        if (event.index == state().selectedSeasonIndex) co_return;
    } else {
        if (event.index == state().selectedEpisodeIndex) co_return;
    }
    // SELECTED_EPISODE is emitted first, while the old indices are still in place. The new indices
    // follow about 10 ms later under SELECTED_SEASON.
    emitState(state().copyWith(EpisodesProcessStatus::SELECTED_EPISODE));
    const QPointer<BlocBase> alive = lifeGuard();
    co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    // The bloc may have been destroyed during the pause.
    if (!alive) co_return;
    EpisodesState next = state().copyWith(EpisodesProcessStatus::SELECTED_SEASON);
    if (event.isSeason) {
        next.selectedSeasonIndex = event.index;
        // A new season clears the episode selection to -1; choosing an episode leaves the season
        // as it is.
        next.selectedEpisodeIndex = -1;
    } else {
        next.selectedEpisodeIndex = event.index;
    }
    emitState(std::move(next));
}
