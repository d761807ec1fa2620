// The movie and series browser without a window: its build rules, the key map in both
// layouts, adult checks, the five orders, and the frame's switch between sections.
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "blocs/content/content_bloc.h"
#include "blocs/content/tests/bloc_test_support.h"
#include "repositories/util_repository.h"
#include "ui/app_navigator.h"
#include "ui/browse/content_screen.h"
#include "ui/browse/contents_screen.h"
#include "ui/dialog_service.h"
#include "ui/lists/content_list_model.h"
#include "ui/pin_code_view_model.h"
#include "ui/player/tests/fake_engine.h"

namespace {

struct TestContentBloc : ContentBloc {
    using ContentBloc::ContentBloc;
    void set(ContentState s) { emitState(std::move(s)); }
};

ContentPtr item(const QString& id, const QString& title, const QString& category, const QString& rating = "5",
                const QString& added = "0")
{
    auto c = std::make_shared<ContentModel>();
    c->id = id;
    c->title = title;
    c->categoryId = category;
    c->rating = rating;
    c->added = added;
    return c;
}

QStringList titles(const ContentList& list, const QVector<int>& rows)
{
    QStringList out;
    for (int i : rows) out << list.at(i)->title;
    return out;
}

TEST(ContentOrders, FiveOrdersWithTiesAndEmptyValues)
{
    const ContentList list{item("1", "beta", "c", "7.5", "300"), item("2", "Alpha", "c", "", "100"),
                           item("3", "gamma", "c", "9", "200"), item("4", "alpha", "c", "7.5", "100"),
                           item("5", "Delta", "d", "x", "")};
    struct Case {
        ContentOrder order;
        QStringList expected;
    };
    for (const Case& c : {Case{ContentOrder::number, {"beta", "Alpha", "gamma", "alpha", "Delta"}},
                          Case{ContentOrder::added, {"Delta", "Alpha", "alpha", "gamma", "beta"}},
                          Case{ContentOrder::rating, {"gamma", "beta", "alpha", "Alpha", "Delta"}},
                          Case{ContentOrder::aToZ, {"Alpha", "alpha", "beta", "Delta", "gamma"}},
                          Case{ContentOrder::zToA, {"gamma", "Delta", "beta", "Alpha", "alpha"}}}) {
        SCOPED_TRACE(int(c.order));
        EXPECT_EQ(titles(list, contentRows(list, {"all", "", c.order})), c.expected);
    }
}

TEST(ContentRows, RowsShowPositionsInTheSharedListAndStrayPositionsShowNothing)
{
    // A row set can outlive a change of its list (a worker's answer for an older list):
    // positions the list does not have give no record instead of another one or a crash.
    const ContentList list{item("a", "A", "c"), item("b", "B", "c"), item("c", "C", "c")};
    ContentListModel model;
    model.setRows(list, {2, 0, 3, -1, 0});
    EXPECT_EQ(model.count(), 5);
    EXPECT_EQ(model.source().constData(), list.constData()) << "the list is shared, not copied";
    struct Case {
        int row;
        const char* id;  // nullptr: no record
    };
    for (const Case& c : {Case{0, "c"}, Case{1, "a"}, Case{2, nullptr}, Case{3, nullptr}, Case{4, "a"},
                          Case{5, nullptr}, Case{-1, nullptr}}) {
        const ContentPtr got = model.at(c.row);
        EXPECT_EQ(got ? got->id : QString(), QString::fromUtf8(c.id)) << "row " << c.row;
        EXPECT_EQ(model.data(model.index(c.row), ContentListModel::IdRole).toString(), QString::fromUtf8(c.id))
            << "row " << c.row;
    }
    EXPECT_EQ(model.rowOf("a"), 1) << "the first row showing it";
    EXPECT_EQ(model.rowOf("b"), -1) << "in the list but not in the rows";
    EXPECT_EQ(model.rowOf("zz"), -1);
}

TEST(ContentOrders, PseudoCategoriesAndSearch)
{
    ContentList list{item("1", "Star Trek", "c"), item("2", "Star Wars", "d"), item("3", "Alien", "c")};
    list[0]->progress = 0.4;
    list[1]->liked = true;
    list[2]->watched = true;
    EXPECT_EQ(titles(list, contentRows(list, {"continue-watching", "", {}})), QStringList{"Star Trek"});
    EXPECT_EQ(titles(list, contentRows(list, {"favorites", "", {}})), QStringList{"Star Wars"});
    EXPECT_EQ(titles(list, contentRows(list, {"recent", "", {}})), QStringList{"Alien"});
    EXPECT_EQ(titles(list, contentRows(list, {"c", "", {}})), (QStringList{"Star Trek", "Alien"}));
    EXPECT_EQ(titles(list, contentRows(list, {"all", "STAR", {}})), (QStringList{"Star Trek", "Star Wars"}));
    const CategoryCounts counts = contentCounts(list);
    EXPECT_EQ(counts.value("all"), 3);
    EXPECT_EQ(counts.value("continue-watching"), 1);
    EXPECT_EQ(counts.value("c"), 2);
}

class BrowseTest : public TempStorage {
protected:
    void SetUp() override
    {
        TempStorage::SetUp();
        util = std::make_unique<UtilRepository>(&storage);
        content = std::make_unique<TestContentBloc>(nullptr, nullptr, &storage);
        dialogs = std::make_unique<DialogService>(util.get());
        navigator.setFactory([this](const QString& screen, const QVariantMap& args) -> ScreenViewModel* {
            pushes << screen + ":" + args.value("contentType").toString() + ":" + args.value("id").toString();
            return new ScreenViewModel(screen, "x");
        });
        navigator.push(new ScreenViewModel("home", "x"));
    }

