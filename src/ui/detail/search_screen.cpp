/*
 * Runs the search route, whose query text lives in the content bloc's state as secondSearchTitle.
 * Every state change goes through build, which decides whether the results must be computed again.
 * requestResults searches a small catalogue inline with a cached title index and a large one on a
 * worker thread, tagging each request with a generation so that applyResults keeps only the newest
 * answer. Keys move a highlight across the rows that have results; Enter or a click opens a movie
 * or series as the "detail" route, or a channel in the live browser, behind a PIN dialog when its
 * title or category is adult. While a pushed screen covers this one, canNavigate_ is false, which
 * freezes build and the keys until returnedWith restores it.
 */
#include "ui/detail/search_screen.h"
#include "ui/ui_text.h"

#include <QCoroFuture>
#include <QPointer>
#include <QtConcurrent>

#include <algorithm>
#include <atomic>

#include "blocs/content/content_bloc.h"
#include "core/future_util.h"
#include "repositories/storage_repository.h"
#include "repositories/util_repository.h"
#include "ui/app_navigator.h"
#include "ui/dialog_service.h"

namespace {

using ui::text;

// An unknown name, including an empty one, maps to none, which countOf counts as an empty row, so
// selectItem and clickItem then do nothing.
ContentsType sectionOf(const QString& name)
{
    if (name == QLatin1String("channel")) return ContentsType::channel;
    if (name == QLatin1String("movie")) return ContentsType::movie;
    if (name == QLatin1String("series")) return ContentsType::series;
    return ContentsType::none;
}

// The inverse of sectionOf; none and any other value give "none".
QString nameOf(ContentsType section)
{
    switch (section) {
        case ContentsType::channel:
            return QStringLiteral("channel");
        case ContentsType::movie:
            return QStringLiteral("movie");
        case ContentsType::series:
            return QStringLiteral("series");
        default:
            return QStringLiteral("none");
    }
}

// Returns the first category whose id equals the record's categoryId, or null when none matches.
template <class Record>
CategoryPtr categoryOf(const CategoryList& categories, const Record& record)
{
    for (const CategoryPtr& category : categories)
        if (category && category->id == record.categoryId) return category;
    return nullptr;
}

// Where the live-TV browser shows a channel: the position of its category among the
// categories it lists (the hidden ones left out; a channel of a hidden or unknown category
// is shown under "all") and the channel's row in that category in the browser's order.
struct ChannelPlace {
    int categoryIndex = -1;
    int channelIndex = -1;
};

// channelRows gives the browser's order as indexes into channels, and the channel's row is where
// its position appears in that order. For example, a channel at position 7 with rows {3, 7, 1}
// gets channelIndex 1. A channel missing from the list or from the rows keeps -1, while
// categoryIndex is passed through as given.
ChannelPlace placeOf(const ChannelList& channels, const ChannelPtr& channel, int categoryIndex, ChannelRowsQuery query)
{
    ChannelPlace place;
    place.categoryIndex = categoryIndex;
    const qsizetype position = channels.indexOf(channel);
    if (position < 0) return place;
    const QVector<int> rows = channelRows(channels, query);
    place.channelIndex = int(rows.indexOf(int(position)));
    return place;
}

// A list of at most kInlineTitles channels is placed on the calling thread; a larger one is placed
// on a worker, and the coroutine resumes when it finishes. The open callback runs only if the
// screen still exists by then.
QCoro::Task<void> openChannelWhenPlaced(QPointer<SearchScreen> screen, ChannelList channels, ChannelPtr channel,
                                        int categoryIndex, ChannelRowsQuery query,
                                        std::function<void(ChannelPlace)> open)
{
    ChannelPlace place;
    if (channels.size() <= SearchScreen::kInlineTitles) {
        place = placeOf(channels, channel, categoryIndex, query);
    } else {
        auto work = QtConcurrent::run(
            [channels, channel, categoryIndex, query] { return placeOf(channels, channel, categoryIndex, query); });
        place = co_await work;
    }
    if (screen) open(place);
}

}  // namespace

