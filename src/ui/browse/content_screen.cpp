/*
 * Drives the movie and series body from the content state. Each state change rebuilds the visible
 * categories, picks the selected one and asks for the content rows that match it, the content
 * search and the chosen order. Rows and category counts are computed inline for small catalogues
 * and on a QtConcurrent worker for large ones. Generation counters drop results that a newer
 * request has overtaken, and filtering stays true from a row request until its result is applied.
 * Keys move focus among three places: the categories, the content tiles and the order selector.
 * Adult titles pass a PIN dialog before they are selected or opened, and delayed focus requests go
 * through later().
 */
#include "ui/browse/content_screen.h"
#include "ui/ui_text.h"

#include <QtConcurrent>

#include "blocs/content/content_bloc.h"
#include "core/future_util.h"
#include "core/let_go.h"
#include "blocs/episodes/episodes_bloc.h"
#include "repositories/util_repository.h"
#include "ui/app_navigator.h"
#include "ui/dialog_service.h"

namespace {

using ui::text;

// Adult test by title, delegated to the static check in UtilRepository.
bool adult(const QString& title)
{
    return UtilRepository::isAdult(title);
}

// What the row computation hands back. rows and keptRow are meaningful only when rows were asked
// for; counts stays empty unless a recount was asked for.
struct RowsResult {
    QVector<int> rows;
    std::optional<CategoryCounts> counts;
    int keptRow = -1;  // where the rows put the item selected before, or -1
};

// The row of `rows` showing the item with this id, or -1: a walk over every row, so it
// runs with the rows' choice on the worker, not where they are applied.
int rowOfId(const ContentList& list, const QVector<int>& rows, const QString& id)
{
    if (id.isEmpty()) return -1;
    for (qsizetype row = 0; row < rows.size(); ++row) {
        const int i = rows.at(row);
        // An index outside the list counts as no item instead of being read.
        const ContentModel* content = i >= 0 && i < list.size() ? list.at(i).get() : nullptr;
        if (content && content->id == id) return int(row);
    }
    return -1;
}

}  // namespace

// The content container's stateChanged signal drives build(). Without a container the screen never
// builds and stays empty. The call at the end shows whatever state already exists.
ContentScreen::ContentScreen(ContentScreenInputs inputs, ContentScreenServices services, QObject* parent)
    : QObject(parent), inputs_(std::move(inputs)), services_(std::move(services)), categories_(this), contents_(this)
{
    // itemCount mirrors the content model's count.
    connect(&contents_, &ContentListModel::countChanged, this, &ContentScreen::itemCountChanged);
    if (services_.content) connect(services_.content, &BlocBase::stateChanged, this, &ContentScreen::build);
    build();
}

ContentScreen::~ContentScreen() = default;

QString ContentScreen::selectedCategoryTitle() const
{
    return selectedCategory_ ? CategoryListModel::displayTitle(*selectedCategory_) : QString();
}

QStringList ContentScreen::orderTexts() const
{
    return {text("order_by_number", "Order by number"), text("order_by_added", "Order by added"),
            text("order_by_rating", "Order by rating"), text("sort_a_z", "Order by A-Z"),
            text("sort_z_a", "Order by Z-A")};
}

QString ContentScreen::backText() const
{
    return text("back", "Back");
}
QString ContentScreen::searchText() const
{
    return text("search", "Search");
}

// The action runs after ms milliseconds, and only if the screen still exists: the timer has this
// screen as its context, and the QPointer is checked again before the call.
void ContentScreen::later(int ms, std::function<void()> action)
{
    QPointer<ContentScreen> self(this);
    QTimer::singleShot(ms, this, [self, action = std::move(action)] {
        if (self) action();
    });
}

void ContentScreen::setWindowHeight(int height)
{
    // A height of 721 gives the large layout (4 category columns, 6 content columns); 720 keeps
    // the small one. layoutChanged is emitted only when this flag flips.
    const bool large = height > 720;  // a drawing area taller than the fixed window
    if (large == isLargeWindow_) return;
    isLargeWindow_ = large;
    emit layoutChanged();
}

