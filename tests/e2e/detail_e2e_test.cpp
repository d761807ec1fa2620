// The on-demand screens as a user meets them, against the local provider under Xvfb: a
// movie's detail with its cast row plays the movie; a series' detail opens its seasons and
// an episode plays; typing in the search box shows a title in its row and Enter opens its
// detail; a cast member's filmography looks a movie up through the search screen; and a
// provider or movie database that fails or hangs leaves the detail screen usable.
//
// Scenarios start on their screen through the test control's "push"; the browser's own
// way to a detail screen is walked in browse_e2e_tests.
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <gtest/gtest.h>

#include "e2e_fixture.h"

namespace {

class DetailE2E : public AppE2ETest {
protected:
    QJsonObject vm() { return app.state().value("vm").toObject(); }
    bool vmHolds(const std::function<bool(const QJsonObject&)>& test, int timeoutMs = 15000)
    {
        return app.waitFor([&](const QJsonObject& s) { return test(s.value("vm").toObject()); }, timeoutMs);
    }
    bool invoke(const QString& method, const QString& arg = {})
    {
        QJsonObject request{{"cmd", "invoke"}, {"method", method}};
        if (!arg.isNull()) request.insert("args", QJsonArray{arg});
        return app.send(request).value("ok").toBool();
    }
    bool startWithMedia()
    {
        AppHarness::Options options;
        options.simArgs = QStringList{QStringLiteral("--media"), QStringLiteral(TAVLO_MEDIA_DIR)};
        if (!app.start(options)) return false;
        return app.waitForScreen("home", 25000);
    }
    bool openDetail(const QString& typeAndId)
    {
        return app.push("detail", {{"contentType", typeAndId.section(':', 0, 0)}, {"id", typeAndId.section(':', 1)}}) &&
               app.waitForScreen("detail");
    }
    static int countOf(const QJsonObject& v, const char* model)
    {
        return v.value(model).toObject().value("count").toInt();
    }
    // Titles of a list action of the provider, in its order.
    QStringList providerTitles(const QString& action)
    {
        QStringList titles;
        const QJsonArray items =
            app.sim().getJson("/player_api.php?username=demo&password=demo&action=" + action).value("items").toArray();
        for (const QJsonValue& item : items) titles << item.toObject().value("name").toString();
        return titles;
    }
    bool stopPlayer()
    {
        if (!app.key("Escape")) return false;
        if (!app.waitFor(
                [](const QJsonObject& s) { return topDialog(s).value("title").toString() == "Stop Playback?"; }))
            return false;
        return app.click("yesButton");
    }
};

TEST_F(DetailE2E, MovieDetailWithCastPlaysTheMovie)
{
    ASSERT_TRUE(startWithMedia()) << app.error().toStdString();
    // The first movie (after the 40 channels) has a movie-database id and a cast.
    ASSERT_TRUE(openDetail("movie:41"));
    EXPECT_EQ(vm().value("contentType").toString(), "movie");
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return !v.value("isLoading").toBool(); }));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return countOf(v, "casts") > 0; }));
    const QJsonObject detail = vm();
    EXPECT_EQ(detail.value("detailsOutcome").toString(), "info");
    EXPECT_FALSE(detail.value("plot").toString().isEmpty());
    EXPECT_TRUE(detail.value("backdrop").toString().startsWith("http://127.0.0.1"));
    EXPECT_EQ(detail.value("watchText").toString(), "Watch Now");
    // Down walks into the cast row, Up leaves it.
    ASSERT_TRUE(app.key("Down"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) {
        return v.value("isCastFocus").toBool() && v.value("selectedCastIndex").toInt() == 0;
    }));
    ASSERT_TRUE(app.key("Right"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("selectedCastIndex").toInt() == 1; }));
    QTest::qWait(600);  // the portraits arrive
    shot("detail-movie-cast");
    ASSERT_TRUE(app.key("Up"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return !v.value("isCastFocus").toBool(); }));
    // The button row by keys: Right to the trailer (drawn focused), Right to the star.
    ASSERT_TRUE(vm().value("hasTrailer").toBool());
    ASSERT_TRUE(app.key("Right"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("buttonIndex").toInt() == 1; }));
    shot("detail-trailer-focused");
    ASSERT_TRUE(app.key("Right"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("buttonIndex").toInt() == 2; }));
    ASSERT_TRUE(app.key("Enter"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("liked").toBool(); }));
    ASSERT_TRUE(app.key("Left"));
    ASSERT_TRUE(app.key("Left"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("buttonIndex").toInt() == 0; }));

    ASSERT_TRUE(app.click("watchButton"));
    ASSERT_TRUE(app.waitForScreen("player"));
    ASSERT_TRUE(vmHolds(
        [](const QJsonObject& v) { return v.value("playing").toBool() && v.value("positionSeconds").toInt() >= 1; }));
    EXPECT_TRUE(vm().value("playUrl").toString().contains("/movie/demo/demo/41."));
    ASSERT_TRUE(stopPlayer());
    ASSERT_TRUE(app.waitForScreen("detail"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("canNavigate").toBool(); }));
    ASSERT_TRUE(app.key("Escape"));
    ASSERT_TRUE(app.waitForScreen("home"));
}