SearchScreen::SearchScreen(SearchServices services, QObject* parent)
    : ScreenViewModel(QStringLiteral("search"), QStringLiteral("../detail/SearchScreen"), parent),
      services_(services),
      channels_(this),
      movies_(this),
      series_(this)
{
    // pendingFocus_ is emptied before its action runs, so each scheduled focus move fires at most
    // once, and searchFinished can cancel one that is still waiting.
    focusTimer_.setSingleShot(true);
    connect(&focusTimer_, &QTimer::timeout, this, [this] {
        if (auto action = std::exchange(pendingFocus_, {})) action();
    });
    if (services_.content) {
        // Every content state change re-runs build, which filters out the ones that do not affect
        // the results.
        connect(services_.content, &BlocBase::stateChanged, this, &SearchScreen::build);
        // A large catalogue's title index is made ready before the first keystroke.
        const ContentState& state = services_.content->state();
        SearchCatalog catalog{state.channels, state.movies, state.series};
        if (catalog.titleCount() > kInlineTitles)
            (void)QtConcurrent::run([catalog] { (void)catalogTitleIndex(catalog); });
    }
    // The first build searches for whatever text the state already holds.
    build();
}

SearchScreen::~SearchScreen() = default;

QString SearchScreen::searchText() const
{
    // Without a content bloc the text is empty.
    return services_.content ? services_.content->state().secondSearchTitle : QString();
}

QString SearchScreen::hint() const
{
    return text("search", "Search") + QStringLiteral("...");
}

QString SearchScreen::selectedSectionName() const
{
    return nameOf(selectedSection_);
}

QString SearchScreen::selectedTitle() const
{
    switch (selectedSection_) {
        case ContentsType::channel:
            if (const ChannelPtr channel = channels_.at(selectedIndex_)) return channel->title;
            break;
        case ContentsType::movie:
            if (const ContentPtr movie = movies_.at(selectedIndex_)) return movie->title;
            break;
        case ContentsType::series:
            if (const ContentPtr series = series_.at(selectedIndex_)) return series->title;
            break;
        default:
            break;
    }
    return QString();
}

QStringList SearchScreen::rowTitles() const
{
    return {text("live_tv", "Live TV"), text("movies", "Movies"), text("series", "Series")};
}

QString SearchScreen::noResultsText() const
{
    return text("no_results", "No results");
}

int SearchScreen::countOf(ContentsType section) const
{
    switch (section) {
        case ContentsType::channel:
            return channels_.count();
        case ContentsType::movie:
            return movies_.count();
        case ContentsType::series:
            return series_.count();
        default:
            return 0;
    }
}

// The rows in the fixed order channel, movie, series, keeping only those with results; the arrow
// keys move through this list.
QList<ContentsType> SearchScreen::presentRows() const
{
    QList<ContentsType> rows;
    for (ContentsType section : {ContentsType::channel, ContentsType::movie, ContentsType::series})
        if (countOf(section) > 0) rows.append(section);
    return rows;
}

// --- results ----------------------------------------------------------------------------

void SearchScreen::build()
{
    // While a pushed screen covers this one, its results wait for the return.
    if (!services_.content || !canNavigate_) return;
    // This point is reached only when there is a content bloc and no pushed screen covers this
    // one.
    const ContentState& state = services_.content->state();
    const bool loading = state.status == ContentProcessStatus::LOADING;
    // Loading is tracked apart from the results: while loading, requestResults applies empty rows.
    if (loading != loading_) {
        loading_ = loading;
        emit resultsChanged();
    }
    const bool textChanged = state.secondSearchTitle != query_;
    // Changes are detected by buffer identity plus the combined size, without comparing contents.
    // A change that keeps all three buffers and the same total count is not seen.
    const bool listsChanged = state.channels.constData() != channelData_ || state.movies.constData() != movieData_ ||
                              state.series.constData() != seriesData_ ||
                              state.channels.size() + state.movies.size() + state.series.size() != listSizes_;
    // Liked and watched changes only refresh the marks on the rows already shown; they start no
    // new search.
    if (state.status == ContentProcessStatus::LIKED || state.status == ContentProcessStatus::WATCHED) {
        channels_.marksChanged();
        movies_.marksChanged();
        series_.marksChanged();
    }
    if (textChanged) emit searchTextChanged();
    if (textChanged || listsChanged) requestResults();
}

