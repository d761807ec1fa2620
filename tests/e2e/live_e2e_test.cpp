// Live TV as a user meets it, against the local provider under Xvfb: the browser frame
// opens on "all" with the first channel playing in the preview, Enter goes full screen,
// Down zaps to the next channel, Escape comes back; a channel with an archive opens the
// catch-up screen, a past programme plays its timeshift address, and back in the frame
// the preview plays again. The preview's buttons and the full-screen channel keys work
// without the pointer (Up/Down leave the volume alone); a channel the server does not
// have says so, with the reason, in the preview and in full screen; names in Chinese,
// Arabic, Cyrillic and Japanese show as text. A live stream the server cuts reconnects
// by itself, and an M3U playlist in the shape public lists have (CRLF, no tvg-name, no
// group-title) shows its channels by name and plays them. An M3U playlist shaped like public
// ones sends each stream's user agent and referrer, and plays a programme from its catch-up
// source.
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>
#include <QTest>
#include <gtest/gtest.h>

#include "e2e_fixture.h"

namespace {

class LiveE2E : public AppE2ETest {
protected:
    QJsonObject vm() { return app.state().value("vm").toObject(); }
    QJsonObject live() { return vm().value("live").toObject(); }
    bool vmHolds(const std::function<bool(const QJsonObject&)>& test, int timeoutMs = 15000)
    {
        return app.waitFor([&](const QJsonObject& s) { return test(s.value("vm").toObject()); }, timeoutMs);
    }
    bool liveHolds(const std::function<bool(const QJsonObject&)>& test, int timeoutMs = 15000)
    {
        return vmHolds([&](const QJsonObject& v) { return test(v.value("live").toObject()); }, timeoutMs);
    }
    QString playUrl() { return live().value("player").toObject().value("playUrl").toString(); }

