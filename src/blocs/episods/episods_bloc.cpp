/*
 * Turns the public calls into queued events and handles each one by emitting new states. A load
 * first empties the lists, then either takes an M3U series' ready seasons and episodes or reads
 * the provider's details on a worker thread, working from copies of the series, the stored marks
 * and the localized season word. The result is dropped when loadGeneration_ has moved on in the
 * meantime. The watch, like and resume handlers write through the player service, then set the
 * flag or the progress on the matching record of a copied state. The first mark for a series is
 * also sent to the ContentBloc found in the event's context.
 */
#include "blocs/episods/episods_bloc.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QtConcurrent>

#include <chrono>
#include <optional>

#include "blocs/content/content_bloc.h"
#include "catalog/catalog_marks.h"
#include "catalog/xtream_readers.h"
#include "core/globals.h"
#include "core/service_registry.h"
#include "repositories/player_repository.h"
#include "repositories/storage_repository.h"
#include "repositories/util_repository.h"

namespace {

// "12-345" → ("12", "345"): the series id before the first "-", the episode id after the last.
QString seriesIdOf(const QString& id) { return id.section(QLatin1Char('-'), 0, 0); }
// section(-1) takes the text after the last "-", so "12-3-4" gives series "12" and episode "4".
QString episodIdOf(const QString& id) { return id.section(QLatin1Char('-'), -1); }

// Compares each entry's text before its first "-" with the whole series id, so series "3" does not
// match an entry "33-1".
bool anyEntryOfSeries(const QStringList& entries, const QString& seriesId)
{
    for (const QString& entry : entries)
        if (entry.section(QLatin1Char('-'), 0, 0) == seriesId) return true;
    return false;
}

// Gives the first record with that id and skips null records. It gives nullptr when the episode is
// not in the loaded list, as for a mark on an episode of another series.
EpisodPtr findEpisod(const EpisodList& list, const QString& id)
{
    for (const auto& record : list)
        if (record && record->id == id) return record;
    return nullptr;
}

// The dynamic_cast gives null both for a missing content bloc and for one of another type, and the
// handlers then skip marking the series.
ContentBloc* contentBlocOf(const UiContext& context) { return dynamic_cast<ContentBloc*>(context.content); }

}  // namespace

// ---------------------------------------------------------------------------------------
// State

bool EpisodsState::operator==(const EpisodsState& o) const
{
    // The lists compare their shared pointers, so two loads of the same details are never equal.
    // Because the selections are left out, a state that differs only in them compares equal;
    // onSelectEpisod changes the status twice, so each of its states differs from the one before.
    return status == o.status && searchTitle == o.searchTitle && seasons == o.seasons && episods == o.episods;
}

EpisodsState EpisodsState::copyWith(EpisodsProcessStatus nextStatus) const
{
    // Copies the lists' pointers, not the records, so a handler that sets a flag on a record of
    // the copy changes the record the previous state also holds.
    EpisodsState next = *this;
    next.status = nextStatus;
    return next;
}

QString EpisodsState::toString() const { return QStringLiteral("state is {%1}").arg(toText(status)); }

// ---------------------------------------------------------------------------------------
// Operations

EpisodsBloc::EpisodsBloc(PlayerRepository* player, StorageRepository* storage, QObject* parent)
    : Bloc(EpisodsState{}, parent), player_(player), storage_(storage)
{
}

EpisodsBloc::~EpisodsBloc() = default;

// Falls back to the registered storage service and may still give null; every caller checks for
// that.
StorageRepository* EpisodsBloc::storage() const { return storage_ ? storage_ : service<StorageRepository>(); }

// Order of choice: the player handed in, then the registered service, then one made on first use
// over storage() and kept in ownPlayer_ for the bloc's lifetime.
PlayerRepository* EpisodsBloc::player()
{
    if (player_) return player_;
    if (PlayerRepository* registered = service<PlayerRepository>()) return registered;
    if (!ownPlayer_) ownPlayer_ = std::make_unique<PlayerRepository>(nullptr, storage());
    return ownPlayer_.get();
}

void EpisodsBloc::loadEpisods(const ContentPtr& content, const QByteArray& details)
{
    // The public calls only queue events; the state changes later, inside onEvent.
    add(LoadEpisods{content, details});
}
void EpisodsBloc::searchTitle(const QString& title) { add(SearchEpisodsTitle{title}); }
void EpisodsBloc::clear() { add(ClearEpisods{}); }
void EpisodsBloc::liked(const UiContext& context, const QString& id, bool liked)
{
    add(LikedEpisod{context, id, liked});
}
void EpisodsBloc::watched(const UiContext& context, const QString& id) { add(WatchedEpisod{context, id}); }
void EpisodsBloc::addToContinueEpisods(const QString& id, double progress)
{
    add(AddToContinueEpisods{id, progress});
}
void EpisodsBloc::selectEpisod(bool isSeason, int index) { add(SelectEpisod{isSeason, index}); }