void SearchScreen::requestResults()
{
    const ContentState& state = services_.content->state();
    SearchCatalog catalog{state.channels, state.movies, state.series};
    query_ = state.secondSearchTitle;
    channelData_ = state.channels.constData();
    movieData_ = state.movies.constData();
    seriesData_ = state.series.constData();
    listSizes_ = catalog.titleCount();
    // requested_ is the main thread's check in applyResults. latest_ is shared with the workers,
    // so a worker whose search is already outdated can stop before searching.
    const quint64 generation = ++requested_;
    latest_->store(generation);
    // An empty query, or a catalogue that is still loading, gives empty rows at once. These still
    // pass through applyResults, so the answers of older workers are dropped.
    if (query_.isEmpty() || loading_) {
        applyResults(generation, catalog, {});
        return;
    }
    if (catalog.titleCount() <= kInlineTitles) {
        // The inline index is rebuilt only when the cached one does not cover the current
        // catalogue.
        if (!inlineIndex_ || !inlineIndex_->covers(catalog))
            inlineIndex_ = std::make_shared<const CatalogTitleIndex>(catalog);
        applyResults(generation, catalog, inlineIndex_->find(query_));
        return;
    }
    // A large catalogue is searched on a worker; the rows shown stay until the answer is
    // there, and only the newest answer is applied.
    emit resultsChanged();
    const QString query = query_;
    // A worker whose search is no longer the newest skips the work.
    whenFinished(QtConcurrent::run([catalog, query, generation, latest = latest_] {
                     // An outdated worker returns empty rows, which applyResults would discard
                     // anyway because its generation is no longer the newest.
                     if (latest->load() != generation) return SearchRows{};
                     return catalogTitleIndex(catalog)->find(query);
                 }),
                 this,
                 [this, generation, catalog](SearchRows rows) { applyResults(generation, catalog, std::move(rows)); });
}

void SearchScreen::applyResults(quint64 generation, const SearchCatalog& catalog, SearchRows rows)
{
    // Example: requests 3 and 4 are both on a worker; when 3's answer arrives, requested_ is
    // already 4, so it is dropped and the rows shown wait for 4.
    if (generation != requested_) return;  // a newer search is on its way
    channels_.setRows(catalog.channels, std::move(rows.channels));
    movies_.setRows(catalog.movies, std::move(rows.movies));
    series_.setRows(catalog.series, std::move(rows.series));
    applied_ = generation;
    // New results: nothing is highlighted until the keys or the pointer choose.
    if (selectedSection_ != ContentsType::none) {
        selectedSection_ = ContentsType::none;
        selectedIndex_ = -1;
        emit selectionChanged();
    }
    emit resultsChanged();
}

// --- keys and actions ---------------------------------------------------------------------

void SearchScreen::search(const QString& text)
{
    // Setting the same text again would only cause a state change and a rebuild, so it is skipped.
    if (!services_.content || services_.content->state().secondSearchTitle == text) return;
    services_.content->searchTitle(false, text);
}

void SearchScreen::searchFinished()
{
    // The box has the keyboard now: a move of it to a result still waiting is void (typing
    // right after a key that chose a result would otherwise lose the box again).
    pendingFocus_ = {};
    focusTimer_.stop();
    if (selectedSection_ == ContentsType::none) return;
    selectedSection_ = ContentsType::none;
    selectedIndex_ = -1;
    emit selectionChanged();
}

void SearchScreen::select(ContentsType section, int index, bool willScroll, bool takeKeyboard)
{
    // An index outside the row, or the none section (count 0), is ignored.
    if (index < 0 || index >= countOf(section)) return;
    selectedSection_ = section;
    selectedIndex_ = index;
    emit selectionChanged();
    const QString name = nameOf(section);
    if (willScroll) emit rowScrollRequested(name, index, index == 0);
    if (!takeKeyboard) return;
    // The focus move waits 50 ms on the single-shot timer. A later select replaces the pending
    // action and restarts the timer, so only the last of several quick moves is emitted.
    pendingFocus_ = [this, name, index] { emit itemFocusRequested(name, index); };
    focusTimer_.start(50);
}

void SearchScreen::selectItem(const QString& section, int index, bool willScroll, bool keepKeyboard)
{
    // The view's keepKeyboard is the inverse of select's takeKeyboard.
    select(sectionOf(section), index, willScroll, !keepKeyboard);
}

