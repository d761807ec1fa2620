// Playback figures under a real window (Xvfb): opening the generated HLS stream over
// loopback HTTP until its first frame is drawn, and the process's CPU use while playing.
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTest>
#include <benchmark/benchmark.h>
#include <mpv/client.h>
#include <sys/resource.h>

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

    bool ready()
    {
        window->resize(1280, 720);
        item = new VideoItem(window->contentItem());
        item->setSize(QSizeF(1280, 720));
        item->setPlayer(player.get());
        window->show();
        return player->isValid() && QTest::qWaitForWindowExposed(window.get(), 5000) &&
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
