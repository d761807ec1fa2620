/*
 * Table-driven checks of the engine's decision functions: which stream addresses and local paths
 * are let through, which OpenGL renderer names count as drawing on the CPU, how the scene graph
 * chooser uses its kept answer file and its child probe, which libmpv log lines are reported as
 * errors or kept as network reasons, and how stream headers become per-file options. Each row
 * pairs an input with its expected outcome, and the row's own text goes into the failure message,
 * so a failing row names itself. The chooser test writes a shell script as its probe program and
 * so needs /bin/sh.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <mpv/client.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/engine_checks.h"
#include "engine/engine_tables.h"
#include "engine/scene_graph_choice.h"

namespace {

struct AddressCase {
    const char* address;
    bool accepted;
};

TEST(StreamAddress, OnlyHttpAndHttpsWithAHostAreAccepted)
{
    const AddressCase cases[] = {
        {"http://127.0.0.1:8080/live/u/p/1.ts", true},
        {"https://provider.example/movie/u/p/55.mkv", true},
        {"HTTP://provider.example/x.m3u8", true},
        {"http://provider.example/timeshift.php?username=a&password=b%26c&stream=1", true},
        {"file:///etc/passwd", false},
        {"ftp://provider.example/x.ts", false},
        {"/etc/passwd", false},
        {"rtmp://provider.example/live", false},
        {"lavf://http://provider.example/x", false},
        {"ytdl://provider.example/x", false},
        {"av://lavfi:testsrc", false},
        {"memory://abc", false},
        {"http://", false},
        {"http:///etc/passwd", false},
        {" http://provider.example/x.ts", false},
        {"http://provider.example/x.ts\nfile:///etc/passwd", false},
        {"", false},
    };
    for (const auto& c : cases) {
        const engine::AddressCheck check = engine::checkStreamAddress(QString::fromUtf8(c.address));
        EXPECT_EQ(check.ok(), c.accepted) << c.address;
        // An accepted address comes back exactly as given, not normalised (the %26 in the query
        // stays), while every refusal carries a non-empty error text.
        if (check.ok())
            EXPECT_EQ(check.address, QString::fromUtf8(c.address));
        else
            EXPECT_FALSE(check.error.isEmpty()) << c.address;
    }
}

TEST(SceneGraph, OnlyDriversThatDrawOnTheCpuCountAsSoftware)
{
    // Names with a CPU driver's marker count as software and graphics-card names do not, including
    // the last card row whose version list also mentions LLVM, so matching cannot rest on that
    // word alone; an empty name is not software.
    const struct {
        const char* renderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"GDI Generic", true},
        {"Microsoft Basic Render Driver", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"NVIDIA GeForce GTX 1050/PCIe/SSE2", false},
        {"AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(engine::isSoftwareRasterizer(c.renderer), c.software) << c.renderer;
}

// The scene graph from the kept answer or a child's: a kept "software" is taken with no
// child at start-up, and asking again later keeps what the driver says now; with nothing
// (or nothing sensible) kept the child is asked at start-up and its answer kept, and is
// not asked again. The child here is a script that notes each run and prints a driver
// name or fails.
TEST(SceneGraph, TheKeptAnswerOrTheChildsDecidesAndIsKept)
{
    // QCoreApplication keeps references to argc and argv, so both live to the end of the test; one
    // is made only when the binary has none yet, as only one may exist at a time.
    int argc = 1;
    char name[] = "engine_unit_tests";
    char* argv[] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
    if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);
    // Both would override the decision under test: TAVLO_RENDERER forces a scene graph and an
    // already set QT_QUICK_BACKEND is left as it is.
    qunsetenv("QT_QUICK_BACKEND");
    qunsetenv("TAVLO_RENDERER");

    struct Case {
        const char* what;
        const char* kept;    // nullptr: no file
        const char* driver;  // what the child prints; nullptr: it fails
        engine::SceneGraph graph;
        bool childAtStart;
        const char* keptAtTheEnd;  // the file's first line once the chooser is gone
    };
    // The kept file's first line is the word, later lines the renderer name. "maybe" is no
    // sensible word, so it counts as nothing kept and the child runs at start-up. In both
    // "software" rows that word is taken without a child, even with a card installed since; only
    // the later refresh sees the new driver and rewrites the word. A failing child counts as no
    // OpenGL.
    const Case cases[] = {
        {"nothing kept, a graphics card", nullptr, "Mesa Intel(R) UHD Graphics 620", engine::SceneGraph::OpenGL, true,
         "opengl"},
        {"nothing kept, a CPU driver", nullptr, "llvmpipe (LLVM 15.0.6, 256 bits)", engine::SceneGraph::Software, true,
         "software"},
        {"nothing kept, the child fails", nullptr, nullptr, engine::SceneGraph::Software, true, "software"},
        {"garbage kept", "maybe\n", "NVIDIA GeForce GTX 1650/PCIe/SSE2", engine::SceneGraph::OpenGL, true, "opengl"},
        {"software kept, a card installed since", "software\nllvmpipe\n", "NVIDIA GeForce GTX 1650/PCIe/SSE2",
         engine::SceneGraph::Software, false, "opengl"},
        {"software kept, still none", "software\nllvmpipe\n", "llvmpipe (LLVM 15.0.6, 256 bits)",
         engine::SceneGraph::Software, false, "software"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh directory per row, so no answer file or run log reaches the next row.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString answer = dir.filePath("scene-graph");
        const QString runs = dir.filePath("runs");
        const QString program = dir.filePath("probe.sh");
        {
            QFile script(program);
            ASSERT_TRUE(script.open(QIODevice::WriteOnly));
            // Each start of the script appends one line to the run log, then prints the driver
            // name or exits with status 3, a child that gives no name.
            QByteArray body = "#!/bin/sh\necho run >> '" + runs.toUtf8() + "'\n";
            body += c.driver ? "echo '" + QByteArray(c.driver) + "'\n" : QByteArray("exit 3\n");
            script.write(body);
            script.close();
            // Without the owner's execute bit the chooser could not start the script as a program.
            script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        }
        if (c.kept) {
            QFile file(answer);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.kept);
        }
        engine::SceneGraphChoice choice;
        {
            engine::SceneGraphChooser chooser({program, answer});
            choice = chooser.choose();
            // With nothing sensible kept, choose has waited for the child started at construction,
            // so the run log exists; with "software" kept no child has run yet.
            EXPECT_EQ(QFile::exists(runs), c.childAtStart);
            // Called in every row; the single run counted below shows that after a start-up child
            // answered, refreshing starts no second child, while after a kept "software" it is the
            // only run.
            chooser.refresh().waitForFinished();
        }  // the chooser ends once what it writes is written
        EXPECT_EQ(choice.graph, c.graph) << choice.reason.toStdString();
        QFile kept(answer);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readLine().trimmed().toStdString(), c.keptAtTheEnd);
        // The child ran once: at start-up with nothing kept, else when asked again.
        QFile ran(runs);
        ASSERT_TRUE(ran.open(QIODevice::ReadOnly));
        // One line per run of the script, so exactly one probe ran in each row.
        EXPECT_EQ(ran.readAll().count('\n'), 1);
    }
}

TEST(LocalFile, OnlyAnExistingRegularFileByAbsolutePath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("clip.mp4"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();

    EXPECT_EQ(engine::checkLocalFile(file).address, QDir::cleanPath(file));
    // A path with "." parts and doubled separators comes back clean.
    EXPECT_EQ(engine::checkLocalFile(dir.path() + QStringLiteral("/.//clip.mp4")).address, QDir::cleanPath(file));

    for (const QString& refused :
         {QString(), dir.path(), dir.filePath(QStringLiteral("missing.mp4")), QStringLiteral("clip.mp4"),
          QStringLiteral("file://") + file, QStringLiteral("http://127.0.0.1/clip.mp4")}) {
        const engine::AddressCheck check = engine::checkLocalFile(refused);
        EXPECT_FALSE(check.ok()) << refused.toStdString();
        EXPECT_FALSE(check.error.isEmpty());
    }
}

struct LogCase {
    const char* prefix;
    int level;
    const char* text;
    bool reported;
};

TEST(LogErrors, OnlyErrorsOfTheNamedModulesReachTheErrorStream)
{
    // Errors and fatal messages of the listed modules reach the error stream; levels below error
    // never do. For the ffmpeg prefix only the start of the text decides: "tcp:" there counts, the
    // same word later does not, and the HTTP error line stays out of this stream although it is
    // kept as a network reason below.
    const LogCase cases[] = {
        {"file", MPV_LOG_LEVEL_ERROR, "Cannot open file", true},
        {"vd", MPV_LOG_LEVEL_ERROR, "decoding failed", true},
        {"ad", MPV_LOG_LEVEL_ERROR, "decoding failed", true},
        {"cplayer", MPV_LOG_LEVEL_ERROR, "Failed to recognize file format.", true},
        {"stream", MPV_LOG_LEVEL_ERROR, "Failed to open", true},
        {"cplayer", MPV_LOG_LEVEL_FATAL, "fatal", true},
        {"ffmpeg", MPV_LOG_LEVEL_ERROR, "tcp: Connection refused", true},
        {"ffmpeg", MPV_LOG_LEVEL_ERROR, "http: HTTP error 404 Not Found", false},
        {"ffmpeg", MPV_LOG_LEVEL_ERROR, "hls: tcp: later in the text", false},
        {"ao", MPV_LOG_LEVEL_ERROR, "no audio device", false},
        // The core plays on without sound: a channel that shows its picture has not failed.
        {"cplayer", MPV_LOG_LEVEL_ERROR, "Could not open/initialize audio device -> no sound.", false},
        {"vo", MPV_LOG_LEVEL_ERROR, "no render context", false},
        {"cplayer", MPV_LOG_LEVEL_WARN, "a warning", false},
        {"stream", MPV_LOG_LEVEL_INFO, "info", false},
        {"cplayer", MPV_LOG_LEVEL_NONE, "none", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(engine::isReportedLogError(c.prefix, c.level, c.text), c.reported) << c.prefix << ": " << c.text;

    // The network errors kept as the reason of a load that fails.
    const LogCase network[] = {
        {"ffmpeg", MPV_LOG_LEVEL_ERROR, "http: HTTP error 404 Not Found", true},
        {"ffmpeg", MPV_LOG_LEVEL_ERROR, "tcp: Connection refused", true},
        {"ffmpeg", MPV_LOG_LEVEL_ERROR, "tls: handshake failed", true},
        {"ffmpeg", MPV_LOG_LEVEL_WARN, "http: HTTP error 403 Forbidden", true},
        {"ffmpeg", MPV_LOG_LEVEL_INFO, "http: info", false},
        {"ffmpeg", MPV_LOG_LEVEL_ERROR, "hls: Failed to open segment", false},
        {"stream", MPV_LOG_LEVEL_ERROR, "http: not the demuxer", false},
    };
    // A network reason needs the ffmpeg prefix, a text starting with http:, tcp: or tls:, and
    // warning level or above: the 403 warning counts, an info line, an hls line or a
    // stream-prefixed line does not.
    for (const auto& c : network)
        EXPECT_EQ(engine::isNetworkLogError(c.prefix, c.level, c.text), c.reported) << c.prefix << ": " << c.text;
}

TEST(Options, StreamHeadersBecomeLengthPrefixedPerFileOptionsOnly)
{
    using H = tavlo::StreamHeaders;
    struct Case {
        const char* name;
        H headers;
        const char* options;
        QStringList refused;
    } cases[] = {
        {"none", {}, "", {}},
        {"user agent with commas", H{{"User-Agent", "A/1 (X, like Y)"}}, "user-agent=%15%A/1 (X, like Y)", {}},
        {"referrer", H{{"referer", "http://r/?a=1,b"}}, "referrer=%15%http://r/?a=1,b", {}},
        {"other headers in one list, commas escaped",
         H{{"Origin", "http://o"}, {"X-T", "a,b"}},
         "http-header-fields=%26%Origin: http://o,X-T: a\\,b",
         {}},
        {"all three, in a fixed order",
         H{{"X-T", "1"}, {"Referer", "r"}, {"User-Agent", "u"}},
         "user-agent=%1%u,referrer=%1%r,http-header-fields=%6%X-T: 1",
         {}},
        // Nothing in a value can end the option or start another one.
        {"option syntax in a value",
         H{{"User-Agent", "x,ytdl=yes,script=/tmp/a.lua"}},
         "user-agent=%28%x,ytdl=yes,script=/tmp/a.lua",
         {}},
        {"multi-byte text counts bytes",
         H{{"User-Agent", QString::fromUtf8("\xC3\xA9")}},
         "user-agent=%2%\xC3\xA9",
         {}},
        {"line breaks and bad names refused",
         H{{"User-Agent", "a\r\nX: y"}, {"Bad Name", "v"}, {"Referer", "ok"}},
         "referrer=%2%ok",
         {"User-Agent", "Bad Name"}},
        {"a trailing backslash cannot escape the list's comma",
         H{{"X-A", "a\\"}, {"X-B", "b"}},
         "http-header-fields=%6%X-B: b",
         {"X-A"}},
    };
    // A refused header is left out and named in refused while the others still pass: a value with
    // a line break, a name with a space, or a list value ending in a backslash.
    for (const auto& c : cases) {
        const engine::FileOptions o = engine::streamFileOptions(c.headers);
        EXPECT_EQ(o.options.toStdString(), c.options) << c.name;
        EXPECT_EQ(o.refused, c.refused) << c.name;
    }
}

// In both network option strings the text from protocol_whitelist on must name https and must not
// name file, so a network stream cannot have the demuxer open local paths.
TEST(Options, NetworkStreamsMayNotOpenLocalFiles)
{
    for (const char* options : {engine::kNetworkDemuxerOptions, engine::kNetworkStreamOptions}) {
        const std::string text = options;
        const auto list = text.substr(text.find("protocol_whitelist=["));
        EXPECT_EQ(list.find("file"), std::string::npos) << options;
        EXPECT_NE(list.find("https"), std::string::npos) << options;
    }
    // The players start with the network list; only opening a picked file widens it.
    bool found = false;
    // Every player starts with kNetworkDemuxerOptions as demuxer-lavf-o, and found proves the
    // option is set at all.
    for (const auto& option : engine::playerOptions()) {
        if (std::strcmp(option.name, "demuxer-lavf-o") == 0) {
            found = true;
            EXPECT_STREQ(option.value, engine::kNetworkDemuxerOptions);
        }
    }
    EXPECT_TRUE(found);
}

}  // namespace