void SearchScreen::clickItem(const QString& section, int index)
{
    const ContentsType type = sectionOf(section);
    if (index < 0 || index >= countOf(type)) return;
    // onClickItem reads its section from selectedSection_, so the item is selected first.
    select(type, index);
    onClickItem(index);
}

void SearchScreen::withPin(bool ask, std::function<void()> action)
{
    // Without a dialog service, even an adult item opens without asking for the PIN.
    if (!ask || !services_.dialogs) {
        action();
        return;
    }
    QPointer<SearchScreen> self(this);
    // The action runs only if the screen still exists when the dialog calls back.
    services_.dialogs->showLockAlert([self, action = std::move(action)] {
        if (self) action();
    });
}

void SearchScreen::onClickItem(int index)
{
    if (!services_.content || !canNavigate_ || leaving_) return;
    const ContentState& state = services_.content->state();
    // The section comes from the current selection, not from the index, so every caller selects
    // before clicking.
    const ContentsType section = selectedSection_;
    QString title;
    CategoryPtr category;
    switch (section) {
        case ContentsType::channel:
            if (const ChannelPtr channel = channels_.at(index)) {
                title = channel->title;
                category = categoryOf(state.channelCategories, *channel);
            } else {
                return;
            }
            break;
        case ContentsType::movie:
        case ContentsType::series: {
            const ContentPtr content = (section == ContentsType::movie ? movies_ : series_).at(index);
            if (!content) return;
            title = content->title;
            category =
                categoryOf(section == ContentsType::movie ? state.movieCategories : state.seriesCategories, *content);
            break;
        }
        default:
            return;
    }
    // An item counts as adult when either its own title or its category's title is adult.
    const bool adult = UtilRepository::isAdult(title) || (category && UtilRepository::isAdult(category->title));
    // goToDetail checks canNavigate_ and leaving_ again, because the PIN dialog can stay open
    // while the state changes.
    withPin(adult, [this, section, index] { goToDetail(section, index); });
}

void SearchScreen::setCanNavigate(bool can)
{
    if (canNavigate_ == can) return;
    canNavigate_ = can;
    emit canNavigateChanged();
}

void SearchScreen::goToDetail(ContentsType section, int index)
{
    if (!canNavigate_ || leaving_ || !services_.navigator) return;
    if (section == ContentsType::channel) {
        if (const ChannelPtr channel = channels_.at(index)) openChannel(channel);
        return;
    }
    const ContentPtr content = (section == ContentsType::movie ? movies_ : series_).at(index);
    if (!content) return;
    // Navigation is closed before the push, which pauses build and the keys; if the push fails, it
    // is reopened at once.
    setCanNavigate(false);
    QPointer<SearchScreen> self(this);
    const bool pushed = services_.navigator->pushScreen(
        QStringLiteral("detail"),
        {{QStringLiteral("contentType"), nameOf(section)}, {QStringLiteral("id"), content->id}}, [self] {
            // On return, navigation reopens and the search text and results are restored.
            if (self) self->returnedWith(true);
        });
    if (!pushed) setCanNavigate(true);
}

void SearchScreen::openChannel(const ChannelPtr& channel)
{
    const ContentState& state = services_.content->state();
    // The live browser lists the categories the user has not hidden; the indexes it is
    // given are positions in that list and in its order of the category's channels.
    const QStringList locked =
        services_.session ? services_.session->hiddenCategoryIds(ContentsType::channel) : QStringList{};
    // shown counts only the visible categories. categoryIndex is the first visible one that
    // matches the channel's category, and allIndex is the position of "all".
    int categoryIndex = -1;
    int allIndex = -1;
    int shown = 0;
    for (const CategoryPtr& category : state.channelCategories) {
        if (!category || locked.contains(category->id)) continue;
        if (category->id == channel->categoryId && categoryIndex < 0) categoryIndex = shown;
        if (category->id == QLatin1String("all") && allIndex < 0) allIndex = shown;
        ++shown;
    }
    ChannelRowsQuery query;
    // A channel whose category is hidden or unknown is looked up under "all" at the position of
    // "all", which stays -1 when "all" is hidden or absent.
    query.categoryId = categoryIndex >= 0 ? channel->categoryId : QStringLiteral("all");
    if (categoryIndex < 0) categoryIndex = allIndex;
    // The browser's channel sort order comes from storage; without storage it is empty.
    query.sort = services_.storage ? services_.storage->getCoreData(QStringLiteral("sort-channel-type")) : QString();

    setCanNavigate(false);
    QPointer<SearchScreen> self(this);
    ContentBloc* content = services_.content;
    AppNavigator* navigator = services_.navigator;
    openChannelWhenPlaced(
        self, state.channels, channel, categoryIndex, query, [self, content, navigator](ChannelPlace place) {
            // The category is selected before the channel, because the channel index is a row
            // within that category.
            content->selectChannel(true, place.categoryIndex);
            content->selectChannel(false, place.channelIndex);
            // The content state settles the selection before the browser reads it.
            QTimer::singleShot(100, self.data(), [self, navigator] {
                if (!self) return;
                const bool pushed = navigator->pushScreen(QStringLiteral("contents"),
                                                          {{QStringLiteral("contentType"), QStringLiteral("channel")},
                                                           {QStringLiteral("isFromSearch"), true}},
                                                          [self] {
                                                              if (self) self->returnedWith(true);
                                                          });
                // A failed push gives the screen its keys back.
                if (!pushed) self->setCanNavigate(true);
            });
        });
}

