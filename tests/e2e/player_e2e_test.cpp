// The player as a user meets it, against the local provider under Xvfb: a local clip
// opened from the home screen's File button plays, Space pauses, Right seeks, Escape
// asks "Stop Playback?" and YES returns home; a catalogue movie stopped part-way asks on
// its next opening whether to resume, and jumps there.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "e2e_fixture.h"

namespace {

class PlayerE2E : public AppE2ETest {
protected:
    QJsonObject vm() { return app.state().value("vm").toObject(); }
    bool vmHolds(const std::function<bool(const QJsonObject&)>& test, int timeoutMs = 10000)
    {
        return app.waitFor([&](const QJsonObject& s) { return test(s.value("vm").toObject()); }, timeoutMs);
    }
    bool invoke(const QString& method, const QString& arg)
    {
        return app.send(QJsonObject{{"cmd", "invoke"}, {"method", method}, {"args", QJsonArray{arg}}})
            .value("ok")
            .toBool();
    }
};

TEST_F(PlayerE2E, FileFromHomePlaysPausesSeeksAndStopsAfterTheQuestion)
{
    // The clip alone in a folder of its own, as the user would pick it.
    QTemporaryDir folder;
    const QString clip = folder.filePath("clip.mp4");
    ASSERT_TRUE(QFile::copy(QStringLiteral(TAVLO_MEDIA_DIR "/clip.mp4"), clip));

    ASSERT_TRUE(app.start()) << app.error().toStdString();
    ASSERT_TRUE(app.waitForScreen("home", 25000));
    ASSERT_TRUE(app.click("homeButton7"));  // File
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("fileDialogOpen").toBool(); }));
    ASSERT_TRUE(invoke("fileChosen", QUrl::fromLocalFile(clip).toString()));  // the dialog's answer
    ASSERT_TRUE(app.waitForScreen("player"));
    ASSERT_TRUE(vmHolds(
        [](const QJsonObject& v) { return v.value("playing").toBool() && v.value("positionSeconds").toInt() >= 1; },
        15000));
    EXPECT_EQ(vm().value("playUrl").toString(), clip);

    app.move("playerVideo");
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("controlsShown").toBool(); }));
    shot("player-controls");

    ASSERT_TRUE(app.key("Space"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return !v.value("playing").toBool(); }));
    // The key took over from the resting pointer, which ends its hover; the controls it
    // showed stay their usual time.
    EXPECT_TRUE(vm().value("controlsShown").toBool());
    const int pausedAt = vm().value("positionSeconds").toInt();
    ASSERT_TRUE(app.key("Right"));  // 30 s ahead of a 12 s clip: the end
    ASSERT_TRUE(vmHolds([&](const QJsonObject& v) { return v.value("positionSeconds").toInt() > pausedAt; }));

    ASSERT_TRUE(app.key("Escape"));
    ASSERT_TRUE(
        app.waitFor([](const QJsonObject& s) { return topDialog(s).value("title").toString() == "Stop Playback?"; }));
    shot("player-stop-question");
    ASSERT_TRUE(app.click("yesButton"));
    ASSERT_TRUE(app.waitForScreen("home"));
}