    // continue-watching, all, favorites, Action (12 movies, one adult title), Adult XXX (2).
    void loadCatalogue()
    {
        ContentState s;
        s.status = ContentProcessStatus::LOADED;
        s.movieCategories = {CategoryModel::make("continue-watching", "Continue"), CategoryModel::make("all", "All"),
                             CategoryModel::make("favorites", "Favorites"), CategoryModel::make("10", "Action"),
                             CategoryModel::make("20", "Adult XXX")};
        for (int i = 0; i < 12; ++i) s.movies << item(QString::number(i), QString("Movie %1").arg(i), "10");
        s.movies[7]->title = "Adult Education";
        s.movies << item("90", "Night One", "20") << item("91", "Night Two", "20");
        content->set(s);
    }

    std::unique_ptr<ContentScreen> makeScreen(bool grid = false)
    {
        ContentScreenInputs inputs;
        inputs.isGridLayout = grid;
        inputs.onCategoryOpen = [this](bool open) { openCalls << open; };
        inputs.onBack = [this] { ++backCalls; };
        ContentScreenServices services;
        services.content = content.get();
        services.session = session;
        services.util = util.get();
        services.dialogs = dialogs.get();
        services.navigator = &navigator;
        return std::make_unique<ContentScreen>(std::move(inputs), std::move(services));
    }

    void enterPin()
    {
        auto* prompt = qobject_cast<PinCodeViewModel*>(dialogs->top()->contentModel);
        ASSERT_NE(prompt, nullptr);
        prompt->setText("4826");
        prompt->submit();
    }

