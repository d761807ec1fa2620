// Leaving the program, against the local provider under Xvfb: quitting from the home
// screen, from a playing player and from a player whose stream is still opening against a
// server that does not answer ends the process with exit code 0, and every box file in
// the data folder is whole (box-inspect verify) and holds what was written just before.
// TAVLO_EXIT_AFTER_SCREENSHOT ends the program on the home screen too.
#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "e2e_fixture.h"

namespace {

class ExitE2E : public AppE2ETest {
protected:
    bool invoke(const QString& method, const QString& arg)
    {
        return app.send(QJsonObject{{"cmd", "invoke"}, {"method", method}, {"args", QJsonArray{arg}}})
            .value("ok")
            .toBool();
    }
    bool vmHolds(const std::function<bool(const QJsonObject&)>& test, int timeoutMs = 10000)
    {
        return app.waitFor([&](const QJsonObject& s) { return test(s.value("vm").toObject()); }, timeoutMs);
    }

    // Written through the core box just before quitting: it must be in the file after.
    void writeProbe(const QString& value)
    {
        ASSERT_TRUE(app.send({{"cmd", "setCoreData"}, {"key", "exit-probe"}, {"value", value}}).value("ok").toBool());
    }

    // The window's close button, then YES on the exit question.
    void quitThroughTheExitQuestion()
    {
        app.send({{"cmd", "close"}});
        ASSERT_TRUE(app.waitFor([](const QJsonObject& s) { return topDialog(s).value("kind").toString() == "yesNo"; }));
        ASSERT_TRUE(app.click("yesButton"));
    }

    static QString boxInspect(const QStringList& args, int* exitCode)
    {
        QProcess p;
        p.start(QStringLiteral(BOX_INSPECT_BIN), args);
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished();
            *exitCode = -1;
            return {};
        }
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    }

    // Every box file of the data folder verifies; the core box lists the probe's key.
    void expectBoxesIntactWithProbe()
    {
        QStringList boxes;
        QDirIterator it(app.dataDir(), {QStringLiteral("*.box")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) boxes << it.next();
        ASSERT_FALSE(boxes.isEmpty()) << "no box in " << app.dataDir().toStdString();
        bool sawCore = false;
        for (const QString& box : boxes) {
            SCOPED_TRACE(box.toStdString());
            int code = 0;
            const QString verify = boxInspect({QStringLiteral("verify"), box}, &code);
            EXPECT_EQ(code, 0) << verify.toStdString();
            // Nothing cut off by a recovery: the last session closed it cleanly.
            EXPECT_FALSE(QFileInfo::exists(box + QStringLiteral(".tail")));
            if (QFileInfo(box).fileName() == QStringLiteral("tavlo-core-box.box")) {
                sawCore = true;
                const QString list = boxInspect({QStringLiteral("list"), box}, &code);
                EXPECT_EQ(code, 0);
                EXPECT_TRUE(list.contains(QStringLiteral("exit-probe"))) << list.toStdString();
            }
        }
        EXPECT_TRUE(sawCore) << "boxes: " << boxes.join(' ').toStdString();
    }
};

TEST_F(ExitE2E, QuitFromTheHomeScreenEndsWithEveryBoxIntact)
{
    ASSERT_TRUE(app.start()) << app.error().toStdString();
    ASSERT_TRUE(app.waitForScreen("home", 25000));
    writeProbe(QStringLiteral("home"));
    quitThroughTheExitQuestion();
    int code = -1;
    ASSERT_TRUE(app.waitForExit(10000, &code));
    EXPECT_EQ(code, 0) << app.appStderr().toStdString();
    expectBoxesIntactWithProbe();
}

TEST_F(ExitE2E, QuitFromAPlayingPlayerEndsWithEveryBoxIntact)
{
    AppHarness::Options options;
    options.simArgs = {QStringLiteral("--media"), QStringLiteral(TAVLO_MEDIA_DIR)};
    ASSERT_TRUE(app.start(options)) << app.error().toStdString();
    ASSERT_TRUE(app.waitForScreen("home", 25000));
    // The simulator's first movie (after its 40 channels) plays its 12 s clip.
    ASSERT_TRUE(app.push("player", {{"contentType", "movie"}, {"id", QStringLiteral("41")}}));
    ASSERT_TRUE(app.waitForScreen("player"));
    ASSERT_TRUE(vmHolds(
        [](const QJsonObject& v) { return v.value("playing").toBool() && v.value("positionSeconds").toInt() >= 1; },
        15000));
    writeProbe(QStringLiteral("player"));
    quitThroughTheExitQuestion();
    int code = -1;
    ASSERT_TRUE(app.waitForExit(10000, &code));
    EXPECT_EQ(code, 0) << app.appStderr().toStdString();
    expectBoxesIntactWithProbe();
}

TEST_F(ExitE2E, QuitWhileAStreamIsStillOpeningAgainstAHangingServerEnds)
{
    AppHarness::Options options;
    options.simArgs = {QStringLiteral("--media"), QStringLiteral(TAVLO_MEDIA_DIR)};
    ASSERT_TRUE(app.start(options)) << app.error().toStdString();
    ASSERT_TRUE(app.waitForScreen("home", 25000));
    // The movie's stream request is held without an answer for a minute.
    app.sim().postJson("/_sim/fault",
                       QJsonObject{{"match", "/movie/"}, {"mode", "hang"}, {"ms", 60000}, {"times", -1}});
    ASSERT_TRUE(app.push("player", {{"contentType", "movie"}, {"id", QStringLiteral("41")}}));
    ASSERT_TRUE(app.waitForScreen("player"));
    QTest::qWait(1500);  // well inside the request
    writeProbe(QStringLiteral("opening"));
    quitThroughTheExitQuestion();
    int code = -1;
    // Long before the server would give up on the request.
    ASSERT_TRUE(app.waitForExit(15000, &code));
    EXPECT_EQ(code, 0) << app.appStderr().toStdString();
    expectBoxesIntactWithProbe();
}

TEST_F(ExitE2E, ExitAfterScreenshotEndsTheProgramOnTheHomeScreen)
{
    QTemporaryDir shots;
    const QString shot = shots.filePath(QStringLiteral("home.png"));
    AppHarness::Options options;
    // Late enough for the home screen to be up (it asks to confirm a close request).
    options.extraEnv = {QStringLiteral("TAVLO_SCREENSHOT=") + shot, QStringLiteral("TAVLO_SCREENSHOT_DELAY_MS=20000"),
                        QStringLiteral("TAVLO_EXIT_AFTER_SCREENSHOT=1")};
    ASSERT_TRUE(app.start(options)) << app.error().toStdString();
    ASSERT_TRUE(app.waitForScreen("home", 19000)) << "home before the screenshot";
    int code = -1;
    ASSERT_TRUE(app.waitForExit(30000, &code));
    EXPECT_EQ(code, 0) << app.appStderr().toStdString();
    EXPECT_TRUE(QFileInfo(shot).size() > 0);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