TEST_F(PlayerE2E, MovieStoppedPartWayAsksToResumeAndJumpsThere)
{
    AppHarness::Options options;
    options.simArgs = {QStringLiteral("--media"), QStringLiteral(TAVLO_MEDIA_DIR)};
    ASSERT_TRUE(app.start(options)) << app.error().toStdString();
    ASSERT_TRUE(app.waitForScreen("home", 25000));
    // The simulator's first movie (after its 40 channels) plays its 12 s clip.
    const QString movieId = QStringLiteral("41");
    ASSERT_TRUE(app.push("player", {{"contentType", "movie"}, {"id", movieId}}));
    ASSERT_TRUE(app.waitForScreen("player"));
    EXPECT_DOUBLE_EQ(vm().value("progress").toDouble(), 0.0);
    // Stop at 5 s of 12 (0.42).
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("positionSeconds").toInt() >= 5; }, 15000));
    ASSERT_TRUE(app.key("Space"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return !v.value("playing").toBool(); }));
    const int stoppedAt = vm().value("positionSeconds").toInt();
    ASSERT_TRUE(app.key("Escape"));
    ASSERT_TRUE(
        app.waitFor([](const QJsonObject& s) { return topDialog(s).value("title").toString() == "Stop Playback?"; }));
    ASSERT_TRUE(app.click("yesButton"));
    ASSERT_TRUE(app.waitForScreen("home"));

    ASSERT_TRUE(app.push("player", {{"contentType", "movie"}, {"id", movieId}}));
    ASSERT_TRUE(app.waitForScreen("player"));
    const double progress = vm().value("progress").toDouble();
    EXPECT_NEAR(progress, stoppedAt / 12.0, 0.001);
    ASSERT_TRUE(
        app.waitFor([](const QJsonObject& s) { return topDialog(s).value("title").toString() == "Resume"; }, 15000));
    const QJsonObject question = topDialog(app.state());
    const int seconds = int(12 * progress);
    EXPECT_EQ(question.value("description").toString(),
              QStringLiteral("Resume playback from last position?\n00:%1").arg(seconds, 2, 10, QLatin1Char('0')));
    shot("player-resume-question");
    ASSERT_TRUE(app.click("yesButton"));
    ASSERT_TRUE(vmHolds([&](const QJsonObject& v) { return v.value("positionSeconds").toInt() >= seconds; }));
}

TEST_F(PlayerE2E, TrackPickerPictureInPictureAndNoSignal)
{
    QTemporaryDir folder;
    const QString clip = folder.filePath("clip.mp4");
    ASSERT_TRUE(QFile::copy(QStringLiteral(TAVLO_MEDIA_DIR "/clip.mp4"), clip));
    // A file that is no video at all: the player shows its no-signal picture.
    const QString broken = folder.filePath("broken.mp4");
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    }

    ASSERT_TRUE(app.start()) << app.error().toStdString();
    ASSERT_TRUE(app.waitForScreen("home", 25000));
    ASSERT_TRUE(app.click("homeButton7"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("fileDialogOpen").toBool(); }));
    ASSERT_TRUE(invoke("fileChosen", QUrl::fromLocalFile(clip).toString()));
    ASSERT_TRUE(app.waitForScreen("player"));
    ASSERT_TRUE(vmHolds(
        [](const QJsonObject& v) { return v.value("playing").toBool() && v.value("positionSeconds").toInt() >= 1; },
        15000));

    // The clip's two audio tracks are offered in a picker.
    app.move("playerVideo");
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("controlsShown").toBool(); }));
    ASSERT_TRUE(app.click("audioTrack"));
    ASSERT_TRUE(app.waitFor([](const QJsonObject& s) { return !s.value("dialogs").toArray().isEmpty(); }));
    shot("player-track-picker");
    ASSERT_TRUE(app.key("Escape"));
    ASSERT_TRUE(app.waitFor([](const QJsonObject& s) { return s.value("dialogs").toArray().isEmpty(); }));

    // Picture-in-picture shrinks the window; a click on the video brings it back.
    app.move("playerVideo");
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("controlsShown").toBool(); }));
    ASSERT_TRUE(app.click("pipButton"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("pictureMode").toBool(); }));
    ASSERT_TRUE(
        app.waitFor([](const QJsonObject& s) { return s.value("window").toObject().value("width").toInt() < 1280; }));
    QTest::qWait(500);
    shot("player-pip");
    ASSERT_TRUE(app.click("playerVideo"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return !v.value("pictureMode").toBool(); }));
    ASSERT_TRUE(
        app.waitFor([](const QJsonObject& s) { return s.value("window").toObject().value("width").toInt() == 1280; }));

    ASSERT_TRUE(app.key("Escape"));
    ASSERT_TRUE(
        app.waitFor([](const QJsonObject& s) { return topDialog(s).value("title").toString() == "Stop Playback?"; }));
    ASSERT_TRUE(app.click("yesButton"));
    ASSERT_TRUE(app.waitForScreen("home"));

    ASSERT_TRUE(app.click("homeButton7"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("fileDialogOpen").toBool(); }));
    ASSERT_TRUE(invoke("fileChosen", QUrl::fromLocalFile(broken).toString()));
    ASSERT_TRUE(app.waitForScreen("player"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("status").toString() == "error"; }, 15000));
    shot("player-no-signal");
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