    std::unique_ptr<UtilRepository> util;
    std::unique_ptr<TestContentBloc> content;
    std::unique_ptr<DialogService> dialogs;
    AppNavigator navigator;
    QStringList pushes;
    QList<bool> openCalls;
    int backCalls = 0;
};

TEST_F(BrowseTest, OpensOnAllWithNothingSelected)
{
    loadCatalogue();
    auto screen = makeScreen();
    EXPECT_EQ(screen->selectedCategoryId(), "all");
    EXPECT_EQ(screen->categoryIndex(), -1);
    EXPECT_EQ(screen->itemCount(), 14);
    EXPECT_EQ(screen->contentColumns(), 5);
    EXPECT_EQ(makeScreen(true)->contentColumns(), 6);
    session->saveString("locked-channels", "20");                             // one list for every kind
    content->set(content->state().copyWith(ContentProcessStatus::SEARCHED));  // a rebuild
    EXPECT_EQ(screen->categories()->count(), 4);
}

TEST_F(BrowseTest, ListKeys)
{
    loadCatalogue();
    auto screen = makeScreen();
    // Right with no category chosen takes the one shown; the next Right enters the tiles.
    screen->handleKeyboard(Qt::Key_Right);
    EXPECT_EQ(screen->categoryIndex(), 1);
    screen->handleKeyboard(Qt::Key_Down);  // "favorites"
    screen->handleKeyboard(Qt::Key_Down);  // "Action"
    EXPECT_EQ(screen->selectedCategoryId(), "10");
    screen->handleKeyboard(Qt::Key_Right);
    EXPECT_EQ(screen->contentIndex(), 0);
    EXPECT_FALSE(screen->isCategoryFocus());
    screen->handleKeyboard(Qt::Key_Down);  // a row of five further
    EXPECT_EQ(screen->contentIndex(), 5);
    screen->handleKeyboard(Qt::Key_Right);
    screen->handleKeyboard(Qt::Key_Right);
    EXPECT_EQ(screen->contentIndex(), 7 - 0);  // "Adult Education": no check on left/right
    EXPECT_EQ(dialogs->count(), 0);
    screen->handleKeyboard(Qt::Key_Up);  // 2
    EXPECT_EQ(screen->contentIndex(), 2);
    screen->handleKeyboard(Qt::Key_Down);  // onto "Adult Education" (7): the PIN first
    EXPECT_EQ(dialogs->count(), 1);
    EXPECT_EQ(screen->contentIndex(), 2);
    enterPin();
    EXPECT_EQ(screen->contentIndex(), 7);
    screen->handleKeyboard(Qt::Key_Down);  // 12 is past the end of 12 items
    EXPECT_EQ(screen->contentIndex(), 7);
    // Left from the first column goes back to the categories and keeps the tile.
    screen->selectContent(5);
    screen->handleKeyboard(Qt::Key_Left);
    EXPECT_TRUE(screen->isCategoryFocus());
    EXPECT_EQ(screen->contentIndex(), 5);
    EXPECT_EQ(screen->selectedCategoryId(), "10");
}

TEST_F(BrowseTest, GridKeysOpenAndCloseACategory)
{
    loadCatalogue();
    auto screen = makeScreen(true);
    screen->handleKeyboard(Qt::Key_Right);  // nothing chosen yet: the first tile
    EXPECT_EQ(screen->categoryIndex(), 0);
    screen->handleKeyboard(Qt::Key_Right);
    EXPECT_EQ(screen->categoryIndex(), 1);
    screen->handleKeyboard(Qt::Key_Down);  // three columns: tile 4, the adult one
    EXPECT_EQ(dialogs->count(), 1);
    enterPin();
    EXPECT_EQ(screen->categoryIndex(), 4);
    screen->handleKeyboard(Qt::Key_Left);
    EXPECT_EQ(screen->categoryIndex(), 3);
    screen->handleKeyboard(Qt::Key_Return);
    EXPECT_TRUE(screen->isCategoryOpen());
    EXPECT_FALSE(screen->isCategoryFocus());
    EXPECT_EQ(openCalls, QList<bool>{true});
    EXPECT_EQ(screen->itemCount(), 12);
    for (int i = 0; i < 5; ++i) screen->handleKeyboard(Qt::Key_Right);  // −1 counts as 0
    EXPECT_EQ(screen->contentIndex(), 5);                               // the end of the first row of six
    screen->handleKeyboard(Qt::Key_Right);
    EXPECT_EQ(screen->contentIndex(), 6);  // reading order onto the next row
    screen->handleKeyboard(Qt::Key_Escape);
    EXPECT_FALSE(screen->isCategoryOpen());
    EXPECT_EQ(backCalls, 0);
    screen->handleKeyboard(Qt::Key_Escape);
    screen->handleKeyboard(Qt::Key_Escape);
    EXPECT_EQ(backCalls, 1);  // twice quickly: out once
}

TEST_F(BrowseTest, GridFirstDownLandsOnTheFirstRow)
{
    loadCatalogue();
    auto screen = makeScreen(true);
    screen->handleKeyboard(Qt::Key_Down);
    EXPECT_EQ(screen->categoryIndex(), 0);  // not the fourth tile
    screen->handleKeyboard(Qt::Key_Down);
    EXPECT_EQ(screen->categoryIndex(), 3);  // then a row of three
}

TEST_F(BrowseTest, OrderSelectorByKeys)
{
    loadCatalogue();
    auto screen = makeScreen();
    screen->selectCategory(3, true);  // "Action", twelve movies, five columns
    screen->selectContent(2);
    struct Step {
        int key;
        bool focus;     // isOrderFocus after the key
        bool open;      // orderListOpen
        int highlight;  // orderHighlight while open
        int order;      // orderIndex
    };
    const Step steps[] = {
        {Qt::Key_Up, true, false, 0, 0},     // up from the first row: the selector
        {Qt::Key_Right, true, false, 0, 0},  // nothing beside it
        {Qt::Key_Return, true, true, 0, 0},  // opens the list on the chosen order
        {Qt::Key_Up, true, true, 0, 0},      // the first order: stays
        {Qt::Key_Down, true, true, 1, 0},    {Qt::Key_Down, true, true, 2, 0},
        {Qt::Key_Escape, true, false, 0, 0},  // closes without choosing
        {Qt::Key_Return, true, true, 0, 0},  {Qt::Key_Down, true, true, 1, 0},
        {Qt::Key_Down, true, true, 2, 0},    {Qt::Key_Down, true, true, 3, 0},
        {Qt::Key_Down, true, true, 4, 0},    {Qt::Key_Down, true, true, 4, 0},     // the last order
        {Qt::Key_Up, true, true, 3, 0},      {Qt::Key_Return, true, false, 3, 3},  // "Order by A-Z", the list closes
        {Qt::Key_Down, false, false, 3, 3},                                        // back to the tiles
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.key);
        EXPECT_TRUE(screen->handleKeyboard(step.key));
        EXPECT_EQ(screen->isOrderFocus(), step.focus);
        EXPECT_EQ(screen->orderListOpen(), step.open);
        if (step.open) {
            EXPECT_EQ(screen->orderHighlight(), step.highlight);
        }
        EXPECT_EQ(screen->orderIndex(), step.order);
    }
    EXPECT_FALSE(screen->isCategoryFocus());
    EXPECT_EQ(screen->contents()->at(screen->contentIndex())->title, "Movie 2");  // the tile kept
    EXPECT_EQ(backCalls, 0);
    // Left from the selector returns to the categories (list layout); a pointer click on
    // the face opens and closes the list.
    screen->handleKeyboard(Qt::Key_Up);
    screen->handleKeyboard(Qt::Key_Left);
    EXPECT_FALSE(screen->isOrderFocus());
    EXPECT_TRUE(screen->isCategoryFocus());
    screen->toggleOrderList();
    EXPECT_TRUE(screen->orderListOpen());
    screen->setOrder(1);
    EXPECT_FALSE(screen->orderListOpen());
    EXPECT_EQ(screen->orderIndex(), 1);
}