    bool startWithMedia(QStringList extra = {})
    {
        AppHarness::Options options;
        options.simArgs = QStringList{QStringLiteral("--media"), QStringLiteral(TAVLO_MEDIA_DIR)} + extra;
        if (!app.start(options)) return false;
        return app.waitForScreen("home", 25000);
    }
    bool openLive()
    {
        if (!app.click("homeButton0")) return false;
        return app.waitForScreen("contents");
    }
};

TEST_F(LiveE2E, PreviewFullScreenZapCatchUpAndBack)
{
    ASSERT_TRUE(startWithMedia()) << app.error().toStdString();
    ASSERT_TRUE(openLive());
    EXPECT_EQ(vm().value("section").toString(), "live");
    // "all" with every channel; the first one plays in the preview.
    ASSERT_TRUE(liveHolds([](const QJsonObject& l) { return l.value("selectedCategoryId").toString() == "all"; }));
    EXPECT_EQ(vm().value("itemCount").toInt(), 40);
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("playing").toBool(); }));
    const QString first = vm().value("selectedChannelName").toString();
    EXPECT_FALSE(first.isEmpty());
    EXPECT_TRUE(playUrl().endsWith("/live/demo/demo/1.ts"));
    shot("live-preview");

    // Right puts the keyboard on the channels; Enter on the selected channel: full screen.
    ASSERT_TRUE(app.key("Right"));
    ASSERT_TRUE(liveHolds([](const QJsonObject& l) { return l.value("channelIndex").toInt() == 0; }));
    ASSERT_TRUE(app.key("Enter"));
    ASSERT_TRUE(liveHolds([](const QJsonObject& l) { return l.value("isFullScreenPlayer").toBool(); }));
    EXPECT_TRUE(vm().value("isAppBarHidden").toBool());
    app.move("channelVideo");
    shot("live-full-screen");
    ASSERT_TRUE(app.key("Down"));
    ASSERT_TRUE(liveHolds([](const QJsonObject& l) { return l.value("channelIndex").toInt() == 1; }));
    ASSERT_TRUE(vmHolds([&](const QJsonObject& v) { return v.value("selectedChannelName").toString() != first; }));
    ASSERT_TRUE(app.waitFor([&](const QJsonObject&) { return playUrl().endsWith("/live/demo/demo/2.ts"); }));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("playing").toBool(); }));
    ASSERT_TRUE(app.key("Escape"));
    ASSERT_TRUE(liveHolds([](const QJsonObject& l) { return !l.value("isFullScreenPlayer").toBool(); }));
    EXPECT_EQ(app.state().value("screen").toString(), "contents");

    // Up to the first channel with an archive, then Catch Up.
    ASSERT_TRUE(app.key("Up"));
    for (int i = 0; i < 6 && !live().value("selectedChannelArchive").toBool(); ++i) {
        ASSERT_TRUE(app.key("Down"));
        QTest::qWait(150);
    }
    ASSERT_TRUE(live().value("selectedChannelArchive").toBool());
    // A channel with an archive has a guide: the preview shows now and next.
    ASSERT_TRUE(
        liveHolds([](const QJsonObject& l) { return l.value("programs").toObject().value("count").toInt() >= 2; }));
    // Xvfb has no audio device: the engine says so and plays on without sound, which is
    // no failure of the channel (it used to show "cannot be played" over the picture).
    EXPECT_NE(live().value("player").toObject().value("controlBar").toObject().value("status").toString(), "error");
    shot("live-preview-guide");
    // Full screen on this channel: the control bar's channel information shows now and next.
    ASSERT_TRUE(app.key("Enter"));
    ASSERT_TRUE(liveHolds([](const QJsonObject& l) { return l.value("isFullScreenPlayer").toBool(); }));
    app.move("channelVideo");
    ASSERT_TRUE(app.waitFor([&](const QJsonObject&) {
        return !live()
                    .value("player")
                    .toObject()
                    .value("controlBar")
                    .toObject()
                    .value("nowProgram")
                    .toObject()
                    .isEmpty();
    }));
    shot("live-full-screen-guide");
    ASSERT_TRUE(app.key("Escape"));
    ASSERT_TRUE(liveHolds([](const QJsonObject& l) { return !l.value("isFullScreenPlayer").toBool(); }));
    ASSERT_TRUE(app.click("catchUpButton"));
    ASSERT_TRUE(app.waitForScreen("catchup"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("loaded").toBool(); }));
    const QJsonObject catchUp = vm();
    ASSERT_GE(catchUp.value("days").toArray().size(), 2);
    // Today is selected; the first day holds only past programmes with an archive.
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    EXPECT_EQ(catchUp.value("days").toArray().at(catchUp.value("dayIndex").toInt()).toString(), today);
    shot("live-catch-up");
    while (vm().value("dayIndex").toInt() > 0) ASSERT_TRUE(app.key("Up"));
    ASSERT_TRUE(app.key("Right"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("programIndex").toInt() == 0; }));
    ASSERT_TRUE(vm().value("selectedProgramArchive").toBool());
    ASSERT_TRUE(app.key("Enter"));
    ASSERT_TRUE(app.waitForScreen("catchupPlayer"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("playing").toBool(); }));
    EXPECT_TRUE(vm().value("playUrl").toString().contains("/streaming/timeshift.php?username=demo&password=demo"));
    ASSERT_TRUE(app.key("Escape"));
    ASSERT_TRUE(
        app.waitFor([](const QJsonObject& s) { return topDialog(s).value("title").toString() == "Stop Playback?"; }));
    ASSERT_TRUE(app.click("yesButton"));
    ASSERT_TRUE(app.waitForScreen("catchup"));
    ASSERT_TRUE(app.key("Escape"));
    ASSERT_TRUE(app.waitForScreen("contents"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("playing").toBool(); }));
}