TEST_F(DetailE2E, SeriesDetailOpensASeasonAndAnEpisodePlays)
{
    ASSERT_TRUE(startWithMedia()) << app.error().toStdString();
    ASSERT_TRUE(openDetail("series:1"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return !v.value("isLoading").toBool(); }));
    EXPECT_EQ(vm().value("watchText").toString(), "Watch Season");
    EXPECT_FALSE(vm().value("plot").toString().isEmpty());
    QTest::qWait(500);
    shot("detail-series");

    ASSERT_TRUE(app.key("Enter"));
    ASSERT_TRUE(app.waitForScreen("season"));
    ASSERT_TRUE(
        vmHolds([](const QJsonObject& v) { return !v.value("loading").toBool() && countOf(v, "episodes") > 0; }));
    const int seasons = countOf(vm(), "seasons");
    ASSERT_GE(seasons, 1);
    EXPECT_EQ(vm().value("seasonIndex").toInt(), 0);
    if (seasons > 1) {
        // The next season, and back: its episodes follow the selection.
        ASSERT_TRUE(app.key("Down"));
        ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("seasonIndex").toInt() == 1; }));
        ASSERT_TRUE(app.key("Up"));
        ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("seasonIndex").toInt() == 0; }));
    }
    ASSERT_TRUE(app.key("Right"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("episodeIndex").toInt() == 0; }));
    QTest::qWait(500);
    shot("season");

    ASSERT_TRUE(app.key("Enter"));
    ASSERT_TRUE(app.waitForScreen("player"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("playing").toBool(); }));
    EXPECT_TRUE(vm().value("playUrl").toString().contains("/series/demo/demo/"));
    ASSERT_TRUE(stopPlayer());
    ASSERT_TRUE(app.waitForScreen("season"));
    EXPECT_EQ(vm().value("episodeIndex").toInt(), 0) << "the selection survives the player";
    ASSERT_TRUE(app.key("Escape"));
    ASSERT_TRUE(app.waitForScreen("detail"));
    ASSERT_TRUE(app.key("Escape"));
    ASSERT_TRUE(app.waitForScreen("home"));
}

TEST_F(DetailE2E, TypingShowsATitleInItsRowAndEnterOpensItsDetail)
{
    ASSERT_TRUE(startWithMedia()) << app.error().toStdString();
    const QStringList movies = providerTitles("get_vod_streams");
    ASSERT_FALSE(movies.isEmpty());
    ASSERT_TRUE(app.push("search"));
    ASSERT_TRUE(app.waitForScreen("search"));
    EXPECT_EQ(app.state().value("activeFocus").toString(), "searchField") << "the box takes typed text at once";

    // One letter fills all three rows.
    ASSERT_TRUE(app.type("e"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) {
        return v.value("channelCount").toInt() > 0 && v.value("movieCount").toInt() > 0 &&
               v.value("seriesCount").toInt() > 0;
    }));
    QTest::qWait(600);
    shot("search-three-rows");
    ASSERT_TRUE(app.key("Backspace"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) {
        return v.value("searchText").toString().isEmpty() && v.value("movieCount").toInt() == 0;
    }));

    // A title's first letters show it in the movie row.
    const QString wanted = movies.at(2);
    const QString typed = wanted.left(5);
    ASSERT_TRUE(app.type(typed));
    ASSERT_TRUE(vmHolds([&](const QJsonObject& v) {
        return v.value("searchText").toString() == typed && v.value("movieCount").toInt() > 0;
    }));
    EXPECT_EQ(app.state().value("vm").toObject().value("searchText").toString(), typed);
    // Down from the box reaches the results; then along the rows to the movie.
    ASSERT_TRUE(app.key("Down"));
    for (int i = 0; i < 4 && vm().value("selectedSection").toString() != "movie"; ++i) {
        ASSERT_TRUE(app.key("Down"));
        QTest::qWait(80);
    }
    ASSERT_EQ(vm().value("selectedSection").toString(), "movie");
    for (int i = 0; i < 50 && vm().value("selectedTitle").toString() != wanted; ++i) {
        ASSERT_TRUE(app.key("Right"));
        QTest::qWait(40);
    }
    ASSERT_EQ(vm().value("selectedTitle").toString(), wanted);
    // The keyboard has left the box for the results.
    ASSERT_TRUE(app.waitFor([](const QJsonObject& s) { return s.value("activeFocus").toString() == "searchKeys"; }));
    shot("search-movie-selected");
    ASSERT_TRUE(app.key("Enter"));
    ASSERT_TRUE(app.waitForScreen("detail"));
    EXPECT_EQ(vm().value("title").toString(), wanted);
    ASSERT_TRUE(app.key("Escape"));
    ASSERT_TRUE(app.waitForScreen("search"));
    EXPECT_EQ(vm().value("searchText").toString(), typed) << "the results wait for the return";
    ASSERT_TRUE(app.key("Escape"));
    ASSERT_TRUE(app.waitForScreen("home"));
}

