// The TV guide as a user meets it, against the local provider under Xvfb: from Live TV the
// guide opens with the category's channels and the provider's full XMLTV guide, the keys
// move by channel and programme and back to now, Enter on the programme on air plays the
// channel full screen, and a past programme of a channel with an archive plays its
// catch-up address. Channels the guide does not know are still listed, the view says so,
// and they play.
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <gtest/gtest.h>

#include "e2e_fixture.h"

namespace {

class GuideE2E : public AppE2ETest {
protected:
    QJsonObject vm() { return app.state().value("vm").toObject(); }
    bool vmHolds(const std::function<bool(const QJsonObject&)>& test, int timeoutMs = 15000)
    {
        return app.waitFor([&](const QJsonObject& s) { return test(s.value("vm").toObject()); }, timeoutMs);
    }
    bool start(QStringList extra = {})
    {
        AppHarness::Options options;
        options.simArgs = QStringList{QStringLiteral("--media"), QStringLiteral(TAVLO_MEDIA_DIR)} + extra;
        if (!app.start(options)) return false;
        return app.waitForScreen("home", 25000);
    }
    // Live TV, then the guide by its key once the first channel plays.
    bool openGuide()
    {
        if (!app.click("homeButton0") || !app.waitForScreen("contents")) return false;
        if (!vmHolds([](const QJsonObject& v) { return v.value("playing").toBool(); }, 20000)) return false;
        if (!app.key("G")) return false;
        return app.waitForScreen("guide");
    }
    // Sends a key and waits until the view-model shows its effect.
    bool keyUntil(const QString& key, const std::function<bool(const QJsonObject&)>& test)
    {
        return app.key(key) && vmHolds(test, 5000);
    }
    QJsonArray simLog(const QString& match)
    {
        return app.sim().getJson("/_sim/log?match=" + match).value("items").toArray();
    }
};

TEST_F(GuideE2E, MovesByChannelAndProgrammeBackToNowAndPlays)
{
    ASSERT_TRUE(start()) << app.error().toStdString();
    ASSERT_TRUE(openGuide());
    // The channels of "all", the first one focused, on its programme on air.
    ASSERT_TRUE(vmHolds(
        [](const QJsonObject& v) {
            return v.value("rowCount").toInt() == 40 && v.value("focusedProgramState").toString() == "now";
        },
        20000));
    EXPECT_EQ(vm().value("focusRow").toInt(), 0);
    EXPECT_FALSE(vm().value("focusedChannelName").toString().isEmpty());
    EXPECT_GT(vm().value("blocks").toObject().value("count").toInt(), 8);
    // The full guide came from the provider's XMLTV address.
    EXPECT_GE(simLog("xmltv.php").size(), 1);
    const double firstHour = vm().value("firstVisibleHour").toDouble();
    EXPECT_LE(firstHour, double(QDateTime::currentSecsSinceEpoch()));
    QTest::qWait(1500);  // the preview starts
    shot("guide-demo");

    ASSERT_TRUE(keyUntil("Down", [](const QJsonObject& v) { return v.value("focusRow").toInt() == 1; }));
    ASSERT_TRUE(keyUntil("Down", [](const QJsonObject& v) { return v.value("focusRow").toInt() == 2; }));
    const QJsonObject onAir = vm();
    ASSERT_EQ(onAir.value("focusedProgramState").toString(), "now")
        << onAir.value("focusedChannelName").toString().toStdString();
    const double stop = onAir.value("focusedProgramStop").toDouble();
    // Right: the next programme, which starts where this one stops.
    ASSERT_TRUE(
        keyUntil("Right", [&](const QJsonObject& v) { return v.value("focusedProgramStart").toDouble() == stop; }));
    EXPECT_EQ(vm().value("focusedProgramState").toString(), "future");
    // (Its title may well be the same: guides often run one programme twice in a row.)
    EXPECT_FALSE(vm().value("focusedProgramTitle").toString().isEmpty());
    // Back to now.
    ASSERT_TRUE(keyUntil("Home", [&](const QJsonObject& v) {
        return v.value("focusedProgramState").toString() == "now" &&
               v.value("focusedProgramStart").toDouble() == onAir.value("focusedProgramStart").toDouble();
    }));
    // Enter on the programme on air: the channel plays full screen.
    const QString channelName = vm().value("focusedChannelName").toString();
    ASSERT_TRUE(keyUntil("Enter", [](const QJsonObject& v) { return v.value("isFullScreen").toBool(); }));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) {
        return v.value("player").toObject().value("playUrl").toString().contains("/live/demo/demo/");
    }));
    const QString playUrl = vm().value("player").toObject().value("playUrl").toString();
    const QString path = playUrl.mid(playUrl.indexOf("/live/"));
    ASSERT_TRUE(app.waitFor([&](const QJsonObject&) { return !simLog(path).isEmpty(); }));
    EXPECT_EQ(vm().value("focusedChannelName").toString(), channelName);
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) {
        return v.value("player").toObject().value("controlBar").toObject().value("status").toString() == "playing";
    }));
    shot("guide-full-screen");
    // Escape comes back to the guide, a second one leaves it for the live section.
    ASSERT_TRUE(keyUntil("Escape", [](const QJsonObject& v) { return !v.value("isFullScreen").toBool(); }));
    ASSERT_TRUE(app.key("Escape"));
    ASSERT_TRUE(app.waitForScreen("contents"));
    // Opened again, it is where it was left.
    ASSERT_TRUE(app.key("G"));
    ASSERT_TRUE(app.waitForScreen("guide"));
    ASSERT_TRUE(vmHolds([&](const QJsonObject& v) { return v.value("focusedChannelName").toString() == channelName; }));
}