TEST_F(LiveE2E, GridLayoutOpensACategoryAndFavouritesAChannel)
{
    ASSERT_TRUE(startWithMedia()) << app.error().toStdString();
    ASSERT_TRUE(app.send(QJsonObject{{"cmd", "setCoreData"}, {"key", "content-category-view-mode"}, {"value", "grid"}})
                    .value("ok")
                    .toBool());
    ASSERT_TRUE(openLive());
    EXPECT_TRUE(vm().value("hasBackButton").toBool());
    QTest::qWait(500);
    shot("live-grid");
    ASSERT_TRUE(app.click("categoryTile3"));
    ASSERT_TRUE(liveHolds([](const QJsonObject& l) { return l.value("isChannelCategoryOpen").toBool(); }));
    ASSERT_TRUE(vmHolds(
        [](const QJsonObject& v) { return v.value("itemCount").toInt() > 0 && v.value("itemCount").toInt() < 40; }));
    // The keyboard is on the channels: Enter selects the first, the favourite button marks it.
    ASSERT_TRUE(app.key("Enter"));
    ASSERT_TRUE(liveHolds([](const QJsonObject& l) { return l.value("channelIndex").toInt() == 0; }));
    ASSERT_TRUE(app.click("favoriteButton"));
    ASSERT_TRUE(liveHolds([](const QJsonObject& l) { return l.value("selectedChannelLiked").toBool(); }));
    QTest::qWait(500);
    shot("live-grid-open");
    // Back closes the category, a second Back leaves the section.
    ASSERT_TRUE(app.click("frameBack"));
    ASSERT_TRUE(liveHolds([](const QJsonObject& l) { return !l.value("isChannelCategoryOpen").toBool(); }));
    ASSERT_TRUE(app.click("frameBack"));
    ASSERT_TRUE(app.waitForScreen("home"));
}

TEST_F(LiveE2E, PreviewButtonsAndFullScreenChannelsByKeys)
{
    ASSERT_TRUE(startWithMedia()) << app.error().toStdString();
    ASSERT_TRUE(openLive());
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("playing").toBool(); }));
    // Right onto the channels, Right again onto "Catch Up", drawn focused.
    ASSERT_TRUE(app.key("Right"));
    ASSERT_TRUE(liveHolds([](const QJsonObject& l) { return l.value("channelIndex").toInt() == 0; }));
    ASSERT_TRUE(app.key("Right"));
    ASSERT_TRUE(liveHolds([](const QJsonObject& l) { return l.value("previewButton").toInt() == 0; }));
    QTest::qWait(300);
    shot("live-preview-catch-up-focused");
    // On to the favourite button; Enter adds the channel; Left twice returns to the list.
    ASSERT_TRUE(app.key("Right"));
    ASSERT_TRUE(liveHolds([](const QJsonObject& l) { return l.value("previewButton").toInt() == 1; }));
    ASSERT_TRUE(app.key("Enter"));
    ASSERT_TRUE(liveHolds([](const QJsonObject& l) { return l.value("selectedChannelLiked").toBool(); }));
    ASSERT_TRUE(app.key("Left"));
    ASSERT_TRUE(app.key("Left"));
    ASSERT_TRUE(liveHolds([](const QJsonObject& l) { return l.value("previewButton").toInt() == -1; }));
    EXPECT_FALSE(live().value("isFullScreenPlayer").toBool());

    // Full screen: Down and Up change the channel and leave the volume as it was.
    ASSERT_TRUE(app.key("Enter"));
    ASSERT_TRUE(liveHolds([](const QJsonObject& l) { return l.value("isFullScreenPlayer").toBool(); }));
    auto volume = [this] {
        return live().value("player").toObject().value("controlBar").toObject().value("volume").toDouble();
    };
    const double before = volume();
    ASSERT_TRUE(app.key("Down"));
    ASSERT_TRUE(liveHolds([](const QJsonObject& l) { return l.value("channelIndex").toInt() == 1; }));
    ASSERT_TRUE(app.waitFor([&](const QJsonObject&) { return playUrl().endsWith("/live/demo/demo/2.ts"); }));
    EXPECT_EQ(volume(), before);
    ASSERT_TRUE(app.key("Up"));
    ASSERT_TRUE(liveHolds([](const QJsonObject& l) { return l.value("channelIndex").toInt() == 0; }));
    QTest::qWait(300);
    EXPECT_EQ(volume(), before);
    EXPECT_TRUE(live().value("isFullScreenPlayer").toBool());
    ASSERT_TRUE(app.key("Escape"));
    ASSERT_TRUE(liveHolds([](const QJsonObject& l) { return !l.value("isFullScreenPlayer").toBool(); }));
}

