// The movie and series browser as a user meets it, against the local provider under
// Xvfb: Movies from the home screen opens on "all" with poster tiles; a category is
// chosen and a tile selected by keyboard; the order list changes the order; the same
// browser in the grid layout shows category tiles, and a tile opens its category; a movie
// tile leads through its detail screen to the player, and once stopped part way the tile
// shows its resume bar; a series tile leads through its seasons to a playing episode.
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
        return app.waitFor(
            [&](const QJsonObject& s) { return test(s.value("vm").toObject().value("browse").toObject()); }, timeoutMs);
    }
    bool start(QStringList extra = {})
    {
        AppHarness::Options options;
        options.simArgs = QStringList{QStringLiteral("--media"), QStringLiteral(TAVLO_MEDIA_DIR)} + extra;
        return app.start(options) && app.waitForScreen("home", 25000);
    }
    bool vmHolds(const std::function<bool(const QJsonObject&)>& test, int timeoutMs = 15000)
    {
        return app.waitFor([&](const QJsonObject& s) { return test(s.value("vm").toObject()); }, timeoutMs);
    }
    // Escape in the player, then YES on its stop question.
    bool stopPlayer()
    {
        if (!app.key("Escape")) return false;
        if (!app.waitFor(
                [](const QJsonObject& s) { return topDialog(s).value("title").toString() == "Stop Playback?"; }))
            return false;
        return app.click("yesButton");
    }
    // From the home screen into a section's tiles on "all", one of the first tiles selected
    // by keys (the simulator's adult items sit further on). Each Right waits for its
    // effect: whether the first one selects "all" or enters the tiles depends on where the
    // keys stand when the section has settled.
    bool openSectionOnATile(const QString& homeButton)
    {
        if (!app.click(homeButton) || !app.waitForScreen("contents", 20000)) return false;
        if (!browseHolds([](const QJsonObject& b) { return b.value("selectedCategoryId").toString() == "all"; }))
            return false;
        for (int i = 0; i < 3 && browse().value("isCategoryFocus").toBool(); ++i) {
            if (!app.key("Right")) return false;
            browseHolds([](const QJsonObject& b) { return !b.value("isCategoryFocus").toBool(); }, 1500);
        }
        return browseHolds([](const QJsonObject& b) {
            return !b.value("isCategoryFocus").toBool() && b.value("contentIndex").toInt() >= 0 &&
                   b.value("contentIndex").toInt() < 5 && !b.value("selectedContentId").toString().isEmpty();
        });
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
    QTest::qWait(300);
    shot("browse-order-a-z");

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
                    .value("ok")
                    .toBool());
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

TEST_F(BrowseE2E, MovieTileThroughDetailToThePlayerAndBackWithItsResumeBar)
{
    ASSERT_TRUE(start()) << app.error().toStdString();
    ASSERT_TRUE(openSectionOnATile("homeButton1"));  // Movies
    const QString movieId = browse().value("selectedContentId").toString();
    EXPECT_DOUBLE_EQ(browse().value("selectedProgress").toDouble(), 0.0);

    ASSERT_TRUE(app.key("Enter"));
    ASSERT_TRUE(app.waitForScreen("detail"));
    EXPECT_EQ(vm().value("contentId").toString(), movieId);
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("casts").toObject().value("count").toInt() > 0; }));
    ASSERT_TRUE(app.click("watchButton"));
    ASSERT_TRUE(app.waitForScreen("player"));
    // Every movie of the simulator plays its 12 s clip: stop it at about 4 s.
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("positionSeconds").toInt() >= 4; }));
    EXPECT_TRUE(vm().value("playUrl").toString().contains("/movie/demo/demo/" + movieId + "."));
    ASSERT_TRUE(stopPlayer());
    ASSERT_TRUE(app.waitForScreen("detail"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("canNavigate").toBool(); }));
    ASSERT_TRUE(app.key("Escape"));
    ASSERT_TRUE(app.waitForScreen("contents"));

    // The same tile is still selected and carries its resume bar.
    ASSERT_TRUE(browseHolds([&](const QJsonObject& b) {
        return b.value("selectedContentId").toString() == movieId && b.value("selectedProgress").toDouble() > 0.2;
    })) << QJsonDocument(browse()).toJson().toStdString();
    EXPECT_LT(browse().value("selectedProgress").toDouble(), 0.9);
    QTest::qWait(800);
    shot("browse-movie-resume-bar");
}

TEST_F(BrowseE2E, SeriesTileThroughItsSeasonsToAPlayingEpisode)
{
    ASSERT_TRUE(start()) << app.error().toStdString();
    ASSERT_TRUE(openSectionOnATile("homeButton3"));  // Series
    const QString seriesId = browse().value("selectedContentId").toString();
    ASSERT_TRUE(app.key("Enter"));
    ASSERT_TRUE(app.waitForScreen("detail"));
    EXPECT_EQ(vm().value("contentId").toString(), seriesId);
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return !v.value("isLoading").toBool(); }));
    EXPECT_EQ(vm().value("watchText").toString(), "Watch Season");
    ASSERT_TRUE(app.click("watchButton"));
    ASSERT_TRUE(app.waitForScreen("season"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) {
        return !v.value("loading").toBool() && v.value("episodes").toObject().value("count").toInt() > 0;
    }));
    ASSERT_TRUE(app.key("Right"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("episodeIndex").toInt() == 0; }));
    QTest::qWait(300);
    ASSERT_TRUE(app.key("Enter"));
    ASSERT_TRUE(app.waitForScreen("player"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("playing").toBool(); }));
    EXPECT_TRUE(vm().value("playUrl").toString().contains("/series/demo/demo/"));
    ASSERT_TRUE(stopPlayer());
    ASSERT_TRUE(app.waitForScreen("season"));
    ASSERT_TRUE(app.key("Escape"));
    ASSERT_TRUE(app.waitForScreen("detail"));
    ASSERT_TRUE(app.key("Escape"));
    ASSERT_TRUE(app.waitForScreen("contents"));
    EXPECT_EQ(browse().value("selectedContentId").toString(), seriesId);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