// Clearing rowsKey_ and countedContents_ forces requestRows to choose new rows and recount for the
// new section, even if the new keys would match the old ones.
void ContentScreen::setContentType(ContentsType type)
{
    if (type == inputs_.contentType) return;
    inputs_.contentType = type;
    setOrderFocus(false);
    categoryIndex_ = -1;
    contentIndex_ = -1;
    isCategoryFocus_ = true;
    canNavigate_ = true;
    rowsKey_ = RowsKey{};
    countedContents_ = nullptr;
    emit sectionChanged();
    emit selectionChanged();
    build();
}

void ContentScreen::setCategoryOpen(bool open)
{
    if (open == inputs_.isCategoryOpen) return;
    inputs_.isCategoryOpen = open;
    // Closing a category gives the keyboard back to the category list and leaves the order
    // selector.
    if (!open) {
        isCategoryFocus_ = true;
        setOrderFocus(false);
    }
    emit layoutChanged();
    emit selectionChanged();
    build();
}

// --- building the lists -----------------------------------------------------------------

void ContentScreen::build()
{
    // While the catalogue is loading, only the loading flag is published and nothing else is
    // rebuilt. listsChanged fires only when the flag flips.
    ContentBloc* content = services_.content;
    if (!content) return;
    const ContentState& state = content->state();
    const bool loading = state.status == ContentProcessStatus::LOADING;
    if (loading != loading_) {
        loading_ = loading;
        emit listsChanged();
    }
    if (loading_) return;
    if (state.status == ContentProcessStatus::LIKED || state.status == ContentProcessStatus::WATCHED ||
        state.status == ContentProcessStatus::CLEARED) {
        // marksGeneration_ counts the LIKED, WATCHED and CLEARED states. A change makes
        // requestRows recount, and it chooses new rows for the categories that depend on marks.
        ++marksGeneration_;
        // A mark replaces records with changed copies at their positions: the rows shown
        // stay valid, so the model takes the new list without choosing its rows again or
        // resetting the view (while it shows the list its rows were chosen from and no
        // newer choice is on its way).
        const ContentList& marked = inputs_.contentType == ContentsType::series ? state.series : state.movies;
        // The model's source is compared by data pointer with the list the current rows came from.
        // When the model takes the marked list, the key follows it, so requestRows does not treat
        // the swap as a new catalogue.
        const bool shownIsCurrent = !filtering() && contents_.source().constData() == rowsKey_.contents;
        if (shownIsCurrent && contents_.marksChanged(marked)) {
            rowsKey_.contents = marked.constData();
            rowsKey_.size = marked.size();
        } else {
            contents_.marksChanged();
        }
    }

    const bool series = inputs_.contentType == ContentsType::series;
    const CategoryList& source = series ? state.seriesCategories : state.movieCategories;
    // The session's hidden categories are dropped from both lists; with no session none are
    // hidden.
    const QStringList locked =
        services_.session ? services_.session->hiddenCategoryIds(inputs_.contentType) : QStringList{};
    const QSet<QString> lockedIds(locked.begin(), locked.end());
    // In the category grid (grid layout with no category open), the search text filters the tiles
    // by title, ignoring case. Elsewhere it filters content rows in requestRows. all ignores the
    // search, so noContent reflects the catalogue, not the search.
    const bool filterTiles = inputs_.isGridLayout && !inputs_.isCategoryOpen && !state.searchTitle.isEmpty();
    CategoryList all;
    CategoryList shown;
    for (const CategoryPtr& category : source) {
        if (!category || lockedIds.contains(category->id)) continue;
        all.append(category);
        if (filterTiles && !category->title.toLower().contains(state.searchTitle.toLower())) continue;
        shown.append(category);
    }
    // listsChanged fires only when the unfiltered categories differ, since noContent depends on
    // them.
    if (all != categoriesAll_) {
        categoriesAll_ = std::move(all);
        emit listsChanged();
    }
    if (shown != categories_.categories()) categories_.setCategories(std::move(shown), CategoryCounts{});

    const int count = categories_.count();
    CategoryPtr selected;
    // When no category is chosen yet (-1), the second one is selected if there are at least two,
    // else the first. An index past the end selects the first but leaves categoryIndex_ as it is.
    // For example, with 5 categories, -1 selects index 1 and 7 selects index 0.
    if (count > 0) {
        if (categoryIndex_ == -1)
            selected = categories_.at(count >= 2 ? 1 : 0);
        else if (categoryIndex_ >= count)
            selected = categories_.at(0);
        else
            selected = categories_.at(categoryIndex_);
    }
    if (selected != selectedCategory_) {
        selectedCategory_ = selected;
        emit selectionChanged();
    }
    // Called on every build; requestRows returns early when neither rows nor counts need work.
    requestRows();
}