TEST_F(BrowseTest, EnterOpensTheDetailOnce)
{
    loadCatalogue();
    auto screen = makeScreen();
    screen->handleKeyboard(Qt::Key_Right);
    screen->handleKeyboard(Qt::Key_Right);
    screen->handleKeyboard(Qt::Key_Return);
    screen->handleKeyboard(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pushes.isEmpty(); }, 1000));
    QTest::qWait(30);
    EXPECT_EQ(pushes, QStringList{"detail:movie:0"});
    navigator.pop();
    EXPECT_TRUE(screen->canNavigate());
}

TEST_F(BrowseTest, OrderKeepsTheSelectedItem)
{
    loadCatalogue();
    auto screen = makeScreen();
    screen->selectCategory(3, true);
    screen->selectContent(1);  // "Movie 1"
    // The same rows rearranged: changed in place, so the view keeps its tiles.
    QSignalSpy resets(screen->contents(), &QAbstractItemModel::modelReset);
    QSignalSpy changes(screen->contents(), &QAbstractItemModel::dataChanged);
    screen->setOrder(int(ContentOrder::zToA));
    EXPECT_EQ(screen->contents()->at(screen->contentIndex())->title, "Movie 1");
    EXPECT_EQ(screen->contents()->at(0)->title, "Movie 9");
    EXPECT_EQ(resets.size(), 0);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0][1].toModelIndex().row(), screen->contents()->count() - 1);
    EXPECT_EQ(screen->contents()->data(screen->contents()->index(0), ContentListModel::TitleRole).toString(),
              "Movie 9");
    // Another category is a new row set: put in without a reset, so the view keeps its
    // tiles there too (the model's own test covers how).
    screen->selectCategory(4, true);
    EXPECT_EQ(resets.size(), 0);
    ASSERT_GT(screen->contents()->count(), 0);
    EXPECT_EQ(screen->contents()->data(screen->contents()->index(0), ContentListModel::TitleRole).toString(),
              screen->contents()->at(0)->title);
}

