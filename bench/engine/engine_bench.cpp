// Playback figures under a real window (Xvfb): opening the generated HLS stream over
// loopback HTTP until its first frame is drawn, the process's CPU use while playing, and
// the UI thread while a player is disposed during stream opening.
#include <QGuiApplication>
#include <QQuickWindow>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <mpv/client.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <memory>

#include "engine/engine_player.h"
#include "engine/tests/media_server.h"
#include "engine/video_item.h"

namespace {

MediaServer* server = nullptr;

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A shown 1280x720 window with a video item and a fresh player whose render context exists.
struct Stage {
    std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
    std::unique_ptr<EnginePlayer> player = std::make_unique<EnginePlayer>(EngineConfig{QStringLiteral("null")});
    VideoItem* item = nullptr;

    bool ready(QSize size = QSize(1280, 720))
    {
        window->resize(size);
        item = new VideoItem(window->contentItem());
        item->setSize(QSizeF(size));
        item->setPlayer(player.get());
        window->show();
        return QTest::qWaitFor([&] { return !player->isStarting(); }, 5000) && player->isValid() &&
               QTest::qWaitForWindowExposed(window.get(), 5000) &&
               QTest::qWaitFor([&] { return player->isSurfaceReady(); }, 5000);
    }
    ~Stage()
    {
        player.reset();
        window.reset();
    }
};

void BM_HlsOpenToFirstFrame(benchmark::State& state)
{
    const QString url = server->url(QStringLiteral("media/hls/index.m3u8"));
    for (auto _ : state) {
        Stage stage;
        if (!stage.ready()) {
            state.SkipWithError("no video surface");
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        stage.player->openStream(url);
        if (!QTest::qWaitFor([&] { return stage.item->framesRendered() > 0; }, 10000)) {
            state.SkipWithError("no frame drawn");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_HlsOpenToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

QString engineValue(EnginePlayer& player, const char* name)
{
    char* value = mpv_get_property_string(player.handle(), name);
    const QString text = value ? QString::fromUtf8(value) : QString();
    mpv_free(value);
    return text;
}

// CPU seconds per wall second of the whole process (decoding, engine, drawing) over
// 5 s of playback of the 640x360 25 fps stream into the 1280x720 window.
void BM_PlaybackCpu(benchmark::State& state)
{
    const QString url = server->url(QStringLiteral("media/hls/index.m3u8"));
    for (auto _ : state) {
        Stage stage;
        if (!stage.ready()) {
            state.SkipWithError("no video surface");
            return;
        }
        stage.player->openStream(url);
        if (!QTest::qWaitFor([&] { return stage.player->positionUs() > 1'000'000; }, 10000)) {
            state.SkipWithError("playback did not start");
            return;
        }
        const int framesBefore = stage.item->framesRendered();
        const double dropsBefore = engineValue(*stage.player, "frame-drop-count").toDouble();
        const double cpuBefore = cpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        QTest::qWait(5000);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(wall);
        state.counters["cpu_percent"] = 100.0 * (cpuSeconds() - cpuBefore) / wall;
        state.counters["frames_drawn_per_s"] = (stage.item->framesRendered() - framesBefore) / wall;
        state.counters["frames_dropped_per_s"] =
            (engineValue(*stage.player, "frame-drop-count").toDouble() - dropsBefore) / wall;
    }
}
BENCHMARK(BM_PlaybackCpu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The UI and render threads while a player is disposed during stream opening: the
// stream's server holds the request unanswered (the engine is inside its network layer),
// then the player is disposed. Reported, worst of the iterations:
//  - worst_dispose_ms: how long dispose() held the calling (UI) thread;
//  - worst_ui_gap_ms: the longest gap of the UI thread's event loop (a 4 ms timer's
//    lateness) from the call until 1 s later;
//  - worst_frame_ms: the longest frame of the render thread in that second (from
//    synchronising to the swap) — the frame in which the video item lets go of its client
//    reference, the core's last. While a frame runs, the UI thread's next synchronisation
//    (any animation) waits for it.
void BM_DisposeWhileOpening(benchmark::State& state)
{
    const QString url = server->url(QStringLiteral("hang.ts"));
    double worstDisposeMs = 0;
    double worstGapMs = 0;
    double worstFrameMs = 0;
    for (auto _ : state) {
        // A small window: its frames are short even with software drawing, so a frame
        // held by the engine's teardown stands out.
        Stage stage;
        if (!stage.ready(QSize(320, 180))) {
            state.SkipWithError("no video surface");
            return;
        }
        bool buffering = false;
        QObject::connect(stage.player.get(), &EnginePlayer::bufferingChanged,
                         [&](bool b) { buffering = buffering || b; });
        stage.player->openStream(url);
        if (!QTest::qWaitFor([&] { return buffering; }, 5000)) {
            state.SkipWithError("the stream did not start opening");
            return;
        }
        QTest::qWait(300);  // well inside the request

        // Render thread: frame start and the longest frame, in steady-clock nanoseconds.
        std::atomic<qint64> frameStart{0};
        std::atomic<qint64> longestFrame{0};
        const auto nowNs = [] {
            return std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
        QQuickWindow* window = stage.window.get();
        auto started = QObject::connect(
            window, &QQuickWindow::beforeSynchronizing, window, [&] { frameStart = nowNs(); }, Qt::DirectConnection);
        auto swapped = QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [&] {
                const qint64 frame = nowNs() - frameStart.load();
                if (frame > longestFrame.load()) longestFrame = frame;
            },
            Qt::DirectConnection);

        QElapsedTimer clock;
        qint64 lastTick = 0;
        qint64 maxGap = 0;
        QTimer ticker;
        ticker.setInterval(4);
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            maxGap = std::max(maxGap, now - lastTick);
            lastTick = now;
        });
        clock.start();
        ticker.start();
        const auto start = std::chrono::steady_clock::now();
        stage.player->dispose();
        const double disposeMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        maxGap = std::max(maxGap, clock.nsecsElapsed() - lastTick);
        lastTick = clock.nsecsElapsed();
        QTest::qWait(1000);
        ticker.stop();
        QObject::disconnect(started);
        QObject::disconnect(swapped);
        state.SetIterationTime(disposeMs / 1000.0);
        worstDisposeMs = std::max(worstDisposeMs, disposeMs);
        worstGapMs = std::max(worstGapMs, static_cast<double>(maxGap) / 1e6);
        worstFrameMs = std::max(worstFrameMs, static_cast<double>(longestFrame.load()) / 1e6);
    }
    state.counters["worst_dispose_ms"] = worstDisposeMs;
    state.counters["worst_ui_gap_ms"] = worstGapMs;
    state.counters["worst_frame_ms"] = worstFrameMs;
}
BENCHMARK(BM_DisposeWhileOpening)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const QString media = MediaServer::findMediaDir();
    if (media.isEmpty()) {
        std::fprintf(stderr, "engine_bench: test media missing (scripts/make-media build/media or TAVLO_MEDIA_DIR)\n");
        return 1;
    }
    MediaServer media_server(media);
    if (!media_server.start()) {
        std::fprintf(stderr, "engine_bench: the loopback media server did not start\n");
        return 1;
    }
    server = &media_server;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