void ContentScreen::requestRows()
{
    // The key names a request by the list's data pointer and size rather than its records, plus
    // the category and order. It includes the search only when the search filters content, and the
    // marks generation only for categories that depend on marks.
    const ContentState& state = services_.content->state();
    const ContentList& source = inputs_.contentType == ContentsType::series ? state.series : state.movies;
    RowsKey key;
    key.contents = source.constData();
    key.size = source.size();
    key.categoryId = selectedCategory_ ? selectedCategory_->id : QString();
    const bool searchTiles = !inputs_.isGridLayout || inputs_.isCategoryOpen;
    key.search = searchTiles ? state.searchTitle : QString();
    key.order = orderIndex_;
    // These three categories are chosen by marks, so their rows must be chosen again on every mark
    // change. Other categories keep marks at 0 in the key.
    const bool byMarks = key.categoryId == QLatin1String("continue-watching") ||
                         key.categoryId == QLatin1String("recent") || key.categoryId == QLatin1String("favorites");
    key.marks = byMarks ? marksGeneration_ : 0;
    // Counts are tracked apart from rows: they depend only on the list and the marks, not on the
    // category, search or order.
    const bool needCounts =
        key.contents != countedContents_ || key.size != countedSize_ || marksGeneration_ != countedMarks_;
    const bool needRows = !(key == rowsKey_);
    if (!needRows && !needCounts) return;
    // Only the order changed: the same rows come back rearranged.
    RowsKey sameOrder = key;
    sameOrder.order = rowsKey_.order;
    // When only the order differs (say the same list, category and search, with order 0 becoming
    // 3), the model rearranges its rows through reorderRows instead of replacing them.
    const bool reorder = needRows && sameOrder == rowsKey_;
    rowsKey_ = key;
    if (needCounts) {
        countedContents_ = key.contents;
        countedSize_ = key.size;
        countedMarks_ = marksGeneration_;
    }
    if (needRows) {
        // The selected item's id is noted before the rows change, so the computation can find that
        // item's new row.
        const ContentPtr kept = contents_.at(contentIndex_);
        keepSelectedId_ = kept ? kept->id : QString();
    }
    ContentRowsQuery query;
    query.categoryId = key.categoryId;
    query.search = key.search;
    query.order = static_cast<ContentOrder>(key.order);
    // The list copy is captured by both lambdas, so its records stay reachable while the worker
    // runs, even if the state moves on.
    ContentList list = source;  // not const: the row callback lets go of its copy
    // Only row requests advance filterGeneration_. A recount alone reuses the current generation
    // and never touches rows. filtering() is true until apply stores the matching generation.
    const quint64 generation = needRows ? ++filterGeneration_ : filterGeneration_;
    if (needRows) emit filteringChanged();

    auto work = [list, query, needRows, needCounts, keep = keepSelectedId_]() {
        RowsResult result;
        // With no category selected, the category id is empty and no rows are chosen.
        if (needRows && !query.categoryId.isEmpty()) result.rows = contentRows(list, query);
        if (needRows) result.keptRow = rowOfId(list, result.rows, keep);
        if (needCounts) result.counts = contentCounts(list);
        return result;
    };
    auto apply = [this, generation, list, needRows, reorder](RowsResult result) mutable {
        const tavlo::LetGoOnExit letGo(list);  // the state may have moved on to another list
        // Counts are applied even from a stale result, but rows only from the newest request. For
        // example, if requests 4 and 5 are both pending and 4 finishes last, only its counts are
        // used.
        if (result.counts) categories_.setCounts(std::move(*result.counts));
        if (!needRows || generation != filterGeneration_) return;
        if (reorder)
            contents_.reorderRows(list, std::move(result.rows));
        else
            contents_.setRows(list, std::move(result.rows));
        appliedGeneration_ = generation;
        // The selected item stays selected where the new rows put it.
        const int row = result.keptRow;
        // The selection follows its item only when something was selected. If the item is missing
        // from the new rows, keptRow is -1 and the selection is cleared.
        if (contentIndex_ >= 0 && row != contentIndex_) {
            contentIndex_ = row;
            emit selectionChanged();
        }
        emit filteringChanged();
    };
    // For example, a catalogue of 15000 items is computed and applied at once, before requestRows
    // returns. One of 25000 goes to the worker, and apply runs when the future finishes, tied to
    // this screen.
    if (list.size() <= kInlineRows) {
        apply(work());
        return;
    }
    whenFinished(QtConcurrent::run(work), this, apply);
}

