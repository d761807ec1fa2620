// Screen figures from the real program against the local provider with a large catalogue:
// the longest stall of the UI thread while the live section opens, switches categories and
// filters as the user types, the memory the section adds, and zapping (key press to the
// next channel's first picture) against the engine's own open-to-first-picture; then the
// same for the movie browser (open, "all", each order, a typed search) and the memory
// after scrolling through 2 000 poster tiles.
// The TV guide (not run by default): opening it at 200 000 channels with a 7-day guide for
// 20 000 of them, holding Down and holding Right.
//   ui_bench [live|movies|guide]...   (default: live and movies)
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app_harness.h"

namespace {

// The longest UI-thread stall and the UI thread's CPU time since the last call. The
// stall depends on the machine's load; the CPU time is what the work itself cost.
struct Gap {
    double maxMs = 0;
    double cpuMs = 0;
    double frameMs = 0;  // the render thread's longest frame
    double meanFrameMs = 0;
    int frames = 0;
};

Gap gaps(AppHarness& app)
{
    // A generous wait: the answer comes only once the UI thread is free again.
    const QJsonObject answer = app.send(QJsonObject{{"cmd", "gaps"}}, 120000);
    if (!answer.value("ok").toBool())
        std::fprintf(stderr, "gaps: %s\n", QJsonDocument(answer).toJson(QJsonDocument::Compact).constData());
    return {answer.value("maxGapMs").toDouble(), answer.value("uiCpuMs").toDouble(),
            answer.value("maxFrameMs").toDouble(), answer.value("meanFrameMs").toDouble(),
            answer.value("frames").toInt()};
}
double rssMb(AppHarness& app)
{
    return app.send(QJsonObject{{"cmd", "memory"}}).value("rssKb").toDouble() / 1024.0;
}
// Private resident memory (RssAnon) and the resident peak so far, in MB.
void printPrivate(AppHarness& app, const char* what)
{
    const QJsonObject m = app.send(QJsonObject{{"cmd", "memory"}});
    std::printf("%-52s %8.1f MB private, resident peak %.1f MB (now %.1f MB)\n", what,
                m.value("rssAnonKb").toDouble() / 1024.0, m.value("peakKb").toDouble() / 1024.0,
                m.value("rssKb").toDouble() / 1024.0);
}
QJsonObject vm(AppHarness& app)
{
    return app.state().value("vm").toObject();
}

bool settle(AppHarness& app, const char* body)
{
    // Until the body's rows are in (a worker may still build them) and the view has drawn.
    const bool done = app.waitFor(
        [body](const QJsonObject& s) {
            return !s.value("vm").toObject().value(body).toObject().value("filtering").toBool();
        },
        30000);
    QTest::qWait(300);
    return done;
}

void report(const char* what, double ms)
{
    std::printf("%-52s %8.1f ms\n", what, ms);
}
// UI_BENCH_APP_LOG=<file>: the program's own output (e.g. QSG_RENDER_TIMING=1 through
// UI_BENCH_ENV) goes there, each step's under its name.
void appLog(AppHarness& app, const char* step)
{
    const QString path = qEnvironmentVariable("UI_BENCH_APP_LOG");
    if (path.isEmpty()) return;
    QFile file(path);
    if (!file.open(QIODevice::Append)) return;
    file.write("=== " + QByteArray(step) + "\n" + app.appStderr().toLocal8Bit());
}

// The idle event loop's own lateness in this run: what every stall is compared with.
double idleMs = 1;
AppHarness* logged = nullptr;
void report(const char* what, const Gap& gap)
{
    if (logged) appLog(*logged, what);
    std::printf("%-52s %8.1f ms longest stall (%5.1fx idle), %8.1f ms UI-thread CPU, %8.1f ms longest frame\n", what,
                gap.maxMs, gap.maxMs / std::max(1.0, idleMs), gap.cpuMs, gap.frameMs);
}
// Measures the idle loop for three seconds (nothing asked of the program).
void measureIdle(AppHarness& app, const char* what)
{
    logged = &app;
    gaps(app);
    appLog(app, "start-up");
    QTest::qWait(3000);
    const Gap idle = gaps(app);
    idleMs = idle.maxMs;
    std::printf("%-52s %8.1f ms longest stall, %8.1f ms UI-thread CPU, %8.1f ms longest frame\n", what, idle.maxMs,
                idle.cpuMs, idle.frameMs);
}

bool start(AppHarness& app, QStringList simArgs)
{
    AppHarness::Options options;
    options.simArgs = QStringList{QStringLiteral("--media"), QStringLiteral(TAVLO_MEDIA_DIR)} + simArgs;
    // UI_BENCH_ENV="NAME=value NAME2=value" passes settings to the program (render loop, …).
    for (const QString& pair : qEnvironmentVariable("UI_BENCH_ENV").split(QLatin1Char(' '), Qt::SkipEmptyParts))
        options.extraEnv << pair;
    if (!app.start(options)) {
        std::fprintf(stderr, "cannot start: %s\n", qPrintable(app.error()));
        return false;
    }
    // The catalogue loads during the splash screen.
    return app.waitForScreen("home", 180000);
}

int live()
{
    AppHarness app;
    // UI_BENCH_CHANNELS: a smaller list for trying out what a frame costs.
    const int channels = qEnvironmentVariableIntValue("UI_BENCH_CHANNELS") > 0
                             ? qEnvironmentVariableIntValue("UI_BENCH_CHANNELS")
                             : 200000;
    // The account's XMLTV guide (read in the background after the catalogue) for the first
    // 2 000 channels only, so the figures are the section's own.
    if (!start(app, {"--channels", QString::number(channels), "--movies", "100", "--series", "50", "--guide-channels",
                     "2000"}))
        return 1;
    QTest::qWait(5000);  // the catalogue's load settles
    measureIdle(app, "live: idle event loop, 3 s");
    const double before = rssMb(app);
    gaps(app);
    QElapsedTimer clickClock;
    clickClock.start();
    app.click("homeButton0");
    std::fprintf(stderr, "click answered after %lld ms\n", clickClock.elapsed());
    app.waitFor([&](const QJsonObject& s) { return s.value("vm").toObject().value("itemCount").toInt() == channels; },
                60000);
    settle(app, "live");
    report("live: open the section (200 000 channels)", gaps(app));
    app.screenshot(AppHarness::artifactsDir() + "/live-200k.png");
    gaps(app);  // the shot is not the next step's
    // Nothing asked while the preview plays: what a frame of this screen costs, and how
    // late the loop is while frames keep coming.
    QTest::qWait(3000);
    const Gap playing = gaps(app);
    std::printf("%-52s %8.1f ms longest stall, %8.1f ms mean frame, %8.1f ms longest, %d frames\n",
                "live: preview playing, nothing asked, 3 s", playing.maxMs, playing.meanFrameMs, playing.frameMs,
                playing.frames);
    std::printf("%-52s %8.1f MB (home %.1f MB)\n", "live: resident memory in the section", rssMb(app), before);
    printPrivate(app, "live: private memory in the section");

    // Down three times: the first category of the playlist; Up twice: "all".
    for (int i = 0; i < 3; ++i) app.key("Down");
    settle(app, "live");
    report("live: switch to a small category", gaps(app));
    app.key("Up");
    app.key("Up");
    app.waitFor([&](const QJsonObject& s) { return s.value("vm").toObject().value("itemCount").toInt() == channels; },
                30000);
    settle(app, "live");
    report("live: switch back to \"all\"", gaps(app));
    for (int n = qEnvironmentVariableIntValue("UI_BENCH_LOOP"); n > 0; --n) {
        app.key("Down");
        QTest::qWait(150);
        app.key("Up");
        QTest::qWait(150);
    }

    app.click("searchField");
    QTest::qWait(200);
    gaps(app);
    for (const char* letter : {"c", "a", "p", "i", "t"}) {
        app.type(letter);
        QTest::qWait(120);  // a fast typist
    }
    settle(app, "live");
    report("live: type a five-letter search", gaps(app));
    std::printf("%-52s %8d\n", "live: channels matching \"capit\"", vm(app).value("itemCount").toInt());
    for (int i = 0; i < 5; ++i) app.key("Backspace");
    settle(app, "live");
    app.key("Enter");  // leaves the search box for the channels
    QTest::qWait(300);

    // A favourite mark on the selected channel, and taking it off again.
    for (const char* step : {"live: mark a favourite", "live: take the favourite off"}) {
        gaps(app);
        app.click("favoriteButton");
        QTest::qWait(500);
        report(step, gaps(app));
    }

    // Zapping: Right puts the keyboard on the channels; each Down opens the next channel.
    app.key("Right");
    QTest::qWait(3000);
    std::vector<double> zaps, opens;
    for (int i = 0; i < 6; ++i) {
        const QString before =
            vm(app).value("live").toObject().value("player").toObject().value("channelId").toString();
        app.key("Down");
        // The next channel's player, once it shows its first picture.
        const bool shown = app.waitFor(
            [&](const QJsonObject& s) {
                const QJsonObject player = s.value("vm").toObject().value("live").toObject().value("player").toObject();
                return player.value("channelId").toString() != before && player.value("openMs").toInt() >= 0;
            },
            15000);
        const QJsonObject l = vm(app).value("live").toObject();
        if (shown) {
            zaps.push_back(l.value("zapMs").toDouble());
            opens.push_back(l.value("player").toObject().value("openMs").toDouble());
        }
        QTest::qWait(1500);
    }
    std::sort(zaps.begin(), zaps.end());
    std::sort(opens.begin(), opens.end());
    if (!zaps.empty()) {
        const double zap = zaps[zaps.size() / 2];
        const double open = opens[opens.size() / 2];
        report("live: zap, key press to first picture (median)", zap);
        report("live: engine, open to first picture (median)", open);
        std::printf("%-52s %8.2f\n", "live: zap / engine ratio", open > 0 ? zap / open : 0.0);
    }
    app.stop();
    return 0;
}

int movies()
{
    AppHarness app;
    if (!start(app, {"--channels", "100", "--movies", "100000", "--series", "50000"})) return 1;
    QTest::qWait(5000);  // the catalogue's load settles
    measureIdle(app, "movies: idle event loop, 3 s");
    const double before = rssMb(app);
    gaps(app);
    app.click("homeButton1");
    app.waitFor([](const QJsonObject& s) { return s.value("vm").toObject().value("itemCount").toInt() == 100000; },
                60000);
    settle(app, "browse");
    report("movies: open the section (100 000 movies)", gaps(app));
    app.screenshot(AppHarness::artifactsDir() + "/movies-100k.png");
    gaps(app);  // the shot is not the next step's
    std::printf("%-52s %8.1f MB (home %.1f MB)\n", "movies: resident memory in the section", rssMb(app), before);
    printPrivate(app, "movies: private memory in the section");

    app.key("Right");  // takes "all"
    settle(app, "browse");
    report("movies: switch to \"all\"", gaps(app));
    for (int order = 1; order <= 4; ++order) {
        app.click("orderButton");
        QTest::qWait(200);
        gaps(app);
        app.click(QStringLiteral("order%1").arg(order));
        settle(app, "browse");
        report(qPrintable(QStringLiteral("movies: order %1").arg(order)), gaps(app));
    }
    app.click("searchField");
    QTest::qWait(200);
    gaps(app);
    for (const char* letter : {"s", "t", "a", "r", " "}) {
        app.type(letter);
        QTest::qWait(120);
    }
    settle(app, "browse");
    report("movies: type a five-letter search", gaps(app));
    for (int i = 0; i < 5; ++i) app.key("Backspace");
    settle(app, "browse");
    app.key("Enter");

    // 2 000 tiles: 400 rows of five, a row at a time.
    app.key("Right");
    QTest::qWait(300);
    const double beforeScroll = rssMb(app);
    for (int row = 0; row < 400; ++row) {
        app.key("Down");
        QTest::qWait(25);
    }
    QTest::qWait(3000);
    std::printf("%-52s %8.1f MB\n", "movies: memory after scrolling 2 000 tiles", rssMb(app) - beforeScroll);
    app.stop();
    return 0;
}

// Sends `key` as a held key repeats (about 30 a second) for `ms`; answers how many went.
int hold(AppHarness& app, const char* key, int ms)
{
    QElapsedTimer clock;
    clock.start();
    int sent = 0;
    while (clock.elapsed() < ms) {
        app.key(key);
        ++sent;
        QTest::qWait(33);
    }
    return sent;
}

// The TV guide at 200 000 channels with the provider's 7-day XMLTV guide for 20 000 of
// them: opening it, holding Down, holding Right; each stall against the idle event loop's
// own longest gap in the same run, and the memory the guide screen adds.
int tvGuide()
{
    AppHarness app;
    // --guide-days 4: four past days, today and two ahead, seven days in all.
    if (!start(app, {"--channels", "200000", "--movies", "100", "--series", "50", "--guide-channels", "20000",
                     "--guide-days", "4"}))
        return 1;
    app.click("homeButton0");
    app.waitFor([](const QJsonObject& s) { return s.value("vm").toObject().value("itemCount").toInt() == 200000; },
                60000);
    settle(app, "live");
    // The provider's guide streams in after the catalogue; the live body tells while it does.
    QElapsedTimer guideClock;
    guideClock.start();
    app.waitFor(
        [](const QJsonObject& s) {
            return s.value("vm").toObject().value("live").toObject().value("guideStatus").toString().isEmpty();
        },
        900000);
    std::printf("%-52s %8.1f s (after the section opened)\n", "guide: XMLTV guide read", guideClock.elapsed() / 1000.0);
    QTest::qWait(3000);
    gaps(app);
    QTest::qWait(3000);
    const Gap idle = gaps(app);
    report("guide: idle event loop, 3 s", idle);
    const double before = rssMb(app);

    app.key("G");
    app.waitFor(
        [](const QJsonObject& s) {
            const QJsonObject v = s.value("vm").toObject();
            return s.value("screen").toString() == "guide" && v.value("rowCount").toInt() == 200000 &&
                   !v.value("focusedProgramTitle").toString().isEmpty();
        },
        60000);
    QTest::qWait(1500);
    const Gap open = gaps(app);
    report("guide: open (200 000 rows)", open);
    app.screenshot(AppHarness::artifactsDir() + "/guide-200k.png");
    const double opened = rssMb(app);

    const int downs = hold(app, "Down", 3000);
    QTest::qWait(500);
    const Gap down = gaps(app);
    report("guide: hold Down 3 s", down);
    const QJsonObject afterDown = vm(app);
    std::printf("%-52s %8d keys, row %d\n", "guide: Down keys sent", downs, afterDown.value("focusRow").toInt());

    const int rights = hold(app, "Right", 3000);
    QTest::qWait(500);
    const Gap right = gaps(app);
    report("guide: hold Right 3 s", right);
    const QJsonObject afterRight = vm(app);
    std::printf(
        "%-52s %8d keys, first hour +%.1f h\n", "guide: Right keys sent", rights,
        (afterRight.value("firstVisibleHour").toDouble() - afterDown.value("firstVisibleHour").toDouble()) / 3600.0);
    app.screenshot(AppHarness::artifactsDir() + "/guide-200k-after.png");
    QTest::qWait(2000);
    const double after = rssMb(app);
    const double idleGap = std::max(1.0, idle.maxMs);
    std::printf("%-52s %8.2f / %.2f / %.2f\n", "guide: stall / idle gap (open, Down, Right)", open.maxMs / idleGap,
                down.maxMs / idleGap, right.maxMs / idleGap);
    std::printf("%-52s %8.1f MB on open, %.1f MB after the moves (section %.1f MB)\n",
                "guide: memory the guide screen adds", opened - before, after - before, before);
    app.stop();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QStringList which = application.arguments().mid(1);
    if (which.isEmpty()) which = {"live", "movies"};
    int failed = 0;
    // Each run's program is gone after it: no log is read from it.
    if (which.contains("live")) failed += live();
    logged = nullptr;
    if (which.contains("movies")) failed += movies();
    logged = nullptr;
    if (which.contains("guide")) failed += tvGuide();
    return failed;
}