void SearchScreen::returnedWith(bool canNavigate)
{
    // A search screen opened further on (a filmography's "Find Movie") empties the search
    // text when it is left: this screen's text and results come back with it.
    setCanNavigate(canNavigate);
    // When another screen emptied or changed the text, this screen's own query is searched again,
    // which comes back through build. Otherwise build runs directly, because results were held
    // back while the screen was covered.
    if (services_.content && services_.content->state().secondSearchTitle != query_ && !query_.isEmpty())
        services_.content->searchTitle(false, query_);
    else
        build();
}

void SearchScreen::goBack()
{
    if (!canNavigate_ || leaving_) return;
    leaving_ = true;
    // The search text is emptied before the pop, so the screen below does not see this query.
    if (services_.content) services_.content->clearSearch(false);
    if (services_.navigator) services_.navigator->pop();
}

bool SearchScreen::handleKey(int key)
{
    // While covered or leaving, every key is consumed, so none of them act on this screen or pass
    // on.
    if (!canNavigate_ || leaving_) return true;
    if (key == Qt::Key_Escape) {
        goBack();
        return true;
    }
    const QList<ContentsType> rows = presentRows();
    // row is -1 when nothing is highlighted, or when the highlighted section no longer has
    // results.
    const qsizetype row = rows.indexOf(selectedSection_);
    const bool none = row < 0;
    switch (key) {
        case Qt::Key_Right:
        case Qt::Key_Left:
        case Qt::Key_Down:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Nothing highlighted yet: the keys start on the first row that has results.
            if (none) {
                if (!rows.isEmpty()) select(rows.first(), 0, true);
                return true;
            }
            break;
        case Qt::Key_Up:
            if (none) {
                if (!rows.isEmpty()) select(rows.first(), 0, true);
                return true;
            }
            break;
        case Qt::Key_Tab:
            // Tab moves into the results from the box, or back to the box from a result.
            if (none) {
                if (!rows.isEmpty()) select(rows.first(), 0, true);
            } else {
                searchFinished();
                emit searchFocusRequested();
            }
            return true;
        default:
            return false;
    }
    switch (key) {
        case Qt::Key_Right:
            // Right stops at the last result of the row, and Left stops at the first.
            if (selectedIndex_ + 1 < countOf(selectedSection_)) select(selectedSection_, selectedIndex_ + 1, true);
            return true;
        case Qt::Key_Left:
            if (selectedIndex_ > 0) select(selectedSection_, selectedIndex_ - 1, true);
            return true;
        case Qt::Key_Down:
            // The next row that has results, at its first result.
            if (row + 1 < rows.size()) select(rows.at(row + 1), 0, true);
            return true;
        case Qt::Key_Up:
            // The row above, or the search box from the top row.
            if (row > 0) {
                select(rows.at(row - 1), 0, true);
            } else {
                searchFinished();
                emit searchFocusRequested();
            }
            return true;
        default:  // Enter
            // Enter opens the highlighted item, behind the PIN check when the item is adult.
            onClickItem(selectedIndex_);
            return true;
    }
}