TEST_F(LiveE2E, AChannelThatCannotPlaySaysWhyInThePreviewAndInFullScreen)
{
    ASSERT_TRUE(startWithMedia()) << app.error().toStdString();
    // The first channel answers 404 to every opening.
    app.sim().postJson(
        "/_sim/fault",
        QJsonObject{{"match", "/live/demo/demo/1.ts"}, {"mode", "status"}, {"status", 404}, {"times", -1}});
    ASSERT_TRUE(openLive());
    auto bar = [this] { return live().value("player").toObject().value("controlBar").toObject(); };
    ASSERT_TRUE(app.waitFor(
        [&](const QJsonObject&) {
            return bar().value("statusText").toString().startsWith("This channel cannot be played right now");
        },
        25000))
        << bar().value("statusText").toString().toStdString();
    EXPECT_EQ(bar().value("status").toString(), "error");
    EXPECT_TRUE(bar().value("statusText").toString().contains("not found"))
        << bar().value("statusText").toString().toStdString();
    QTest::qWait(1500);  // it lasts
    EXPECT_EQ(bar().value("status").toString(), "error");
    shot("live-failed-preview");
    ASSERT_TRUE(app.key("Right"));
    ASSERT_TRUE(liveHolds([](const QJsonObject& l) { return l.value("channelIndex").toInt() == 0; }));
    ASSERT_TRUE(app.key("Enter"));
    ASSERT_TRUE(liveHolds([](const QJsonObject& l) { return l.value("isFullScreenPlayer").toBool(); }));
    QTest::qWait(500);
    EXPECT_TRUE(bar().value("statusText").toString().startsWith("This channel cannot be played right now"));
    shot("live-failed-full-screen");
    // The next channel plays: the text goes with the failed one.
    ASSERT_TRUE(app.key("Down"));
    ASSERT_TRUE(app.waitFor([&](const QJsonObject&) { return bar().value("status").toString() == "playing"; }, 20000));
    EXPECT_EQ(bar().value("statusText").toString(), "");
}

TEST_F(LiveE2E, ChannelNamesInAnyScriptShowAsText)
{
    const QString names = QString::fromUtf8("中央电视台新闻|قناة الجزيرة|Первый канал|日本テレビ");
    ASSERT_TRUE(startWithMedia({QStringLiteral("--channel-names"), names})) << app.error().toStdString();
    ASSERT_TRUE(openLive());
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("itemCount").toInt() > 0; }));
    EXPECT_EQ(vm().value("selectedChannelName").toString(), names.section('|', 0, 0));
    ASSERT_TRUE(app.key("Right"));
    ASSERT_TRUE(app.key("Down"));  // the Arabic name in the preview's title
    ASSERT_TRUE(vmHolds(
        [&](const QJsonObject& v) { return v.value("selectedChannelName").toString() == names.section('|', 1, 1); }));
    QTest::qWait(800);
    shot("live-names-in-any-script");
}

TEST_F(LiveE2E, CutStreamReconnects)
{
    ASSERT_TRUE(startWithMedia()) << app.error().toStdString();
    // The first channel's stream is cut three seconds in, once; the next opening plays.
    app.sim().postJson(
        "/_sim/fault",
        QJsonObject{{"match", "/live/demo/demo/1.ts"}, {"mode", "cut-after"}, {"ms", 3000}, {"times", 1}});
    ASSERT_TRUE(openLive());
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("playing").toBool(); }));
    auto status = [this] {
        return live().value("player").toObject().value("controlBar").toObject().value("status").toString();
    };
    ASSERT_TRUE(app.waitFor([&](const QJsonObject&) { return status() == "reconnecting"; }, 20000));
    shot("live-reconnecting");
    ASSERT_TRUE(app.waitFor(
        [&](const QJsonObject&) {
            const QJsonObject player = live().value("player").toObject();
            return !player.value("reconnecting").toBool() && status() == "playing";
        },
        30000));
    const QJsonArray opens = app.sim().getJson("/_sim/log?match=/live/demo/demo/1.ts").value("items").toArray();
    EXPECT_GE(opens.size(), 2);
}

