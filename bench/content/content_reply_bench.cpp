// One large list reply end to end: the 100 000-movie get_vod_streams reply fetched from
// the local provider, parsed into records and kept as the playlist's saved copy, through
// ContentRepository::getContents, as the catalogue load does it. Figures:
//   - peak memory growth of that step (getrusage's peak resident set against the resident
//     set before it), also as a multiple of the body size;
//   - its wall time;
//   - simdjson's own parse of the same bytes (a fresh parser each time, and one parser
//     reused), and the movie reader over them with a fresh and with a reused parser.
// The end-to-end step runs first in the process, so the peak it reports is its own.
//
//   content_reply_bench [--benchmark_...]   (starts provider-sim itself)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include <simdjson.h>

#include "box_store/box_store.h"
#include "catalog/catalog_marks.h"
#include "catalog/xtream_readers.h"
#include "core/globals.h"
#include "repositories/content/content_repository.h"
#include "repositories/storage_repository.h"

namespace {

QProcess* simProcess = nullptr;
QString simBase;
std::string body;  // the reply's bytes, as saved (for the parse figures)
QTemporaryDir* dataDir = nullptr;

bool startSim()
{
    simProcess = new QProcess;
    simProcess->setStandardErrorFile(QProcess::nullDevice());
    simProcess->start(QStringLiteral(PROVIDER_SIM_BIN), {"--port", "0", "--host", "127.0.0.1", "--movies", "100000",
                                                         "--series", "10", "--channels", "10"});
    if (!simProcess->waitForStarted(10000)) return false;
    QByteArray out;
    while (!out.contains('\n')) {
        if (!simProcess->waitForReadyRead(120000)) return false;
        out += simProcess->readAllStandardOutput();
    }
    const qsizetype at = out.indexOf("listening ");
    if (at < 0) return false;
    simBase = QString::fromUtf8(out.mid(at + 10)).section(QLatin1Char('\n'), 0, 0).trimmed();
    return true;
}

void stopSim()
{
    if (!simProcess) return;
    simProcess->terminate();
    if (!simProcess->waitForFinished(10000)) simProcess->kill();
    delete simProcess;
    simProcess = nullptr;
}

// The provider builds a big list the first time it is asked for; ask once beforehand,
// reading the body away as it comes, so the figures are the player's alone.
void warmProvider()
{
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(
        QNetworkRequest(QUrl(simBase + "/player_api.php?username=demo&password=demo&action=get_vod_streams")));
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply] { reply->skip(reply->bytesAvailable()); });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    reply->deleteLater();
}

double residentMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double peakMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// Fetch, parse, save: the movie list through the repository, its copy saved in the box.
void fetchParseSave(benchmark::State& state)
{
    resetGlobals();
    localDataPath = dataDir->path();
    PlaylistAccount account;
    account.serverUrl = simBase;
    account.username = "demo";
    account.password = "demo";
    account.playerApiUrl = simBase + "/player_api.php?username=demo&password=demo";
    StorageRepository storage;
    QCoro::waitFor(storage.initCoreStorage());
    const SessionPtr session = QCoro::waitFor(storage.initDataStorage("1", account));
    ContentRepository repo(&storage);

    const double before = residentMb();
    qsizetype items = 0;
    double ms = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const ContentList movies = QCoro::waitFor(repo.getContents(ContentsType::movie, session));
        ms = clock.nsecsElapsed() / 1e6;
        items = movies.size();
        state.SetIterationTime(ms / 1000.0);
    }
    const double peak = peakMb();
    // What stays once the load is over and the worker parsers have been let go: the records
    // and the box's copy.
    QEventLoop settle;
    QTimer::singleShot(4000, &settle, &QEventLoop::quit);
    settle.exec();
    const double retained = residentMb() - before;
    storage.flush();
    const QString saved = session->getString("saved-movies");
    const QByteArray bytes = saved.toUtf8();
    body.assign(bytes.constData(), size_t(bytes.size()));
    const double bodyMb = double(body.size()) / (1024.0 * 1024.0);
    state.counters["items"] = double(items);
    state.counters["body_mb"] = bodyMb;
    state.counters["peak_growth_mb"] = peak - before;
    state.counters["growth_x_body"] = (peak - before) / bodyMb;
    state.counters["retained_mb"] = retained;
    state.counters["ms"] = ms;
    std::printf(
        "fetch+parse+save: %lld movies, body %.1f MB, %.0f ms, peak RSS growth %.1f MB (%.2f x body), "
        "%.1f MB retained 4 s later\n",
        static_cast<long long>(items), bodyMb, ms, peak - before, (peak - before) / bodyMb, retained);
    if (items != 100000) state.SkipWithError("the movie list did not load whole");
}

// simdjson alone on the same bytes (already padded, as a parser needs them).
void simdjsonParse(benchmark::State& state, bool reuse)
{
    if (body.empty()) {
        state.SkipWithError("no body");
        return;
    }
    const simdjson::padded_string padded(body);
    simdjson::dom::parser reused;
    if (reuse) (void)reused.parse(padded);  // warm
    for (auto _ : state) {
        if (reuse) {
            simdjson::dom::element root;
            if (reused.parse(padded).get(root)) state.SkipWithError("parse failed");
            benchmark::DoNotOptimize(root);
        } else {
            simdjson::dom::parser fresh;
            simdjson::dom::element root;
            if (fresh.parse(padded).get(root)) state.SkipWithError("parse failed");
            benchmark::DoNotOptimize(root);
        }
    }
    state.counters["MB_per_s"] =
        benchmark::Counter(double(body.size()) / (1024.0 * 1024.0), benchmark::Counter::kIsIterationInvariantRate);
}

// The movie reader (parse plus records) as the repository runs it.
void movieReader(benchmark::State& state, bool reuse)
{
    if (body.empty()) {
        state.SkipWithError("no body");
        return;
    }
    const tavlo::CatalogMarks marks;
    tavlo::xtream::ListParser reused;
    if (reuse) (void)tavlo::xtream::readContents(body, ContentsType::movie, marks, &reused);  // warm
    for (auto _ : state) {
        auto list = tavlo::xtream::readContents(body, ContentsType::movie, marks, reuse ? &reused : nullptr);
        if (!list) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(list);
    }
}

}  // namespace

BENCHMARK(fetchParseSave)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(simdjsonParse, fresh, false)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(simdjsonParse, reused, true)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(movieReader, freshParser, false)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(movieReader, reusedParser, true)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!startSim()) {
        std::fprintf(stderr, "provider-sim did not start\n");
        return 1;
    }
    dataDir = new QTemporaryDir;
    warmProvider();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    boxstore::BoxStore::instance().closeAll();
    delete dataDir;
    stopSim();
    return 0;
}