TEST_F(DetailE2E, AChannelResultOpensTheLiveBrowserOnItAndBackKeepsTheResults)
{
    ASSERT_TRUE(startWithMedia()) << app.error().toStdString();
    QString wanted;
    for (const QString& title : providerTitles("get_live_streams"))
        if (!title.startsWith('=') && !title.contains("XXX")) {
            wanted = title;
            break;
        }
    ASSERT_FALSE(wanted.isEmpty());
    ASSERT_TRUE(app.push("search"));
    ASSERT_TRUE(app.waitForScreen("search"));
    ASSERT_TRUE(app.type(wanted));
    ASSERT_TRUE(vmHolds([&](const QJsonObject& v) {
        return v.value("searchText").toString() == wanted && v.value("channelCount").toInt() > 0;
    }));
    ASSERT_TRUE(app.key("Down"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("selectedSection").toString() == "channel"; }));
    for (int i = 0; i < 20 && vm().value("selectedTitle").toString() != wanted; ++i) ASSERT_TRUE(app.key("Right"));
    ASSERT_EQ(vm().value("selectedTitle").toString(), wanted);
    ASSERT_TRUE(app.key("Enter"));
    ASSERT_TRUE(app.waitForScreen("contents"));
    EXPECT_TRUE(vm().value("isFromSearch").toBool());
    ASSERT_TRUE(vmHolds([&](const QJsonObject& v) { return v.value("selectedChannelName").toString() == wanted; }));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("playing").toBool(); }));
    QTest::qWait(300);
    shot("search-channel-live");
    ASSERT_TRUE(app.key("Escape"));
    ASSERT_TRUE(app.waitForScreen("search"));
    ASSERT_TRUE(vmHolds([&](const QJsonObject& v) {
        return v.value("searchText").toString() == wanted && v.value("channelCount").toInt() > 0;
    }));
    // Typing while a result has the keyboard goes on in the box.
    ASSERT_TRUE(app.key("Down"));
    ASSERT_TRUE(app.waitFor([](const QJsonObject& s) { return s.value("activeFocus").toString() == "searchKeys"; }));
    ASSERT_TRUE(app.type("zq"));
    ASSERT_TRUE(vmHolds([&](const QJsonObject& v) { return v.value("searchText").toString() == wanted + "zq"; }));
    // The box has the keyboard again, and keeps it once the results' pending focus move
    // is due: its editing keys act inside the text.
    ASSERT_TRUE(app.waitFor([](const QJsonObject& s) { return s.value("activeFocus").toString() == "searchField"; }));
    ASSERT_TRUE(app.type("x"));
    ASSERT_TRUE(vmHolds([&](const QJsonObject& v) { return v.value("searchText").toString() == wanted + "zqx"; }));
    QTest::qWait(300);
    EXPECT_EQ(app.state().value("activeFocus").toString(), "searchField");
    ASSERT_TRUE(app.key("Left"));
    ASSERT_TRUE(app.key("Backspace"));
    ASSERT_TRUE(vmHolds([&](const QJsonObject& v) { return v.value("searchText").toString() == wanted + "zx"; }));
    EXPECT_EQ(app.state().value("activeFocus").toString(), "searchField");
    shot("search-typing-in-the-box");
}