TEST_F(LiveE2E, CrlfPlaylistWithoutNamesOrGroupsShowsNamesAndPlays)
{
    AppHarness::Options options;
    options.simArgs = {QStringLiteral("--media"), QStringLiteral(TAVLO_MEDIA_DIR), QStringLiteral("--playlist"),
                       QStringLiteral("Public|{base}/m3u/demo/demo/plain.m3u")};
    ASSERT_TRUE(app.start(options)) << app.error().toStdString();
    ASSERT_TRUE(app.waitForScreen("home", 25000));
    ASSERT_TRUE(openLive());
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("itemCount").toInt() > 0; }, 20000));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("playing").toBool(); }));
    const QString name = vm().value("selectedChannelName").toString();
    EXPECT_FALSE(name.isEmpty());
    EXPECT_NE(name, "Unknown");
    EXPECT_FALSE(playUrl().endsWith("\r"));
    shot("live-public-m3u");
}

TEST_F(LiveE2E, M3uPlaylistShowsNowAndNextFromItsXmltvGuide)
{
    AppHarness::Options options;
    options.simArgs = {QStringLiteral("--media"), QStringLiteral(TAVLO_MEDIA_DIR), QStringLiteral("--playlist"),
                       QStringLiteral("Sim M3U|{base}/m3u/demo/demo/tv.m3u")};
    ASSERT_TRUE(app.start(options)) << app.error().toStdString();
    ASSERT_TRUE(app.waitForScreen("home", 25000));
    ASSERT_TRUE(openLive());
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("playing").toBool(); }, 20000));
    // Walk down to a channel the guide knows; the preview then shows now and next.
    ASSERT_TRUE(app.key("Right"));
    bool shown = false;
    for (int i = 0; i < 8 && !shown; ++i) {
        shown = liveHolds(
            [](const QJsonObject& l) { return l.value("programs").toObject().value("count").toInt() >= 2; }, 4000);
        if (!shown) {
            ASSERT_TRUE(app.key("Down"));
        }
    }
    ASSERT_TRUE(shown);
    const QJsonArray guideRequests = app.sim().getJson("/_sim/log?match=xmltv.php").value("items").toArray();
    EXPECT_GE(guideRequests.size(), 1);
    shot("live-m3u-guide");
}

