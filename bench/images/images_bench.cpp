// Picture pipeline figures.
//  - Decoding a 600 x 900 poster (PNG and JPEG) at full size, at 300 x 450 and at tile
//    size 150 x 225: what decoding at the size shown saves.
//  - A tile served from the memory cache and from the disk cache.
//  - Loading 2 000 distinct posters at tile size through the whole pipeline (bytes from
//    memory instead of the network, the disk cache in a temporary folder): time per
//    picture, the memory cache's bytes against its bound, and the process's resident
//    memory before and after.
//  - Scrolling a poster grid (a window of 1280 x 720, six 160 x 180 posters a row, the
//    browse screen's tile) row by row through 2 000 posters served by the provider
//    simulator over HTTP, each row's posters shown before the next: the decoded bytes alive
//    and the process's private resident memory (RssAnon), their peaks against the
//    pictures' share of the memory budget. Arguments: the catalogue's MiB reported to the
//    budget, and the budget's MiB. Run under Xvfb it draws with OpenGL as the program does,
//    otherwise offscreen with the software renderer.
#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>

#include "core/memory_budget.h"
#include "images/image_decoder.h"
#include "images/image_pipeline.h"
#include "images/net_images_setup.h"
#include "images/tests/picture_server.h"
#include "provider_sim.h"

Q_IMPORT_QML_PLUGIN(Tavlo_ImagesPlugin)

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

// Private resident memory of the process (RssAnon), in KiB.
long rssAnonKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("RssAnon:", 0) == 0) return std::stol(line.substr(8));
    return 0;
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

constexpr int kPosters = 2000;

const char* const kPosterGrid = R"(
import QtQuick
import Tavlo.Images

Window {
    id: root
    width: 1280
    height: 720
    visible: true
    color: "#202020"
    required property string base
    property int postersShown: 0
    property var shown: ({})
    function markShown(index) {
        if (!shown[index]) {
            shown[index] = true
            postersShown++
        }
    }
    GridView {
        objectName: "grid"
        anchors.fill: parent
        cellWidth: width / 6
        cellHeight: 275
        reuseItems: true
        cacheBuffer: 400
        model: 2000
        delegate: Item {
            required property int index
            width: GridView.view.cellWidth
            height: GridView.view.cellHeight
            NetPicture {
                objectName: "poster"
                x: (parent.width - width) / 2
                y: 10
                width: 160
                height: 180
                address: root.base + "/img/poster/p" + index + ".png"
                fillMode: Image.PreserveAspectCrop
                onReadyChanged: if (ready) root.markShown(index)
            }
        }
    }
}
)";

void BM_Scroll2000Posters(benchmark::State& state)
{
    const qint64 catalogue = state.range(0) * MemoryBudget::kMiB;
    const qint64 total = state.range(1) * MemoryBudget::kMiB;
    ProviderSim sim;
    if (!sim.start({"--movies", "10", "--series", "1", "--channels", "1"})) {
        state.SkipWithError("the provider simulator did not start");
        return;
    }
    for (auto _ : state) {
        QTemporaryDir dir;
        auto budget = std::make_shared<MemoryBudget>(total);
        budget->setCatalogueBytes(catalogue);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        ImagePipelineSettings settings;
        settings.cacheFolder = dir.path();
        settings.budget = budget;
        const std::shared_ptr<ImagePipeline> pipeline = installNetImages(engine, settings);

        const long anonBefore = rssAnonKiB();
        long anonPeak = anonBefore;
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&] { anonPeak = std::max(anonPeak, rssAnonKiB()); });
        sampler.start(10);

        QQmlComponent component(&engine);
        component.setData(kPosterGrid, QUrl(QStringLiteral("qrc:/bench/PosterGrid.qml")));
        std::unique_ptr<QObject> window(component.createWithInitialProperties({{"base", sim.base()}}));
        auto* grid = window ? window->findChild<QQuickItem*>(QStringLiteral("grid")) : nullptr;
        if (!grid) {
            state.SkipWithError(component.errorString().toStdString().c_str());
            return;
        }
        QElapsedTimer clock;
        clock.start();
        const qreal rowHeight = grid->property("cellHeight").toReal();
        const int rows = (kPosters + 5) / 6;
        // Every poster in view is shown (or has failed), then one more frame is drawn.
        auto shown = [&] {
            const qreal top = grid->property("contentY").toReal();
            auto* content = grid->property("contentItem").value<QQuickItem*>();
            for (QQuickItem* tile : content->childItems()) {
                if (!tile->isVisible() || tile->y() + tile->height() <= top || tile->y() >= top + grid->height())
                    continue;
                for (QQuickItem* poster : tile->childItems())
                    if (poster->objectName() == QLatin1String("poster") && !poster->property("ready").toBool() &&
                        !poster->property("failed").toBool())
                        return false;
            }
            return true;
        };
        int rowsNotShown = 0;
        auto settle = [&] {
            QTest::qWait(16);  // the grid lays the new row out and asks for its posters
            if (!QTest::qWaitFor(shown, 15000)) ++rowsNotShown;
            QTest::qWait(16);
        };
        settle();
        for (int row = 1; row < rows; ++row) {
            const qreal end = grid->property("contentHeight").toReal() - grid->height();
            grid->setProperty("contentY", std::min(row * rowHeight, std::max<qreal>(0, end)));
            settle();
        }
        const double seconds = clock.elapsed() / 1000.0;
        state.SetIterationTime(seconds);
        sampler.stop();
        anonPeak = std::max(anonPeak, rssAnonKiB());

        const ImagePipeline::Stats stats = pipeline->stats();
        const double mib = 1024.0 * 1024.0;
        state.counters["posters_shown"] = window->property("postersShown").toDouble();
        state.counters["posters_fetched"] = double(stats.fetchesStarted);
        state.counters["posters_failed"] = double(pipeline->failures().count());
        state.counters["share_MiB"] = double(stats.decodedShare) / mib;
        state.counters["decoded_end_MiB"] = double(stats.decodedBytes) / mib;
        state.counters["decoded_peak_MiB"] = double(stats.decodedPeakBytes) / mib;
        state.counters["cache_end_MiB"] = double(stats.memoryBytes) / mib;
        state.counters["anon_before_MiB"] = double(anonBefore) / 1024;
        state.counters["anon_peak_MiB"] = double(anonPeak) / 1024;
        state.counters["anon_growth_peak_MiB"] = double(anonPeak - anonBefore) / 1024;
        state.counters["rows_not_shown"] = double(rowsNotShown);
    }
}
// Pictures alone (96 MiB), with a catalogue of 64 MiB beside them, and no bound worth the
// name (what holding every poster would cost).
BENCHMARK(BM_Scroll2000Posters)
    ->Args({0, 96})
    ->Args({64, 96})
    ->Args({0, 4096})
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    // Under a display the grid is drawn with OpenGL, as the program draws.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        else
            QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    }
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
