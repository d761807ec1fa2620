// Start-up as a user meets it: the real program started as a child process with a
// configuration and a data folder of the test's own.
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/startup.h"
#include "box_store/box_store.h"
#include "core/globals.h"

namespace {

// exitCode stays -1 when the program did not end within 30 s and was killed; it is -2 when the
// program crashed.
struct ProgramRun {
    int exitCode = -1;
    QString stderrText;
};

// Returns the file's full path so it can be passed straight on as a configuration file.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& text)
{
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return f.fileName();
}

// Starts the program, lets it show its first screen, saves a screenshot and quits.
ProgramRun runProgram(const QString& envFile, const QString& dataDir, const QString& screenshot)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A null path removes the variable, so the program reads its bundled configuration. Any other
    // path is passed on, even one to a file that does not exist.
    if (envFile.isNull())
        env.remove("TAVLO_ENV_FILE");
    else
        env.insert("TAVLO_ENV_FILE", envFile);
    env.insert("TAVLO_DATA_DIR", dataDir);
    // The program saves a screenshot 800 ms after its first screen and then quits, so each run
    // ends by itself.
    env.insert("TAVLO_SCREENSHOT", screenshot);
    env.insert("TAVLO_SCREENSHOT_DELAY_MS", "800");
    env.insert("TAVLO_EXIT_AFTER_SCREENSHOT", "1");
    p.setProcessEnvironment(env);
    // TAVLO_TEST_BIN names the program under test.
    p.start(qEnvironmentVariable("TAVLO_TEST_BIN"), {});
    ProgramRun run;
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return run;
    }
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    run.stderrText = QString::fromLocal8Bit(p.readAllStandardError());
    return run;
}

}  // namespace

TEST(Configuration, AbsentKeysGetTheirStandIns)
{
    QTemporaryDir dir;
    // The second file has no API_URL, so apiBaseUrl falls back to "" rather than keeping the first
    // file's value.
    ASSERT_EQ(loadConfiguration(writeFile(dir, "a.env", "# only the backend\nAPI_URL=http://x/\n")), "");
    EXPECT_EQ(apiBaseUrl, "http://x/");
    EXPECT_EQ(tmdbApiKey, "null");
    EXPECT_EQ(appVersion, "null");
    ASSERT_EQ(loadConfiguration(writeFile(dir, "b.env", "TMDB_KEY=k\nAPP_VERSION=2.0\n")), "");
    EXPECT_EQ(apiBaseUrl, "") << "no backend: the offline path";
    EXPECT_EQ(tmdbApiKey, "k");
    EXPECT_EQ(appVersion, "2.0");
}

TEST(Startup, MissingOrEmptyConfigurationEndsStartUpBeforeTheWindow)
{
    QTemporaryDir dir;
    const QString shot = dir.filePath("shot.png");
    // Two cases: a path to a file that does not exist, and a file holding only blank lines.
    for (const QString& envFile : {dir.filePath("absent.env"), writeFile(dir, "empty.env", "\n  \n")}) {
        const ProgramRun run = runProgram(envFile, dir.filePath("data"), shot);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.stderrText.contains("Tavlo cannot start")) << run.stderrText.toStdString();
        EXPECT_TRUE(run.stderrText.contains("configuration")) << run.stderrText.toStdString();
        EXPECT_FALSE(QFile::exists(shot)) << "the window was never shown";
    }
}

TEST(Startup, ShowsTheSplashInAFixedWindowAndKeepsDataAcrossRuns)
{
    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    const QString envFile = writeFile(dir, "t.env", "APP_VERSION=9.9\n");
    const QString shot = dir.filePath("splash.png");

    ProgramRun first = runProgram(envFile, data, shot);
    ASSERT_EQ(first.exitCode, 0) << first.stderrText.toStdString();
    const QImage image(shot);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(1280, 720));
    // The first run creates the core box in the data folder.
    ASSERT_TRUE(QFile::exists(data + "/localData/tavlo-core-box.box"));

    // Something stored between runs is still there after the next start.
    {
        // The test writes into the box between runs and closes it, so the next run can open it.
        auto opened = boxstore::BoxStore::instance().open("tavlo-core-box", (data + "/localData").toStdString());
        ASSERT_TRUE(opened) << opened.error;
        opened.box->put("time-format", "24-hour");
        boxstore::BoxStore::instance().closeAll();
    }
    QFile::remove(shot);
    ProgramRun second = runProgram(envFile, data, shot);
    ASSERT_EQ(second.exitCode, 0) << second.stderrText.toStdString();
    EXPECT_TRUE(QFile::exists(shot));
    auto reopened = boxstore::BoxStore::instance().open("tavlo-core-box", (data + "/localData").toStdString());
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened.box->get("time-format"), "24-hour");

    // While this process holds the core box, a second copy of the program cannot start.
    ProgramRun locked = runProgram(envFile, data, shot);
    EXPECT_EQ(locked.exitCode, 1);
    EXPECT_TRUE(locked.stderrText.contains("tavlo-core-box")) << locked.stderrText.toStdString();
    boxstore::BoxStore::instance().closeAll();
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