TEST_F(LiveE2E, RealWorldM3uSendsItsHeadersAndPlaysItsArchive)
{
    AppHarness::Options options;
    options.simArgs = {QStringLiteral("--media"), QStringLiteral(TAVLO_MEDIA_DIR), QStringLiteral("--playlist"),
                       QStringLiteral("Real|{base}/m3u/demo/demo/real.m3u")};
    ASSERT_TRUE(app.start(options)) << app.error().toStdString();
    ASSERT_TRUE(app.waitForScreen("home", 25000));
    ASSERT_TRUE(openLive());
    const QString agent = QStringLiteral("SimBox/2.1 (Linux; Guarded, like Gecko)");
    const QString referer = app.sim().base() + "/portal/";
    // Every request of a guarded stream carried both headers, and the stream was served.
    auto servedWithHeaders = [&](const QString& address) {
        const QString path = QUrl(address).path();
        const QJsonArray items = app.sim().getJson("/_sim/log?match=" + path).value("items").toArray();
        if (items.isEmpty()) return false;
        for (const auto& item : items) {
            const QJsonObject o = item.toObject();
            if (o.value("user_agent").toString() != agent || o.value("referer").toString() != referer) return false;
            if (o.value("status").toInt() != 200 && o.value("status").toInt() != 0) return false;
        }
        return true;
    };

    // The first channel names its user agent and referrer in #EXTVLCOPT lines around #EXTINF.
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("playing").toBool(); }, 20000));
    EXPECT_EQ(vm().value("selectedChannelName").toString(), "Guarded Directive");
    const QString directive = playUrl();
    EXPECT_TRUE(directive.contains("/guarded/demo/demo/")) << directive.toStdString();
    EXPECT_TRUE(app.waitFor([&](const QJsonObject&) { return servedWithHeaders(directive); }))
        << QJsonDocument(app.sim().getJson("/_sim/log?match=/guarded/")).toJson().toStdString();
    shot("live-real-world-m3u");

    // The second in an address suffix, which is cut off the address the engine opens.
    ASSERT_TRUE(app.key("Right"));
    ASSERT_TRUE(liveHolds([](const QJsonObject& l) { return l.value("channelIndex").toInt() == 0; }));
    ASSERT_TRUE(app.key("Down"));
    ASSERT_TRUE(
        vmHolds([](const QJsonObject& v) { return v.value("selectedChannelName").toString() == "Guarded Suffix"; }));
    ASSERT_TRUE(app.waitFor([&](const QJsonObject&) { return playUrl() != directive && !playUrl().isEmpty(); }));
    const QString suffix = playUrl();
    EXPECT_FALSE(suffix.contains('|')) << suffix.toStdString();
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("playing").toBool(); }));
    EXPECT_TRUE(app.waitFor([&](const QJsonObject&) { return servedWithHeaders(suffix); })) << suffix.toStdString();

    // The third has catchup="default": its archive plays from its catchup-source address.
    ASSERT_TRUE(app.key("Down"));
    ASSERT_TRUE(
        vmHolds([](const QJsonObject& v) { return v.value("selectedChannelName").toString() == "Archive default"; }));
    ASSERT_TRUE(live().value("selectedChannelArchive").toBool());
    ASSERT_TRUE(liveHolds(
        [](const QJsonObject& l) { return l.value("programs").toObject().value("count").toInt() >= 2; }, 20000));
    ASSERT_TRUE(app.click("catchUpButton"));
    ASSERT_TRUE(app.waitForScreen("catchup"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("loaded").toBool(); }));
    ASSERT_GE(vm().value("days").toArray().size(), 2);
    shot("live-real-world-catch-up");
    // Today's first programme has begun (the schedule has no gaps), so it is in the archive.
    ASSERT_TRUE(app.key("Right"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("programIndex").toInt() == 0; }));
    ASSERT_TRUE(vm().value("selectedProgramArchive").toBool());
    ASSERT_TRUE(app.key("Enter"));
    ASSERT_TRUE(app.waitForScreen("catchupPlayer"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("playing").toBool(); }));
    const QString archive = vm().value("playUrl").toString();
    const QRegularExpression form(QStringLiteral("/archive/demo/demo/[0-9]+/([0-9]+)-([0-9]+)\\.ts\\?lutc=([0-9]+)$"));
    const QRegularExpressionMatch m = form.match(archive);
    ASSERT_TRUE(m.hasMatch()) << archive.toStdString();
    EXPECT_LE(m.captured(1).toLongLong(), QDateTime::currentSecsSinceEpoch());
    EXPECT_GT(m.captured(2).toLongLong(), 0);
    QJsonArray served;
    app.waitFor([&](const QJsonObject&) {
        served = app.sim().getJson("/_sim/log?match=/archive/demo/demo/").value("items").toArray();
        return !served.isEmpty() && served.last().toObject().value("status").toInt() != 0;
    });
    ASSERT_FALSE(served.isEmpty())
        << QJsonDocument(app.sim().getJson("/_sim/log?match=/archive/")).toJson().toStdString();
    const int status = served.last().toObject().value("status").toInt();
    EXPECT_TRUE(status == 200 || status == 206)
        << QJsonDocument(app.sim().getJson("/_sim/log?match=/archive/")).toJson().toStdString();
    shot("live-real-world-archive");
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
