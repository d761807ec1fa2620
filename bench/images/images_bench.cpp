// Picture pipeline figures.
//  - Decoding a 600 x 900 poster (PNG and JPEG) at full size, at 300 x 450 and at tile
//    size 150 x 225: what decoding at the size shown saves.
//  - A tile served from the memory cache and from the disk cache.
//  - Loading 2 000 distinct posters at tile size through the whole pipeline (bytes from
//    memory instead of the network, the disk cache in a temporary folder): time per
//    picture, the memory cache's bytes against its bound, and the process's resident
//    memory before and after.
#include <QBuffer>
#include <QGuiApplication>
#include <QSemaphore>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <string>

#include "images/image_decoder.h"
#include "images/image_pipeline.h"
#include "images/tests/picture_server.h"

using namespace images;

namespace {

QByteArray poster(const char* format, int seed = 0)
{
    const QImage image = PictureServer::picture(QSize(600, 900), QStringLiteral("poster %1").arg(seed));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, std::string(format) == "JPEG" ? 85 : -1);
    return bytes;
}

// Resident and peak resident memory of the process, in KiB.
std::pair<long, long> residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    long rss = 0, peak = 0;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) rss = std::stol(line.substr(6));
        if (line.rfind("VmHWM:", 0) == 0) peak = std::stol(line.substr(6));
    }
    return {rss, peak};
}

// Hands out stored bytes at once, as a network that answers instantly would.
class StoredFetcher : public ImageFetcher {
public:
    explicit StoredFetcher(QList<QByteArray> bodies) : bodies_(std::move(bodies)) {}
    Id fetch(const QUrl& url, Done done) override
    {
        const int n = url.path().section(QLatin1Char('/'), -1).toInt();
        done(FetchResult{FetchOutcome::Ok, bodies_[n % bodies_.size()], 200, {}});
        return ++ids_;
    }
    void cancel(Id) override {}
    void shutdown() override {}

private:
    QList<QByteArray> bodies_;
    std::atomic<Id> ids_{0};
};

QString address(int i)
{
    return QStringLiteral("http://posters.test/p/%1").arg(i);
}

// Requests and waits for every answer; returns how many were pictures.
int loadAll(ImagePipeline& pipeline, int from, int count, QSize size)
{
    struct Tally {
        QSemaphore answered;
        std::atomic<int> ok = 0;
    };
    auto tally = std::make_shared<Tally>();
    for (int i = from; i < from + count; ++i)
        pipeline.request(ImageRequest{address(i), size, FitMode::Fit}, [tally](ImageResult r) {
            if (r.ok()) ++tally->ok;
            tally->answered.release();
        });
    tally->answered.tryAcquire(count, 120000);
    return tally->ok;
}

void BM_DecodePoster(benchmark::State& state)
{
    const char* format = state.range(0) == 0 ? "PNG" : "JPEG";
    const QSize size(int(state.range(1)), int(state.range(1) * 3 / 2));
    const QByteArray bytes = poster(format);
    for (auto _ : state) {
        DecodeResult result = decodeImage(bytes, size, FitMode::Fit);
        if (!result.ok()) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(result.image.constBits());
    }
    state.SetLabel(std::string(format) + (state.range(1) >= 600 ? " full 600x900"
                                                                : " to " + std::to_string(size.width()) + "x" +
                                                                      std::to_string(size.height())));
    state.counters["held_KiB"] = double(decodeImage(bytes, size, FitMode::Fit).image.sizeInBytes()) / 1024;
    state.counters["file_KiB"] = double(bytes.size()) / 1024;
}
BENCHMARK(BM_DecodePoster)->ArgsProduct({{0, 1}, {600, 300, 150}})->Unit(benchmark::kMillisecond);

void BM_TileFromCache(benchmark::State& state)
{
    const bool memory = state.range(0) == 1;
    QTemporaryDir dir;
    ImagePipelineSettings settings;
    settings.cacheFolder = dir.path();
    ImagePipeline pipeline(settings, std::make_unique<StoredFetcher>(QList<QByteArray>{poster("JPEG")}));
    loadAll(pipeline, 0, 1, QSize(150, 225));
    for (auto _ : state) {
        if (!memory) {
            state.PauseTiming();
            pipeline.memoryCache().clear();
            state.ResumeTiming();
        }
        if (loadAll(pipeline, 0, 1, QSize(150, 225)) != 1) state.SkipWithError("no picture");
    }
    state.SetLabel(memory ? "memory cache" : "disk cache (read + decode)");
}
BENCHMARK(BM_TileFromCache)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_Load2000PostersAtTileSize(benchmark::State& state)
{
    QList<QByteArray> bodies;
    for (int i = 0; i < 40; ++i) bodies << poster("JPEG", i);
    const int count = 2000;
    for (auto _ : state) {
        QTemporaryDir dir;
        ImagePipelineSettings settings;
        settings.cacheFolder = dir.path();
        ImagePipeline pipeline(settings, std::make_unique<StoredFetcher>(bodies));
        const auto [rssBefore, peakBefore] = residentKiB();
        const auto start = std::chrono::steady_clock::now();
        const int ok = loadAll(pipeline, 0, count, QSize(150, 225));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        if (ok != count) state.SkipWithError("not every picture loaded");
        const auto [rssAfter, peakAfter] = residentKiB();
        const auto stats = pipeline.stats();
        state.counters["ms_per_picture"] = seconds * 1000 / count;
        state.counters["memory_cache_MiB"] = double(stats.memoryBytes) / (1024 * 1024);
        state.counters["memory_bound_MiB"] = double(settings.memoryCacheBytes) / (1024 * 1024);
        state.counters["disk_cache_MiB"] = double(stats.diskBytes) / (1024 * 1024);
        state.counters["rss_growth_MiB"] = double(rssAfter - rssBefore) / 1024;
        state.counters["rss_peak_MiB"] = double(peakAfter) / 1024;
        state.counters["full_size_would_hold_MiB"] = double(count) * 600 * 900 * 4 / (1024 * 1024);
    }
}
BENCHMARK(BM_Load2000PostersAtTileSize)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