QCoro::Task<void> EpisodsBloc::onEvent(EpisodsEvent event)
{
    // Search and clear run without suspending; the other handlers are awaited so that each event
    // finishes before onEvent returns.
    if (auto* e = std::get_if<LoadEpisods>(&event)) co_await onLoadEpisods(std::move(*e));
    else if (auto* e = std::get_if<SearchEpisodsTitle>(&event)) onSearchTitle(*e);
    else if (std::holds_alternative<ClearEpisods>(event)) onClear();
    else if (auto* e = std::get_if<LikedEpisod>(&event)) co_await onLike(std::move(*e));
    else if (auto* e = std::get_if<WatchedEpisod>(&event)) co_await onWatch(std::move(*e));
    else if (auto* e = std::get_if<AddToContinueEpisods>(&event)) co_await onAddToContinueEpisods(std::move(*e));
    else if (auto* e = std::get_if<SelectEpisod>(&event)) co_await onSelectEpisod(*e);
}

// ---------------------------------------------------------------------------------------
// Handlers

QCoro::Task<void> EpisodsBloc::onLoadEpisods(LoadEpisods event)
{
    // The generation is taken before any await, so a clear or a later load that arrives while the
    // worker reads makes this load's result stale.
    const quint64 generation = ++loadGeneration_;
    {
        // LOADING goes out with empty lists, so the previous series' seasons are gone even when
        // this load fails.
        EpisodsState next = state().copyWith(EpisodsProcessStatus::LOADING);
        next.seasons = {};
        next.episods = {};
        emitState(std::move(next));
    }
    // A null series fails at once; the lists are already empty from the LOADING state.
    if (!event.content) {
        emitState(state().copyWith(EpisodsProcessStatus::FAILED));
        co_return;
    }
    if (isM3uPlaylist) {
        // The parser already grouped the series' episodes into seasons.
        EpisodsState next = state().copyWith(EpisodsProcessStatus::LOADED);
        // The series' own lists are taken as they are, so the state shares these records with the
        // series record.
        next.seasons = event.content->seasons;
        next.episods = event.content->episods;
        emitState(std::move(next));
        co_return;
    }

    // A series' details can run to megabytes (hundreds of episodes with their texts): they
    // are read on a worker, from copies of everything the reading needs. The stored marks
    // are read here, where the storage service lives.
    StorageRepository* store = storage();
    // Marks are read on this thread and then copied into the worker. Without a storage service
    // they stay empty, so no episode comes out liked, watched or with progress.
    const tavlo::CatalogMarks marks = store ? tavlo::CatalogMarks::read([store](const QString& key) {
        return store->getStringData(key);
    })
                                            : tavlo::CatalogMarks();
    // Used by the reader to title a season the provider does not list, such as "Season 5"; the
    // fallback text is "Season".
    const QString seasonWord = UtilRepository::getText(QStringLiteral("season"), QStringLiteral("Season"));
    // A plain copy of the series, with its lists emptied, goes to the worker, so the reading
    // touches nothing the UI thread still holds.
    ContentModel series = *event.content;
    series.seasons = {};
    series.episods = {};
    auto work = QtConcurrent::run([details = std::move(event.details), series = std::move(series), marks,
                                   seasonWord]() -> std::optional<tavlo::xtream::SeriesEpisodes> {
        auto result = tavlo::xtream::readSeriesEpisodes(
            std::string_view(details.constData(), std::size_t(details.size())), series, marks, seasonWord);
        // Any failure of the reader becomes nullopt, which below ends the load as FAILED with both
        // lists empty.
        if (!result) return std::nullopt;
        return std::move(*result);
    });
    std::optional<tavlo::xtream::SeriesEpisodes> result = co_await work;
    // A later load, or a clear, has taken over while this one was read.
    if (generation != loadGeneration_) co_return;
    // One state carries both outcomes: LOADED with the reader's lists, or FAILED with empty lists.
    EpisodsState next = state().copyWith(result ? EpisodsProcessStatus::LOADED : EpisodsProcessStatus::FAILED);
    next.seasons = result ? std::move(result->seasons) : SeasonList{};
    next.episods = result ? std::move(result->episods) : EpisodList{};
    emitState(std::move(next));
}

void EpisodsBloc::onSearchTitle(const SearchEpisodsTitle& event)
{
    // Only the title is stored; the seasons and episodes stay whole in the state.
    EpisodsState next = state().copyWith(EpisodsProcessStatus::SEARCH);
    next.searchTitle = event.title;
    emitState(std::move(next));
}