TEST_F(BrowseTest, AMarkKeepsTheShownRowsAndRedrawsTheMarks)
{
    loadCatalogue();
    auto screen = makeScreen();
    screen->setOrder(int(ContentOrder::zToA));
    QStringList before;
    for (int row = 0; row < screen->contents()->count(); ++row) before << screen->contents()->at(row)->id;
    QSignalSpy resets(screen->contents(), &QAbstractItemModel::modelReset);

    // As the bloc marks: the record replaced by a changed copy at its position.
    const auto mark = [&](const QString& id, bool liked) {
        ContentState s = content->state().copyWith(ContentProcessStatus::LIKED);
        for (ContentPtr& record : s.movies) {
            if (record->id != id) continue;
            auto copy = std::make_shared<ContentModel>(*record);
            copy->liked = liked;
            record = copy;
        }
        content->set(s);
    };
    mark("3", true);
    EXPECT_EQ(resets.size(), 0) << "the rows shown stay; no new choice, no reset";
    QStringList after;
    for (int row = 0; row < screen->contents()->count(); ++row) after << screen->contents()->at(row)->id;
    EXPECT_EQ(after, before);
    const int row = int(before.indexOf("3"));
    EXPECT_TRUE(screen->contents()->data(screen->contents()->index(row), ContentListModel::LikedRole).toBool());

    // "favorites" is chosen from the marks.
    screen->selectCategory(2, true);
    QTRY_COMPARE_WITH_TIMEOUT(screen->itemCount(), 1, 2000);
    mark("5", true);
    QTRY_COMPARE_WITH_TIMEOUT(screen->itemCount(), 2, 2000);
}

TEST_F(BrowseTest, FrameKeepsOneBodyForMoviesAndSeries)
{
    loadCatalogue();
    ContentsServices services;
    services.channels.content = content.get();
    services.channels.storage = &storage;
    services.channels.player.session = session;
    services.channels.navigator = &navigator;
    services.contents.content = content.get();
    services.contents.session = session;
    services.contents.navigator = &navigator;
    services.makeEngine = [] { return new FakeEngine; };
    ContentsScreen frame(ContentsType::movie, false, std::move(services));
    ContentScreen* body = frame.browse();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(frame.itemCount(), 14);
    body->setOrder(3);
    body->selectCategory(3, true);
    frame.pressSection(ContentsScreen::Series);
    EXPECT_EQ(frame.browse(), body);
    EXPECT_EQ(body->section(), "series");
    EXPECT_EQ(body->categoryIndex(), -1);
    EXPECT_EQ(body->orderIndex(), 3);
    frame.pressSection(ContentsScreen::Live);
    EXPECT_EQ(frame.browse(), nullptr);
    EXPECT_NE(frame.live(), nullptr);
}

}  // namespace
