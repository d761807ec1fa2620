// What the program keeps, against the local provider under Xvfb. A movie's position
// survives the end of the program: played to about 40 % and the program quit through the
// exit question, or killed (SIGKILL) 20 s into playback, the next start on the same data
// folder shows the movie's resume bar under "continue-watching" and the player asks to
// resume from the saved position (after a kill at most 15 s before the kill); the clip is
// a 75 s one made for the test, so 40 % and 20 s lie well inside it. A reload with the
// provider's lists failing keeps the saved catalogue and says so; a playlist whose server
// does not answer says that in the sections; a data box that cannot be opened asks, by
// keys, to go on with an empty cache and keeps the damaged file aside.
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "e2e_fixture.h"

namespace {

constexpr int kClipSeconds = 75;
const QString kMovie = QStringLiteral("41");  // the simulator's first movie, after its 40 channels

class ResumeE2E : public AppE2ETest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(media.isValid());
        // The simulator serves clip.mp4 for every movie; the other files as the shared ones.
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", {"-hide_banner",
                                "-loglevel",
                                "error",
                                "-y",
                                "-f",
                                "lavfi",
                                "-i",
                                QStringLiteral("testsrc2=size=320x180:rate=10:duration=%1").arg(kClipSeconds),
                                "-f",
                                "lavfi",
                                "-i",
                                QStringLiteral("sine=frequency=440:duration=%1").arg(kClipSeconds),
                                "-c:v",
                                "libx264",
                                "-preset",
                                "ultrafast",
                                "-g",
                                "10",
                                "-pix_fmt",
                                "yuv420p",
                                "-c:a",
                                "aac",
                                "-b:a",
                                "32k",
                                "-movflags",
                                "+faststart",
                                media.filePath("clip.mp4")});
        if (!ffmpeg.waitForStarted(5000)) GTEST_SKIP() << "ffmpeg is needed to make the test clip";
        ASSERT_TRUE(ffmpeg.waitForFinished(60000));
        ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
        for (const char* name : {"clip.ts", "clip.srt"})
            QFile::link(QStringLiteral(TAVLO_MEDIA_DIR "/") + name, media.filePath(name));
        QFile::link(QStringLiteral(TAVLO_MEDIA_DIR "/hls"), media.filePath("hls"));
    }

    // The first run starts the provider; later runs reuse it and the data folder.
    bool run(bool first)
    {
        AppHarness::Options options;
        options.startSim = first;
        options.simArgs = {QStringLiteral("--media"), media.path()};
        options.machineId = QStringLiteral("e2e-resume");
        return app.start(options) && app.waitForScreen("home", 25000);
    }

    QJsonObject vm() { return app.state().value("vm").toObject(); }
    bool vmHolds(const std::function<bool(const QJsonObject&)>& test, int timeoutMs = 15000)
    {
        return app.waitFor([&](const QJsonObject& s) { return test(s.value("vm").toObject()); }, timeoutMs);
    }

    bool playMovie()
    {
        return app.push("player", {{"contentType", "movie"}, {"id", kMovie}}) && app.waitForScreen("player") &&
               vmHolds([](const QJsonObject& v) {
                   return v.value("playing").toBool() && v.value("positionSeconds").toInt() >= 1;
               });
    }

    // The window's close button, then YES on the exit question.
    void quitThroughTheExitQuestion()
    {
        app.send({{"cmd", "close"}});
        ASSERT_TRUE(app.waitFor([](const QJsonObject& s) { return topDialog(s).value("kind").toString() == "yesNo"; }));
        shot("resume-exit-question");
        ASSERT_TRUE(app.click("yesButton"));
        int code = -1;
        ASSERT_TRUE(app.waitForExit(15000, &code));
        EXPECT_EQ(code, 0) << app.appStderr().toStdString();
    }

    // After a new start: the movie is under "continue-watching" with its resume bar, and
    // its player asks to resume from the saved position. Answers that position in seconds.
    int resumeOffered()
    {
        [&] {
            ASSERT_TRUE(app.click("homeButton1"));  // Movies
            ASSERT_TRUE(app.waitForScreen("contents", 20000));
            auto browse = [&] { return vm().value("browse").toObject(); };
            ASSERT_TRUE(app.waitFor(
                [&](const QJsonObject&) { return browse().value("selectedCategoryId").toString() == "all"; }, 15000));
            // Left takes "all" into the category list; "continue-watching" is just above it.
            ASSERT_TRUE(app.key("Left"));
            ASSERT_TRUE(
                app.waitFor([&](const QJsonObject&) { return browse().value("categoryIndex").toInt() == 1; }, 5000))
                << QJsonDocument(browse()).toJson().toStdString();
            ASSERT_TRUE(app.key("Up"));
            ASSERT_TRUE(app.waitFor(
                [&](const QJsonObject&) {
                    return browse().value("selectedCategoryId").toString() == "continue-watching";
                },
                5000))
                << QJsonDocument(browse()).toJson().toStdString();
            EXPECT_EQ(vm().value("itemCount").toInt(), 1);
            ASSERT_TRUE(app.key("Right"));
            ASSERT_TRUE(app.waitFor(
                [&](const QJsonObject&) {
                    return browse().value("selectedContentId").toString() == kMovie &&
                           browse().value("selectedProgress").toDouble() > 0.05;
                },
                5000))
                << QJsonDocument(browse()).toJson().toStdString();
            QTest::qWait(800);
            shot("resume-tile-after-restart");
        }();
        if (HasFatalFailure()) return -1;
        const double fraction = vm().value("browse").toObject().value("selectedProgress").toDouble();

        if (!playMovie()) {
            ADD_FAILURE() << "the movie did not play again";
            return -1;
        }
        if (!app.waitFor([](const QJsonObject& s) { return topDialog(s).value("kind").toString() == "yesNo"; },
                         10000)) {
            ADD_FAILURE() << "no resume question";
            return -1;
        }
        shot("resume-question-after-restart");
        const QJsonObject question = topDialog(app.state());
        EXPECT_EQ(question.value("title").toString(), "Resume");
        // "Resume playback from last position?\nMM:SS"
        const QRegularExpressionMatch time =
            QRegularExpression(R"((\d\d):(\d\d)$)").match(question.value("description").toString());
        if (!time.hasMatch()) {
            ADD_FAILURE() << question.value("description").toString().toStdString();
            return -1;
        }
        const int seconds = time.captured(1).toInt() * 60 + time.captured(2).toInt();
        EXPECT_EQ(seconds, int(kClipSeconds * fraction)) << "the question offers the tile's position";
        return seconds;
    }

    QTemporaryDir media;
};

