// The movie and series browser as a user meets it, against the local provider under
// Xvfb: Movies from the home screen opens on "all" with poster tiles; a category is
// chosen and a tile selected by keyboard; the order list changes the order; the same
// browser in the grid layout shows category tiles, and a tile opens its category.
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <gtest/gtest.h>

#include "e2e_fixture.h"

namespace {

class BrowseE2E : public AppE2ETest {
protected:
    QJsonObject vm() { return app.state().value("vm").toObject(); }
    QJsonObject browse() { return vm().value("browse").toObject(); }
    bool browseHolds(const std::function<bool(const QJsonObject&)>& test, int timeoutMs = 15000)
    {
        return app.waitFor([&](const QJsonObject& s) { return test(s.value("vm").toObject().value("browse").toObject()); },
                           timeoutMs);
    }
    bool start(QStringList extra = {})
    {
        AppHarness::Options options;
        options.simArgs = QStringList{QStringLiteral("--media"), QStringLiteral(TAVLO_MEDIA_DIR)} + extra;
        return app.start(options) && app.waitForScreen("home", 25000);
    }
};

TEST_F(BrowseE2E, MoviesByCategoryAndOrder)
{
    ASSERT_TRUE(start()) << app.error().toStdString();
    ASSERT_TRUE(app.click("homeButton1"));  // Movies
    ASSERT_TRUE(app.waitForScreen("contents"));
    EXPECT_EQ(vm().value("section").toString(), "movies");
    ASSERT_TRUE(browseHolds([](const QJsonObject& b) { return b.value("selectedCategoryId").toString() == "all"; }));
    EXPECT_EQ(vm().value("itemCount").toInt(), 60);
    QTest::qWait(1500);  // posters arrive through the picture pipeline
    shot("browse-movies-list");

    // Right takes "all", Down moves to the next category, Right enters its tiles.
    ASSERT_TRUE(app.key("Right"));
    ASSERT_TRUE(app.key("Down"));
    ASSERT_TRUE(app.key("Down"));
    ASSERT_TRUE(browseHolds([](const QJsonObject& b) { return b.value("categoryIndex").toInt() == 3; }));
    const int inCategory = vm().value("itemCount").toInt();
    EXPECT_GT(inCategory, 0);
    EXPECT_LT(inCategory, 60);
    ASSERT_TRUE(app.key("Right"));
    ASSERT_TRUE(app.key("Right"));
    ASSERT_TRUE(browseHolds([](const QJsonObject& b) {
        return !b.value("isCategoryFocus").toBool() && b.value("contentIndex").toInt() == 1;
    }));

    // The order list (pointer only): A-Z.
    ASSERT_TRUE(app.click("orderButton"));
    QTest::qWait(300);
    shot("browse-order-list");
    ASSERT_TRUE(app.click("order3"));
    ASSERT_TRUE(browseHolds([](const QJsonObject& b) { return b.value("orderIndex").toInt() == 3; }));

    // Series keeps the order; the search text filters the tiles of the category shown.
    ASSERT_TRUE(app.click("appBarSeries"));
    ASSERT_TRUE(browseHolds([](const QJsonObject& b) { return b.value("section").toString() == "series"; }));
    EXPECT_EQ(browse().value("orderIndex").toInt(), 3);
    EXPECT_EQ(vm().value("itemCount").toInt(), 20);
}

TEST_F(BrowseE2E, GridLayoutOpensACategoryTile)
{
    ASSERT_TRUE(start()) << app.error().toStdString();
    // The layout preference lives in the core box; set it the way the settings screen does,
    // then open the browser.
    ASSERT_TRUE(app.send(QJsonObject{{"cmd", "setCoreData"}, {"key", "content-category-view-mode"}, {"value", "grid"}})
                    .value("ok").toBool());
    ASSERT_TRUE(app.click("homeButton1"));
    ASSERT_TRUE(app.waitForScreen("contents"));
    EXPECT_TRUE(vm().value("isGridLayout").toBool());
    QTest::qWait(500);
    shot("browse-movies-grid");
    ASSERT_TRUE(app.click("movieCategoryTile3"));
    ASSERT_TRUE(browseHolds([](const QJsonObject& b) { return b.value("isCategoryOpen").toBool(); }));
    QTest::qWait(1500);
    shot("browse-movies-grid-open");
    ASSERT_TRUE(app.key("Escape"));
    ASSERT_TRUE(browseHolds([](const QJsonObject& b) { return !b.value("isCategoryOpen").toBool(); }));
    ASSERT_TRUE(app.key("Escape"));
    ASSERT_TRUE(app.waitForScreen("home"));
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