TEST_F(DetailE2E, CastMemberFilmographyFindsAMovieThroughTheSearch)
{
    ASSERT_TRUE(startWithMedia()) << app.error().toStdString();
    ASSERT_TRUE(openDetail("movie:41"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return countOf(v, "casts") > 0; }));
    ASSERT_TRUE(app.click("cast0"));
    ASSERT_TRUE(app.waitForScreen("castMovies"));
    // The first movie is highlighted when the list arrives (or the one under the resting
    // pointer, which entered it).
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) {
        return !v.value("isLoading").toBool() && v.value("selectedMovieIndex").toInt() >= 0;
    }));
    ASSERT_GT(countOf(vm(), "movies"), 0);
    app.send(QJsonObject{{"cmd", "move"}, {"x", 1270}, {"y", 10}});
    while (vm().value("selectedMovieIndex").toInt() > 0) ASSERT_TRUE(app.key("Left"));
    ASSERT_TRUE(app.key("Right"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) {
        return v.value("selectedMovieIndex").toInt() == (countOf(v, "movies") > 1 ? 1 : 0);
    }));
    const QString title = vm().value("movieTitle").toString();
    ASSERT_FALSE(title.isEmpty());
    QTest::qWait(600);
    shot("filmography");

    ASSERT_TRUE(app.click("findMovieButton"));
    ASSERT_TRUE(app.waitForScreen("search"));
    ASSERT_TRUE(vmHolds([&](const QJsonObject& v) { return v.value("searchText").toString() == title; }));
    // The filmography comes from the movie database, the playlist holds the same films.
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("movieCount").toInt() > 0; }));
    QTest::qWait(500);
    shot("search-from-filmography");
    ASSERT_TRUE(app.key("Escape"));
    ASSERT_TRUE(app.waitForScreen("castMovies"));
    ASSERT_TRUE(app.key("Escape"));
    ASSERT_TRUE(app.waitForScreen("detail"));
}

TEST_F(DetailE2E, FailingDetailsAndAHangingCastLeaveTheScreenUsable)
{
    ASSERT_TRUE(startWithMedia()) << app.error().toStdString();
    // The movie database holds the credits request; the provider answers the details.
    app.sim().postJson("/_sim/fault",
                       QJsonObject{{"match", "/tmdb/3/movie/"}, {"mode", "hang"}, {"ms", 20000}, {"times", 1}});
    ASSERT_TRUE(openDetail("movie:41"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return !v.value("isLoading").toBool(); }, 8000));
    EXPECT_EQ(vm().value("detailsOutcome").toString(), "info");
    EXPECT_TRUE(vm().value("castLoading").toBool());
    EXPECT_EQ(countOf(vm(), "casts"), 0);
    ASSERT_TRUE(app.key("Escape"));
    ASSERT_TRUE(app.waitForScreen("home"));

    // The provider fails the details: a notice, the record's own texts, Watch still works.
    app.sim().postJson("/_sim/reset", QJsonObject{});
    app.sim().postJson(
        "/_sim/fault",
        QJsonObject{{"match", "action=get_vod_info"}, {"mode", "status"}, {"status", 500}, {"times", 1}});
    ASSERT_TRUE(openDetail("movie:42"));
    ASSERT_TRUE(app.waitFor([](const QJsonObject& s) {
        for (const QJsonValue& d : s.value("dialogs").toArray())
            if (d.toObject().value("description").toString() == "Failed to load the details") return true;
        return false;
    }));
    EXPECT_FALSE(vm().value("isLoading").toBool());
    EXPECT_EQ(vm().value("plot").toString(), "");
    shot("detail-failed");
    ASSERT_TRUE(app.key("Escape"));
    ASSERT_TRUE(app.waitForScreen("home"));

    // A details reply of the wrong shape for a series: the season screen shows it has
    // nothing rather than waiting.
    app.sim().postJson("/_sim/fault",
                       QJsonObject{{"match", "action=get_series_info"}, {"mode", "wrong-shape"}, {"times", 1}});
    ASSERT_TRUE(openDetail("series:2"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return !v.value("isLoading").toBool(); }));
    ASSERT_TRUE(app.key("Enter"));
    ASSERT_TRUE(app.waitForScreen("season"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return !v.value("loading").toBool(); }));
    EXPECT_EQ(countOf(vm(), "episodes"), 0);
    ASSERT_TRUE(app.key("Enter"));  // nothing to play
    QTest::qWait(200);
    EXPECT_EQ(app.state().value("screen").toString(), "season");
    ASSERT_TRUE(app.key("Escape"));
    ASSERT_TRUE(app.waitForScreen("detail"));
    ASSERT_TRUE(app.key("Escape"));
    ASSERT_TRUE(app.waitForScreen("home"));

    // Every picture answers 404: the placeholders stand in for backdrop, poster and
    // portraits.
    app.sim().postJson("/_sim/fault",
                       QJsonObject{{"match", "/img/"}, {"mode", "status"}, {"status", 404}, {"times", -1}});
    app.sim().postJson("/_sim/fault",
                       QJsonObject{{"match", "/tmdb-img/"}, {"mode", "status"}, {"status", 404}, {"times", -1}});
    ASSERT_TRUE(openDetail("movie:43"));
    ASSERT_TRUE(
        vmHolds([](const QJsonObject& v) { return !v.value("isLoading").toBool() && countOf(v, "casts") > 0; }));
    QTest::qWait(800);
    shot("detail-pictures-missing");
    ASSERT_TRUE(app.key("Down"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("isCastFocus").toBool(); }));
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