TEST_F(ResumeE2E, APositionAtFortyPercentSurvivesQuittingThroughTheExitQuestion)
{
    ASSERT_TRUE(run(true)) << app.error().toStdString();
    ASSERT_TRUE(playMovie());
    // 30 s ahead (the Right key), then on to about 40 %.
    ASSERT_TRUE(app.key("Right"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("positionSeconds").toInt() >= 30; }, 20000));
    const int atQuit = vm().value("positionSeconds").toInt();
    ASSERT_EQ(vm().value("durationSeconds").toInt(), kClipSeconds);
    quitThroughTheExitQuestion();
    if (HasFatalFailure()) return;

    ASSERT_TRUE(run(false)) << app.error().toStdString();
    const int offered = resumeOffered();
    // The exit saved the position it quit at (the history keeps two decimals: 0.75 s here).
    EXPECT_GE(offered, atQuit - 1);
    EXPECT_LE(offered, atQuit + 2);
    EXPECT_NEAR(double(offered) / kClipSeconds, 0.4, 0.06);
}

TEST_F(ResumeE2E, APositionSurvivesAKillTwentySecondsIntoPlaybackLosingAtMostFifteen)
{
    ASSERT_TRUE(run(true)) << app.error().toStdString();
    ASSERT_TRUE(playMovie());
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("positionSeconds").toInt() >= 20; }, 40000));
    const int atKill = vm().value("positionSeconds").toInt();
    app.kill();

    ASSERT_TRUE(run(false)) << app.error().toStdString() << app.appStderr().toStdString();
    const int offered = resumeOffered();
    EXPECT_GT(offered, 0);
    EXPECT_LE(offered, atKill + 1);
    EXPECT_GE(offered, atKill - 15 - 1) << "more than 15 s lost (the history keeps 0.75 s steps)";
}

class KeptE2E : public AppE2ETest {
protected:
    bool run(bool first)
    {
        AppHarness::Options options;
        options.startSim = first;
        options.machineId = QStringLiteral("e2e-kept");
        return app.start(options) && app.waitForScreen("home", 25000);
    }
    QJsonObject vm() { return app.state().value("vm").toObject(); }
    // The newest notice's text, "" when none is open.
    static QString notice(const QJsonObject& state)
    {
        QString text;
        for (const QJsonValue& d : state.value("dialogs").toArray())
            if (d.toObject().value("kind").toString() == "toast") text = d.toObject().value("description").toString();
        return text;
    }
};

TEST_F(KeptE2E, AReloadWithTheProviderFailingKeepsTheSavedCatalogueAndSaysSo)
{
    ASSERT_TRUE(run(true)) << app.error().toStdString();
    // Every list request of the provider fails from now on; the backend still answers.
    app.sim().postJson("/_sim/fault",
                       QJsonObject{{"match", "action=get_"}, {"mode", "status"}, {"status", 503}, {"times", -1}});
    ASSERT_TRUE(app.click("homeButton6"));  // Reload
    ASSERT_TRUE(app.waitFor(
        [](const QJsonObject& s) { return notice(s) == "Could not reach the provider; showing the saved catalogue"; },
        25000));
    shot("kept-reload-notice");
    ASSERT_TRUE(app.waitForScreen("home", 25000));
    ASSERT_TRUE(app.click("homeButton0"));  // Live
    ASSERT_TRUE(app.waitForScreen("contents", 20000));
    ASSERT_TRUE(app.waitFor(
        [](const QJsonObject& s) {
            const QJsonObject live = s.value("vm").toObject().value("live").toObject();
            return !live.value("loading").toBool() && !live.value("noContent").toBool() &&
                   s.value("vm").toObject().value("itemCount").toInt() > 0;
        },
        15000))
        << QJsonDocument(vm()).toJson().toStdString();
}