void EpisodsBloc::onClear()
{
    ++loadGeneration_;  // a load still being read is dropped
    // The selection indices are left as they were; only the lists and the search text are reset.
    EpisodsState next = state().copyWith(EpisodsProcessStatus::INIT);
    next.seasons = {};
    next.episods = {};
    next.searchTitle = QString();
    emitState(std::move(next));
}

QCoro::Task<void> EpisodsBloc::onWatch(WatchedEpisod event)
{
    emitState(state().copyWith(EpisodsProcessStatus::WATCH));
    const QString seriesId = seriesIdOf(event.id);
    const QString episodId = episodIdOf(event.id);

    // The series' first watched episode marks the series watched as well.
    if (StorageRepository* store = storage()) {
        // The series counts as known when it is already among the watched series or when any
        // watched episode entry starts with its id. Only an unknown series is sent to the content
        // bloc.
        const bool seriesKnown = store->getWatchedContents(ContentsType::series).contains(seriesId) ||
                                 anyEntryOfSeries(store->getWatchedContents(ContentsType::episod), seriesId);
        if (!seriesKnown) {
            if (ContentBloc* content = contentBlocOf(event.context)) content->watched(ContentsType::series, seriesId);
        }
    }

    // The full "series-episode" id is written, which is the form anyEntryOfSeries later splits.
    co_await player()->watched(ContentsType::episod, event.id);

    EpisodsState next = state().copyWith(EpisodsProcessStatus::WATCHED);
    // When the episode is not in the loaded list, the state still moves to WATCHED, with no record
    // changed.
    if (auto record = findEpisod(next.episods, episodId)) record->watched = true;
    emitState(std::move(next));
}

QCoro::Task<void> EpisodsBloc::onLike(LikedEpisod event)
{
    emitState(state().copyWith(EpisodsProcessStatus::LIKE));
    const QString seriesId = seriesIdOf(event.id);
    const QString episodId = episodIdOf(event.id);

    // The series' first liked episode adds the series to the favourites; removing the last
    // one leaves the series there.
    if (event.liked) {
        if (StorageRepository* store = storage()) {
            // Same test as for watching, on the favourites: the series already listed, or any
            // favourite episode of it, means the content bloc is not told.
            const bool seriesKnown = store->getFavoriteContents(ContentsType::series).contains(seriesId) ||
                                     anyEntryOfSeries(store->getFavoriteContents(ContentsType::episod), seriesId);
            if (!seriesKnown) {
                if (ContentBloc* content = contentBlocOf(event.context))
                    content->liked(ContentsType::series, seriesId, true);
            }
        }
    }

    co_await player()->liked(ContentsType::episod, event.id);

    EpisodsState next = state().copyWith(EpisodsProcessStatus::LIKED);
    // The record takes the event's flag, so a removal clears it here as well.
    if (auto record = findEpisod(next.episods, episodId)) record->liked = event.liked;
    emitState(std::move(next));
}

QCoro::Task<void> EpisodsBloc::onAddToContinueEpisods(AddToContinueEpisods event)
{
    emitState(state().copyWith(EpisodsProcessStatus::WATCH));
    // The id here uses ":" between series and episode, unlike the "-" of the marks.
    co_await player()->saveToContinueWatching(ContentsType::episod, event.id, event.progress);

    EpisodsState next = state().copyWith(EpisodsProcessStatus::WATCHED);
    // The episode id is the text after the last ":", so "3:102" looks up record "102".
    if (auto record = findEpisod(next.episods, event.id.section(QLatin1Char(':'), -1)))
        record->progress = event.progress;
    emitState(std::move(next));
}

QCoro::Task<void> EpisodsBloc::onSelectEpisod(SelectEpisod event)
{
    if (event.isSeason) {
        // Re-selecting the current index returns without any state, so the status pair is not
        // sent.
        if (event.index == state().selectedSeasonIndex) co_return;
    } else {
        if (event.index == state().selectedEpisodIndex) co_return;
    }
    emitState(state().copyWith(EpisodsProcessStatus::SELECTED_EPISOD));
    // The short wait lets the event loop run between the two states, so SELECTED_EPISOD goes out
    // on its own before the indices change.
    co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    EpisodsState next = state().copyWith(EpisodsProcessStatus::SELECTED_SEASON);
    if (event.isSeason) {
        // A new season resets the episode selection to -1; an episode selection leaves the season
        // as it is.
        next.selectedSeasonIndex = event.index;
        next.selectedEpisodIndex = -1;
    } else {
        next.selectedEpisodIndex = event.index;
    }
    emitState(std::move(next));
}