TEST_F(GuideE2E, PastProgrammeOfAnArchiveChannelPlaysItsCatchUp)
{
    ASSERT_TRUE(start()) << app.error().toStdString();
    ASSERT_TRUE(openGuide());
    ASSERT_TRUE(
        vmHolds([](const QJsonObject& v) { return v.value("focusedProgramState").toString() == "now"; }, 20000));
    // Down to a channel with an archive and a guide.
    for (int i = 0; i < 12; ++i) {
        const QJsonObject v = vm();
        if (v.value("focusedChannelArchive").toBool() && v.value("focusedProgramState").toString() == "now") break;
        const int row = v.value("focusRow").toInt();
        ASSERT_TRUE(keyUntil("Down", [&](const QJsonObject& w) { return w.value("focusRow").toInt() == row + 1; }));
    }
    ASSERT_TRUE(vm().value("focusedChannelArchive").toBool());
    const double start = vm().value("focusedProgramStart").toDouble();
    ASSERT_TRUE(
        keyUntil("Left", [&](const QJsonObject& v) { return v.value("focusedProgramStop").toDouble() <= start; }));
    ASSERT_EQ(vm().value("focusedProgramState").toString(), "past");
    shot("guide-past");
    ASSERT_TRUE(app.key("Enter"));
    ASSERT_TRUE(app.waitForScreen("catchupPlayer"));
    ASSERT_TRUE(vmHolds(
        [](const QJsonObject& v) { return v.value("playUrl").toString().contains("/streaming/timeshift.php"); }));
    // The provider was asked for that programme's archive.
    ASSERT_TRUE(app.waitFor([&](const QJsonObject&) { return !simLog("timeshift").isEmpty(); }));
    ASSERT_TRUE(app.key("Escape"));
    ASSERT_TRUE(
        app.waitFor([](const QJsonObject& s) { return topDialog(s).value("title").toString() == "Stop Playback?"; }));
    ASSERT_TRUE(app.click("yesButton"));
    ASSERT_TRUE(app.waitForScreen("guide"));
}

TEST_F(GuideE2E, ChannelsTheGuideDoesNotKnowSaySoAndStillPlay)
{
    // The playlist names a guide, which lists none of its channels.
    ASSERT_TRUE(start({QStringLiteral("--playlist"), QStringLiteral("Public|{base}/m3u/demo/demo/plain.m3u"),
                       QStringLiteral("--guide-channels"), QStringLiteral("0")}))
        << app.error().toStdString();
    ASSERT_TRUE(openGuide());
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) {
        return v.value("rowCount").toInt() > 0 && !v.value("guideMessage").toString().isEmpty();
    }));
    EXPECT_EQ(vm().value("blocks").toObject().value("count").toInt(), 0);
    EXPECT_EQ(vm().value("focusedProgramTitle").toString(), "");
    QTest::qWait(800);
    shot("guide-no-guide");
    ASSERT_TRUE(keyUntil("Down", [](const QJsonObject& v) { return v.value("focusRow").toInt() == 1; }));
    ASSERT_TRUE(keyUntil("Enter", [](const QJsonObject& v) { return v.value("isFullScreen").toBool(); }));
    ASSERT_TRUE(vmHolds(
        [](const QJsonObject& v) { return !v.value("player").toObject().value("playUrl").toString().isEmpty(); }));
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