TEST_F(KeptE2E, APlaylistWhoseServerDoesNotAnswerSaysSoInTheSections)
{
    ASSERT_TRUE(run(true)) << app.error().toStdString();
    // The device's only playlist now points at a port where nothing listens.
    app.sim().postJson(
        "/_sim/device",
        QJsonObject{
            {"device_id", app.machineId()},
            {"playlists",
             QJsonArray{QJsonObject{{"name", "Gone"}, {"url", "http://127.0.0.1:9/get.php?username=a&password=b"}}}}});
    ASSERT_TRUE(app.click("homeButton6"));  // Reload: the backend's new list
    ASSERT_TRUE(app.waitForScreen("splash", 10000));
    ASSERT_TRUE(app.waitForScreen("home", 40000));
    ASSERT_TRUE(app.click("homeButton0"));  // Live
    ASSERT_TRUE(app.waitForScreen("contents", 20000));
    ASSERT_TRUE(app.waitFor(
        [](const QJsonObject& s) {
            return s.value("vm").toObject().value("live").toObject().value("noContent").toBool();
        },
        15000))
        << QJsonDocument(vm()).toJson().toStdString();
    EXPECT_EQ(vm().value("live").toObject().value("noContentText").toString(),
              "Could not reach the provider. Check the connection, or change the playlist.");
    QTest::qWait(500);
    shot("kept-unreachable-live");
    // Enter takes the view's way out.
    ASSERT_TRUE(app.key("Return"));
    EXPECT_TRUE(app.waitForScreen("playlist", 10000));
}

TEST_F(KeptE2E, ADataBoxThatCannotBeOpenedAsksToGoOnWithAnEmptyCache)
{
    ASSERT_TRUE(run(true)) << app.error().toStdString();
    app.send({{"cmd", "close"}});
    ASSERT_TRUE(app.waitFor([](const QJsonObject& s) { return topDialog(s).value("kind").toString() == "yesNo"; }));
    ASSERT_TRUE(app.click("yesButton"));
    ASSERT_TRUE(app.waitForExit(15000));

    // The selected playlist's box file becomes something no box can be read from.
    QDir folder(app.dataDir());
    QStringList boxes;
    QDirIterator it(app.dataDir(), {QStringLiteral("tavlo-*.box")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.endsWith("tavlo-core-box.box")) boxes << path;
    }
    ASSERT_FALSE(boxes.isEmpty());
    for (const QString& box : boxes) {
        ASSERT_TRUE(QFile::remove(box));
        ASSERT_TRUE(QDir().mkpath(box));
    }

    AppHarness::Options options;
    options.startSim = false;
    options.machineId = QStringLiteral("e2e-kept");
    ASSERT_TRUE(app.start(options)) << app.error().toStdString();
    ASSERT_TRUE(app.waitFor(
        [](const QJsonObject& s) {
            return topDialog(s).value("kind").toString() == "noConnection" &&
                   topDialog(s).value("description").toString().contains("cannot be opened");
        },
        25000))
        << QJsonDocument(app.state()).toJson().toStdString();
    EXPECT_EQ(app.state().value("screen").toString(), "splash");
    EXPECT_EQ(topDialog(app.state()).value("yesLabel").toString(), "CONTINUE");
    // Keys: Right to EXIT, Left back to CONTINUE, Enter presses it.
    ASSERT_TRUE(app.key("Right"));
    EXPECT_EQ(topDialog(app.state()).value("focusedIndex").toInt(), 1);
    ASSERT_TRUE(app.key("Left"));
    EXPECT_EQ(topDialog(app.state()).value("focusedIndex").toInt(), 0);
    shot("kept-damaged-box-dialog");
    ASSERT_TRUE(app.key("Return"));
    ASSERT_TRUE(app.waitForScreen("home", 30000));

    // The damaged one is kept aside, and a new box took its place.
    for (const QString& box : boxes) {
        EXPECT_TRUE(QFileInfo(box).isFile()) << box.toStdString();
        const QStringList aside = QFileInfo(box).dir().entryList({QFileInfo(box).fileName() + ".damaged-*"},
                                                                 QDir::AllEntries | QDir::NoDotAndDotDot);
        EXPECT_EQ(aside.size(), 1) << box.toStdString();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