// --- operations --------------------------------------------------------------------------

bool ContentScreen::categoryAdult() const
{
    return selectedCategory_ && adult(selectedCategory_->title);
}

void ContentScreen::withPin(bool ask, std::function<void()> action)
{
    // With no PIN asked, or no dialog service, the action runs at once. Otherwise it runs only
    // when the lock alert invokes its callback, and not if the screen is gone by then.
    if (!ask || !services_.dialogs) {
        action();
        return;
    }
    QPointer<ContentScreen> self(this);
    services_.dialogs->showLockAlert([self, action = std::move(action)] {
        if (self) action();
    });
}

void ContentScreen::selectCategory(int index, bool isKeyboard, bool isResetContentIndex)
{
    const CategoryPtr category = categories_.at(index);
    if (!category) return;
    bool focusCategories = true;
    // In grid layout a pointer click opens the category and hands the keys to its tiles. A
    // keyboard selection keeps the focus on the categories.
    if (inputs_.isGridLayout && !isKeyboard) {
        // A tile opened with the pointer shows its contents, and the keys work on them.
        inputs_.isCategoryOpen = true;
        focusCategories = false;
        emit layoutChanged();
        if (inputs_.onCategoryOpen) inputs_.onCategoryOpen(true);
    }
    setOrderFocus(false);
    categoryIndex_ = index;
    isCategoryFocus_ = focusCategories;
    if (isResetContentIndex) contentIndex_ = -1;
    emit selectionChanged();
    build();
    later(50, [this, index, isResetContentIndex, focusCategories] {
        // In list layout, resetting the content selection also scrolls the content grid back to
        // its top.
        if (!inputs_.isGridLayout && isResetContentIndex) emit contentScrollRequested(0, 300);
        if (focusCategories)
            emit categoryFocusRequested(index);
        else
            emit contentFocusRequested(0);
    });
}

void ContentScreen::selectContent(int index)
{
    // Indices outside the current rows are ignored.
    if (index < 0 || index >= contents_.count()) return;
    setOrderFocus(false);
    contentIndex_ = index;
    isCategoryFocus_ = false;
    emit selectionChanged();
    later(50, [this, index] { emit contentFocusRequested(index); });
}

void ContentScreen::clickCategory(int index)
{
    const CategoryPtr category = categories_.at(index);
    if (!category) return;
    // An adult category asks for the PIN before it is selected.
    withPin(adult(category->title), [this, index] { selectCategory(index); });
}

void ContentScreen::onClickContent(int index)
{
    const ContentPtr item = contents_.at(index);
    if (!item) return;
    // Inside a category that is already adult, an adult item asks for no second PIN.
    withPin(!categoryAdult() && adult(item->title), [this, item] { goToDetail(item); });
}

void ContentScreen::goToDetail(const ContentPtr& content)
{
    // canNavigate_ blocks a second push while one is pending. The navigator's callback restores
    // it, or it is restored at once when the push fails.
    if (!canNavigate_ || !content || !services_.navigator) return;
    canNavigate_ = false;
    // M3U series start loading their episodes first and push the detail 50 ms later; other items
    // push on a 0 ms timer.
    const bool m3uSeries =
        inputs_.contentType == ContentsType::series && services_.m3uPlaylist && services_.m3uPlaylist();
    if (m3uSeries && services_.episodes) services_.episodes->loadEpisodes(content, QByteArray());
    const QString type =
        inputs_.contentType == ContentsType::series ? QStringLiteral("series") : QStringLiteral("movie");
    later(m3uSeries ? 50 : 0, [this, content, type] {
        QPointer<ContentScreen> self(this);
        const bool pushed = services_.navigator->pushScreen(
            QStringLiteral("detail"), {{QStringLiteral("contentType"), type}, {QStringLiteral("id"), content->id}},
            [self] {
                if (self) self->canNavigate_ = true;
            });
        if (!pushed) canNavigate_ = true;
    });
}

