#include "blocs/content/content_bloc.h"

#include <QCoroTimer>
#include <QtConcurrent>
#include <QSet>

#include <chrono>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "repositories/content/content_repository.h"
#include "repositories/player_repository.h"
#include "repositories/storage_repository.h"
#include "repositories/util_repository.h"

namespace {

// Replaces the record with `id` by a copy that `change` has changed. Records already in a
// list may be read by a worker at this moment, so they are never written; the list (the
// state's own copy) then holds the new record. A record that `already` says needs no
// change is left as it is, and so is the list: copying a list of 200 000 records is a few
// milliseconds of the UI thread, and every channel played is marked watched again.
// False when no record has the id.
template <class List, class Change, class Already>
bool replaceWithCopy(List& list, const QString& id, Change change, Already already)
{
    using Record = typename List::value_type::element_type;
    const QByteArray wanted = id.toUtf8();  // records keep their ids in UTF-8
    const std::string_view wantedBytes(wanted.constData(), std::size_t(wanted.size()));
    for (qsizetype i = 0; i < list.size(); ++i) {
        const auto& record = list.at(i);  // const: no detach while looking
        if (record && record->id.utf8() == wantedBytes) {
            if (already(std::as_const(*record))) return true;
            auto copy = std::make_shared<Record>(*record);
            change(*copy);
            list[i] = std::move(copy);
            return true;
        }
    }
    return false;
}

// Hashes a std::string and the bytes of a std::string_view alike, so a set of strings can
// be asked about bytes without making a string of them.
struct BytesHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

// The same for every record whose id is in `ids`.
template <class List, class Change>
void replaceAllWithCopies(List& list, const QSet<QString>& ids, Change change)
{
    using Record = typename List::value_type::element_type;
    // Records keep their ids in UTF-8: looked up as the bytes they are, without a copy.
    std::unordered_set<std::string, BytesHash, std::equal_to<>> wanted;
    for (const QString& id : ids) wanted.insert(id.toStdString());
    for (qsizetype i = 0; i < list.size(); ++i) {
        const auto& record = list.at(i);
        if (record && wanted.find(record->id.utf8()) != wanted.end()) {
            auto copy = std::make_shared<Record>(*record);
            change(*copy);
            list[i] = std::move(copy);
        }
    }
}

// Removes from a comma-joined list every entry whose text before its first "-" (or the
// whole entry when `wholeEntry`) is one of `ids`; the remaining entries keep their order.
QString withoutEntries(const QString& stored, const QSet<QString>& ids, bool wholeEntry)
{
    QStringList kept;
    for (const QString& entry : stored.split(QLatin1Char(','))) {
        const QString key = wholeEntry ? entry : entry.section(QLatin1Char('-'), 0, 0);
        if (!ids.contains(key)) kept.append(entry);
    }
    return kept.join(QLatin1Char(','));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// State

bool ContentState::operator==(const ContentState& o) const
{
    return status == o.status && selectedChannelCategoryIndex == o.selectedChannelCategoryIndex &&
           selectedChannelIndex == o.selectedChannelIndex && searchTitle == o.searchTitle &&
           movieCategories == o.movieCategories && seriesCategories == o.seriesCategories &&
           channelCategories == o.channelCategories && movies == o.movies && series == o.series &&
           channels == o.channels && problem == o.problem && showingSavedCatalogue == o.showingSavedCatalogue;
}

ContentState ContentState::copyWith(ContentProcessStatus nextStatus) const
{
    ContentState next = *this;
    next.status = nextStatus;
    return next;
}

QString ContentState::toString() const
{
    return QStringLiteral("state is {%1}").arg(toText(status));
}

// ---------------------------------------------------------------------------------------
// Operations

ContentBloc::ContentBloc(ContentRepository* content, PlayerRepository* player, StorageRepository* storage,
                         QObject* parent)
    : Bloc(ContentState{}, parent), content_(content), player_(player), storage_(storage)
{}

ContentBloc::~ContentBloc() = default;

ContentRepository* ContentBloc::content() const
{
    return content_;
}

StorageRepository* ContentBloc::storage() const
{
    return storage_;
}

PlayerRepository* ContentBloc::player()
{
    if (player_) return player_;
    if (!ownPlayer_) ownPlayer_ = std::make_unique<PlayerRepository>();
    return ownPlayer_.get();
}

void ContentBloc::loadContents(const QString& m3uUrl)
{
    add(LoadContents{m3uUrl});
}
void ContentBloc::searchTitle(bool isFirst, const QString& title)
{
    add(SearchContentTitle{isFirst, title});
}
void ContentBloc::clearSearch(bool isFirst)
{
    add(ClearContentSearch{isFirst});
}
void ContentBloc::liked(ContentsType contentType, const QString& id, bool liked)
{
    add(LikedContent{contentType, id, liked});
}
void ContentBloc::watched(ContentsType contentType, const QString& id)
{
    add(WatchedContent{contentType, id});
}
void ContentBloc::addToContinueMovies(const QString& id, double progress)
{
    add(AddToContinueMovies{id, progress});
}
void ContentBloc::clearLocalContent(ContentsType contentType, const QStringList& ids)
{
    add(ClearLocalContent{contentType, ids});
}
void ContentBloc::selectChannel(bool isCategory, int index)
{
    add(SelectChannel{isCategory, index});
}
void ContentBloc::updatePrograms(const ProgramList& programs)
{
    add(UpdatePrograms{programs});
}
void ContentBloc::selectProgram(int index)
{
    add(SelectProgram{index});
}
void ContentBloc::clear()
{
    add(ClearContents{});
}

QCoro::Task<void> ContentBloc::onEvent(ContentEvent event)
{
    if (auto* e = std::get_if<LoadContents>(&event))
        co_await onLoadContents(std::move(*e));
    else if (auto* e = std::get_if<SearchContentTitle>(&event))
        co_await onSearchTitle(std::move(*e));
    else if (auto* e = std::get_if<ClearContentSearch>(&event))
        co_await onClearSearch(*e);
    else if (auto* e = std::get_if<LikedContent>(&event))
        co_await onLike(std::move(*e));
    else if (auto* e = std::get_if<WatchedContent>(&event))
        co_await onWatch(std::move(*e));
    else if (auto* e = std::get_if<AddToContinueMovies>(&event))
        co_await onAddToContinueMovies(std::move(*e));
    else if (auto* e = std::get_if<ClearLocalContent>(&event))
        onClearLocalContent(*e);
    else if (auto* e = std::get_if<SelectChannel>(&event))
        onSelectChannel(*e);
    else if (auto* e = std::get_if<UpdatePrograms>(&event))
        onUpdatePrograms(*e);
    else if (auto* e = std::get_if<SelectProgram>(&event))
        onSelectProgram(*e);
    else if (std::holds_alternative<ClearContents>(event))
        onClear();
}

// ---------------------------------------------------------------------------------------
// Handlers

// Dropping a catalogue of 100 000+ records takes long enough to hold up the UI: the old
// lists are handed to a worker, which frees them unless someone still holds them.
static void releaseOffThread(CatalogLists&& lists)
{
    if (lists.movies.size() + lists.series.size() + lists.channels.size() < 1000) return;
    QThreadPool::globalInstance()->start([lists = std::move(lists)]() mutable { lists = CatalogLists(); });
}

static void releaseOffThread(ContentState&& old)
{
    releaseOffThread(CatalogLists{std::move(old.movieCategories), std::move(old.seriesCategories),
                                  std::move(old.channelCategories), std::move(old.movies), std::move(old.series),
                                  std::move(old.channels)});
}

QCoro::Task<void> ContentBloc::onLoadContents(LoadContents event)
{
    const quint64 generation = ++loadGeneration_;
    {
        ContentState previous = state();
        ContentState next = state().copyWith(ContentProcessStatus::LOADING);
        next.movieCategories = {};
        next.seriesCategories = {};
        next.channelCategories = {};
        next.movies = {};
        next.series = {};
        next.channels = {};
        next.searchTitle = QString();
        emitState(std::move(next));
        releaseOffThread(std::move(previous));
    }

    ContentRepository* repository = content();
    if (!repository) {
        if (generation == loadGeneration_) emitState(state().copyWith(ContentProcessStatus::FAILED));
        co_return;
    }

    // The playlist this load is for, taken once: every list below is fetched with its
    // account and kept in its data box, even when another playlist becomes active meanwhile.
    const SessionPtr session = session_;
    // The bloc may be gone by the end of a wait (the program closing meanwhile).
    const QPointer<BlocBase> alive = lifeGuard();
    auto current = [&] { return alive && generation == loadGeneration_ && (!session || session->isActive()); };

    CatalogLists lists;
    QStringList guideUrls;
    // The previous playlist's programme guide no longer applies.
    repository->clearGuide();
    // One refresh decision for all the lists of this load, by this playlist's own date.
    repository->beginCatalogLoad(session);
    if (!event.m3uUrl.isEmpty()) {
        M3uContents parsed = co_await repository->parseM3U(event.m3uUrl, session);
        if (parsed.ok) {
            lists = std::move(parsed.lists);
            guideUrls = std::move(parsed.guideUrls);
        }
    } else {
        // Once the playlist is no longer current, the remaining lists are not asked for.
        if (current()) lists.movieCategories = co_await repository->getCategories(ContentsType::movie, session);
        if (current()) lists.seriesCategories = co_await repository->getCategories(ContentsType::series, session);
        if (current()) lists.channelCategories = co_await repository->getCategories(ContentsType::channel, session);
        if (current()) lists.movies = co_await repository->getContents(ContentsType::movie, session);
        if (current()) lists.series = co_await repository->getContents(ContentsType::series, session);
        if (current()) lists.channels = co_await repository->getChannels(session);
    }
    const CatalogOutcome outcome = repository->endCatalogLoad(session);

    // Another load or a clear came in while this one waited, or another playlist became
    // active: the catalogue of that one is the current one.
    if (!current()) {
        releaseOffThread(std::move(lists));
        co_return;
    }

    ContentState next = state().copyWith(ContentProcessStatus::LOADED);
    const bool empty = lists.movieCategories.isEmpty() && lists.seriesCategories.isEmpty() &&
                       lists.channelCategories.isEmpty() && lists.movies.isEmpty() && lists.series.isEmpty() &&
                       lists.channels.isEmpty();
    next.problem = CatalogProblem::None;
    next.showingSavedCatalogue = false;
    if (empty) {
        // Nothing to show: say why, when it is not the playlist's own emptiness.
        const PlaylistAccount account = session ? session->account() : PlaylistAccount{};
        if (account.loginRefused)
            next.problem = CatalogProblem::LoginRefused;
        else if (outcome.unreachable)
            next.problem = CatalogProblem::Unreachable;
        else if (outcome.notAList)
            next.problem = CatalogProblem::NotAPlaylist;
    } else {
        next.showingSavedCatalogue = outcome.keptAfterFailure > 0;
    }
    next.movieCategories = std::move(lists.movieCategories);
    next.seriesCategories = std::move(lists.seriesCategories);
    next.channelCategories = std::move(lists.channelCategories);
    next.movies = std::move(lists.movies);
    next.series = std::move(lists.series);
    next.channels = std::move(lists.channels);
    emitState(std::move(next));

    // An M3U playlist's programme guide: the saved one at once, a fresh one in the
    // background; the live screens follow the repository's guide events.
    if (!event.m3uUrl.isEmpty() && !state().channels.isEmpty()) {
        QCoro::Task<GuideLoadResult> guide = repository->loadM3uGuide(guideUrls, state().channels, session);
        Q_UNUSED(guide);  // runs on by itself
    } else if (event.m3uUrl.isEmpty() && !state().channels.isEmpty()) {
        // An Xtream Codes account's full guide, for the TV guide screen.
        QCoro::Task<GuideLoadResult> guide = repository->loadXtreamGuide(state().channels, session);
        Q_UNUSED(guide);
    }
}

QCoro::Task<void> ContentBloc::onSearchTitle(SearchContentTitle event)
{
    emitState(state().copyWith(ContentProcessStatus::SEARCH));
    const QPointer<BlocBase> alive = lifeGuard();
    co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    if (!alive) co_return;
    ContentState next = state().copyWith(ContentProcessStatus::SEARCHED);
    if (event.isFirst)
        next.searchTitle = event.title;
    else
        next.secondSearchTitle = event.title;
    emitSearchText(std::move(next));
}

void ContentBloc::emitSearchText(ContentState next)
{
    // secondSearchTitle takes no part in equality: when keys come faster than the pause
    // above, the handlers of earlier keys have already emitted SEARCHED and the state of a
    // later key compares equal. A new text is emitted all the same, so the last key typed
    // is the text every listener ends with.
    if (next == state() && next.secondSearchTitle != state().secondSearchTitle) {
        setStateSilently(std::move(next));
        emit stateChanged();
        return;
    }
    emitState(std::move(next));
}

QCoro::Task<void> ContentBloc::onClearSearch(ClearContentSearch event)
{
    emitState(state().copyWith(ContentProcessStatus::SEARCH));
    const QPointer<BlocBase> alive = lifeGuard();
    co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    if (!alive) co_return;
    ContentState next = state().copyWith(ContentProcessStatus::SEARCHED);
    if (event.isFirst) {
        next.searchTitle = QString();
        next.selectedChannelIndex = -1;
        next.selectedChannelCategoryIndex = -1;
    } else {
        next.secondSearchTitle = QString();
    }
    emitSearchText(std::move(next));
}

void ContentBloc::noticeIfNotSaved(const SaveResult& saved)
{
    if (!saved && dialogs_) dialogs_->showToast(UtilRepository::saveFailedText());
}

QCoro::Task<void> ContentBloc::onLike(LikedContent event)
{
    emitState(state().copyWith(ContentProcessStatus::LIKE));
    // The mark is in force at once; the disk's answer comes after.
    auto saving = player()->liked(event.contentType, event.id, session_);

    ContentState next = state().copyWith(ContentProcessStatus::LIKED);
    const bool liked = event.liked;
    auto mark = [liked](auto& record) { record.liked = liked; };
    auto already = [liked](const auto& record) { return record.liked == liked; };
    switch (event.contentType) {
        case ContentsType::movie:
            replaceWithCopy(next.movies, event.id, mark, already);
            break;
        case ContentsType::series:
            replaceWithCopy(next.series, event.id, mark, already);
            break;
        case ContentsType::channel:
            replaceWithCopy(next.channels, event.id, mark, already);
            break;
        default:
            co_return;
    }
    emitState(std::move(next));
    const QPointer<BlocBase> alive = lifeGuard();
    const SaveResult saved = co_await saving;
    if (alive) noticeIfNotSaved(saved);
}

QCoro::Task<void> ContentBloc::onWatch(WatchedContent event)
{
    emitState(state().copyWith(ContentProcessStatus::WATCH));
    auto saving = player()->watched(event.contentType, event.id, session_);

    ContentState next = state().copyWith(ContentProcessStatus::WATCHED);
    auto mark = [](auto& record) { record.watched = true; };
    auto already = [](const auto& record) { return record.watched; };
    switch (event.contentType) {
        case ContentsType::movie:
            replaceWithCopy(next.movies, event.id, mark, already);
            break;
        case ContentsType::series:
            replaceWithCopy(next.series, event.id, mark, already);
            break;
        case ContentsType::channel:
            replaceWithCopy(next.channels, event.id, mark, already);
            break;
        default:
            break;
    }
    emitState(std::move(next));
    const QPointer<BlocBase> alive = lifeGuard();
    const SaveResult saved = co_await saving;
    if (alive) noticeIfNotSaved(saved);
}

QCoro::Task<void> ContentBloc::onAddToContinueMovies(AddToContinueMovies event)
{
    emitState(state().copyWith(ContentProcessStatus::WATCH));
    auto saving = player()->saveToContinueWatching(ContentsType::movie, event.id, event.progress, session_);

    ContentState next = state().copyWith(ContentProcessStatus::WATCHED);
    const double progress = event.progress;
    replaceWithCopy(
        next.movies, event.id, [progress](ContentModel& record) { record.progress = progress; },
        [progress](const ContentModel& record) { return record.progress == progress; });
    emitState(std::move(next));
    const QPointer<BlocBase> alive = lifeGuard();
    const SaveResult saved = co_await saving;
    if (alive) noticeIfNotSaved(saved);
}

void ContentBloc::onClearLocalContent(const ClearLocalContent& event)
{
    emitState(state().copyWith(ContentProcessStatus::CLEAR));
    const SessionPtr session = session_;
    if (!session) return;  // nothing can be cleared: the state stays at CLEAR

    ContentState next = state().copyWith(ContentProcessStatus::CLEARED);
    const QSet<QString> ids(event.ids.begin(), event.ids.end());
    // The lists change in memory at once; the notice follows if the disk refuses them.
    std::vector<QCoro::Task<SaveResult>> saves;
    QString watchedKey;
    switch (event.contentType) {
        case ContentsType::channel:
            replaceAllWithCopies(next.channels, ids, [](ChannelModel& record) { record.watched = false; });
            watchedKey = QStringLiteral("watched-channels");
            break;
        case ContentsType::movie: {
            const QString key = QStringLiteral("continue-watch-movies");
            saves.push_back(session->saveString(key, withoutEntries(session->getString(key), ids, false)));
            replaceAllWithCopies(next.movies, ids, [](ContentModel& record) {
                record.watched = false;
                record.progress = 0.0;
            });
            watchedKey = QStringLiteral("watched-movies");
            break;
        }
        case ContentsType::series: {
            // Every watched episode of the series goes too; their resume entries stay.
            const QString key = QStringLiteral("watched-episods");
            saves.push_back(session->saveString(key, withoutEntries(session->getString(key), ids, false)));
            replaceAllWithCopies(next.series, ids, [](ContentModel& record) {
                record.watched = false;
                record.progress = 0.0;
            });
            watchedKey = QStringLiteral("watched-series");
            break;
        }
        default:
            return;  // the history panel clears only channels, movies and series
    }
    saves.push_back(session->saveString(watchedKey, withoutEntries(session->getString(watchedKey), ids, true)));
    UtilRepository::noticeIfNotSaved(allSaved(std::move(saves)), dialogs_);
    emitState(std::move(next));
}

void ContentBloc::onSelectChannel(const SelectChannel& event)
{
    if (event.isCategory) {
        if (event.index == state().selectedChannelCategoryIndex) return;
        ContentState next = state().copyWith(ContentProcessStatus::SELECTED_CATEGORY);
        next.selectedChannelCategoryIndex = event.index;
        next.selectedChannelIndex = -1;
        emitState(std::move(next));
    } else {
        if (event.index == state().selectedChannelIndex) return;
        ContentState next = state().copyWith(ContentProcessStatus::SELECTED_CONTENT);
        next.selectedChannelIndex = event.index;
        emitState(std::move(next));
    }
}

void ContentBloc::onUpdatePrograms(const UpdatePrograms& event)
{
    emitState(state().copyWith(ContentProcessStatus::UPDATE_PROGRAMS));
    ContentState next = state().copyWith(ContentProcessStatus::UPDATED_PROGRAMS);
    next.programs = event.programs;
    next.selectedProgramIndex = -1;
    emitState(std::move(next));
}

void ContentBloc::onSelectProgram(const SelectProgram& event)
{
    emitState(state().copyWith(ContentProcessStatus::SELECT_PROGRAM));
    ContentState next = state().copyWith(ContentProcessStatus::SELECTED_PROGRAM);
    next.selectedProgramIndex = event.index;
    emitState(std::move(next));
}

void ContentBloc::onClear()
{
    ++loadGeneration_;
    ContentState previous = state();
    ContentState next = state().copyWith(ContentProcessStatus::INIT);
    next.movieCategories = {};
    next.seriesCategories = {};
    next.channelCategories = {};
    next.movies = {};
    next.series = {};
    next.channels = {};
    emitState(std::move(next));
    releaseOffThread(std::move(previous));
}