void ContentScreen::setOrder(int index)
{
    // Valid orders are 0 to 4, matching the five entries of orderTexts.
    if (index < 0 || index > 4) return;
    orderListOpen_ = false;
    orderHighlight_ = index;
    if (index != orderIndex_) {
        orderIndex_ = index;
        requestRows();
    }
    emit orderChanged();
    emit contentScrollRequested(0, 300);
}

void ContentScreen::toggleOrderList()
{
    orderListOpen_ = !orderListOpen_;
    orderHighlight_ = orderIndex_;
    emit orderChanged();
}

void ContentScreen::setOrderFocus(bool focus, bool open)
{
    if (isOrderFocus_ == focus && orderListOpen_ == open) return;
    isOrderFocus_ = focus;
    orderListOpen_ = open;
    orderHighlight_ = orderIndex_;
    emit orderChanged();
}

bool ContentScreen::orderKey(int key)
{
    constexpr int kOrders = 5;
    // While the list is open it keeps every key. The exception is Tab, which leaves the selector
    // and returns false so the key passes on.
    if (orderListOpen_) {
        switch (key) {
            case Qt::Key_Up:
                if (orderHighlight_ > 0) --orderHighlight_;
                emit orderChanged();
                return true;
            case Qt::Key_Down:
                if (orderHighlight_ < kOrders - 1) ++orderHighlight_;
                emit orderChanged();
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                setOrder(orderHighlight_);
                return true;
            case Qt::Key_Escape:
                setOrderFocus(true, false);
                return true;
            case Qt::Key_Tab:
                setOrderFocus(false);
                return false;
            default:
                return true;  // the open list keeps the arrows
        }
    }
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            setOrderFocus(true, true);
            return true;
        case Qt::Key_Down:
        // Down or Escape go back to the tiles at the item selected before, or row 0; with no tiles
        // they only leave the selector.
        case Qt::Key_Escape:
            // Back to the tiles, on the one selected before.
            if (contents_.count() > 0)
                selectContent(std::max(0, contentIndex_));
            else
                setOrderFocus(false);
            return true;
        case Qt::Key_Left:
            if (!inputs_.isGridLayout) {
                // In list layout, Left returns to the category list on the shown category, keeping
                // the content selection (isResetContentIndex false).
                const int shown = categoryIndex_ >= 0
                                      ? categoryIndex_
                                      : std::max<int>(0, categories_.categories().indexOf(selectedCategory_));
                setOrderFocus(false);
                selectCategory(shown, false, false);
            }
            return true;
        case Qt::Key_Up:
        case Qt::Key_Right:
            return true;
        case Qt::Key_Tab:
            setOrderFocus(false);
            return false;
        default:
            return false;
    }
}

QString ContentScreen::selectedContentId() const
{
    // Empty when no tile is selected.
    const ContentPtr item = contents_.at(contentIndex_);
    return item ? item->id : QString();
}

double ContentScreen::selectedProgress() const
{
    const ContentPtr item = contents_.at(contentIndex_);
    return item ? item->progress : 0.0;
}

void ContentScreen::openSearch()
{
    if (services_.navigator) services_.navigator->pushScreen(QStringLiteral("search"));
}

void ContentScreen::goBack()
{
    if (!canNavigate_) return;
    // In grid layout with a category open, Back closes the category and refocuses its tile.
    // Otherwise Back goes once to the frame, and canNavigate_ stays false to block repeats.
    if (inputs_.isGridLayout && inputs_.isCategoryOpen) {
        inputs_.isCategoryOpen = false;
        if (inputs_.onCategoryOpen) inputs_.onCategoryOpen(false);
        isCategoryFocus_ = true;
        emit layoutChanged();
        emit selectionChanged();
        build();
        later(50, [this] { emit categoryFocusRequested(std::max(0, categoryIndex_)); });
        return;
    }
    canNavigate_ = false;
    if (inputs_.onBack) inputs_.onBack();
}

void ContentScreen::afterFirstLayout()
{
    // The first category takes the focus once the view is laid out, if there is any category.
    if (categories_.count() > 0) emit categoryFocusRequested(0);
}

void ContentScreen::categoryMove(int index)
{
    if (index < 0 || index >= categories_.count()) return;
    const CategoryPtr category = categories_.at(index);
    withPin(category && adult(category->title), [this, index] { selectCategory(index, true); });
}

void ContentScreen::contentMove(int index, bool adultCheck)
{
    if (index < 0 || index >= contents_.count()) return;
    const ContentPtr item = contents_.at(index);
    withPin(adultCheck && !categoryAdult() && item && adult(item->title), [this, index] { selectContent(index); });
}

bool ContentScreen::handleKeyboard(int key)
{
    const bool grid = inputs_.isGridLayout;
    const bool tiles = grid && !inputs_.isCategoryOpen;  // the category grid is shown
    // category and item are clamped to 0, so moves made with nothing selected start from the first
    // entry.
    const int category = std::max(0, categoryIndex_);
    const int item = std::max(0, contentIndex_);
    const int columns = contentColumns();
    // With no category chosen yet, the one whose tiles are shown.
    const int shownCategory =
        categoryIndex_ >= 0 ? categoryIndex_ : std::max<int>(0, categories_.categories().indexOf(selectedCategory_));
    if (isOrderFocus_) return orderKey(key);
    const bool arrow = key == Qt::Key_Down || key == Qt::Key_Up || key == Qt::Key_Left || key == Qt::Key_Right;
    // In the category grid with no tile chosen yet, the first arrow lands on the first
    // tile (the row under the app bar), not one row or column beyond it.
    if (arrow && tiles && isCategoryFocus_ && categoryIndex_ < 0) {
        categoryMove(0);
        return true;
    }
    switch (key) {
        case Qt::Key_Escape:
            goBack();
            return true;
        case Qt::Key_Down:
            // In the category grid, Down moves one row of tiles: with 3 columns, tile 2 goes to
            // tile 5. Targets past the end are ignored by categoryMove and contentMove.
            if (isCategoryFocus_)
                categoryMove(category + (grid ? categoryColumns() : 1));
            else
                contentMove(item + columns, true);
            return true;
        case Qt::Key_Up:
            if (isCategoryFocus_)
                categoryMove(category - (grid ? categoryColumns() : 1));
            else if (item < columns)
                setOrderFocus(true);  // from the first row up to the order selector
            else
                contentMove(item - columns, true);
            return true;
        case Qt::Key_Right:
            if (tiles)
                categoryMove(category + 1);
            else if (!grid && isCategoryFocus_) {
                if (categoryIndex_ < 0)
                    selectCategory(shownCategory, true);
                else
                    selectContent(0);
            } else
                contentMove(item + 1, false);
            return true;
        case Qt::Key_Left:
            // In list layout, Left from the leftmost tile column goes back to the categories. With
            // 5 columns, item 10 goes back and item 11 moves to 10.
            if (tiles)
                categoryMove(category - 1);
            else if (!isCategoryFocus_ && !grid && contentIndex_ % columns == 0)
                selectCategory(shownCategory, false, false);
            else if (!isCategoryFocus_)
                contentMove(item - 1, false);
            else if (!grid && categoryIndex_ < 0)
                selectCategory(shownCategory, true);
            return true;
        case Qt::Key_Return:
            // selectCategory with isKeyboard true keeps focus on the categories, so the lines
            // after it open the category and move the keys to its tiles.
            if (tiles && categoryIndex_ >= 0) {
                selectCategory(categoryIndex_, true);
                inputs_.isCategoryOpen = true;
                isCategoryFocus_ = false;
                emit layoutChanged();
                emit selectionChanged();
                if (inputs_.onCategoryOpen) inputs_.onCategoryOpen(true);
                build();
            } else if (!isCategoryFocus_ && contentIndex_ >= 0) {
                onClickContent(contentIndex_);
            }
            return true;
        default:
            return false;
    }
}

QString ContentScreen::noContentText() const
{
    // Without a content container the text reports no problem, only an empty playlist.
    return noContentTextFor(services_.content ? services_.content->state().problem : CatalogProblem::None);
}
