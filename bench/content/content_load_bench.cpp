// Loading a 150 000-item catalogue (100 000 movies, 20 000 series, 30 000 channels) from the
// local provider through ContentBloc while a 16 ms timer stands in for the UI's frames. The
// figure that matters is the longest gap between two ticks: how long the UI thread was
// kept from drawing. Two runs per load: fetched from the provider (copies cleared), and
// served from the saved copies of the previous load.
//
//   content_load_bench [--benchmark_...]   (starts provider-sim itself)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

#include "blocs/content/content_bloc.h"
#include "box_store/box_store.h"
#include "core/globals.h"
#include "repositories/content/content_repository.h"
#include "repositories/player_repository.h"
#include "repositories/storage_repository.h"

namespace {

QProcess* simProcess = nullptr;
QString simBase;

bool startSim()
{
    simProcess = new QProcess;
    simProcess->setStandardErrorFile(QProcess::nullDevice());
    simProcess->start(QStringLiteral(PROVIDER_SIM_BIN),
                      {"--port", "0", "--host", "127.0.0.1", "--movies", "100000", "--series", "20000", "--channels",
                       "30000", "--guide-channels", "0"});  // the account's XMLTV guide stays small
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

struct LoadFigures {
    double loadMs = 0;
    double maxGapMs = 0;
    qsizetype items = 0;
};

// One load through the content state, with the frame timer running.
LoadFigures loadOnce(ContentBloc& bloc)
{
    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 maxGap = 0;
    QTimer frames;
    frames.setTimerType(Qt::PreciseTimer);
    frames.setInterval(16);
    QObject::connect(&frames, &QTimer::timeout, [&] {
        const qint64 t = clock.nsecsElapsed();
        maxGap = std::max(maxGap, t - lastTick);
        lastTick = t;
    });
    clock.start();
    frames.start();
    bloc.loadContents();
    const bool finished = QTest::qWaitFor([&] { return bloc.runningHandlers() == 0; }, 600000);
    const qint64 end = clock.nsecsElapsed();
    maxGap = std::max(maxGap, end - lastTick);
    frames.stop();

    const ContentState& s = bloc.state();
    LoadFigures f;
    f.loadMs = end / 1e6;
    f.maxGapMs = maxGap / 1e6;
    f.items = finished ? s.movies.size() + s.series.size() + s.channels.size() : 0;
    return f;
}

void contentLoad(benchmark::State& state, bool fromSavedCopies)
{
    QTemporaryDir dir;
    resetGlobals();
    localDataPath = dir.path();
    PlaylistAccount account;
    account.serverUrl = simBase;
    account.username = "demo";
    account.password = "demo";
    account.playerApiUrl = simBase + "/player_api.php?username=demo&password=demo";
    {
        StorageRepository storage;
        QCoro::waitFor(storage.initCoreStorage());
        const SessionPtr session = QCoro::waitFor(storage.initDataStorage("1", account));
        ContentRepository repo(&storage);
        PlayerRepository player;
        ContentBloc bloc(&repo, &player, &storage);
        bloc.setSession(session);
        if (fromSavedCopies) loadOnce(bloc);  // fills the copies (and the period date)

        LoadFigures f;
        for (auto _ : state) {
            f = loadOnce(bloc);
            state.SetIterationTime(f.loadMs / 1000.0);
        }
        state.counters["items"] = double(f.items);
        state.counters["load_ms"] = f.loadMs;
        state.counters["max_tick_gap_ms"] = f.maxGapMs;
        std::printf("%s: %lld items in %.0f ms, longest gap between 16 ms ticks %.1f ms\n",
                    fromSavedCopies ? "saved copies" : "fetched", static_cast<long long>(f.items), f.loadMs,
                    f.maxGapMs);
        if (f.items != 150000) state.SkipWithError("the catalogue did not load whole");
        storage.flush();
    }
    boxstore::BoxStore::instance().closeAll();
}

}  // namespace

BENCHMARK_CAPTURE(contentLoad, fetched, false)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(contentLoad, savedCopies, true)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!startSim()) {
        std::fprintf(stderr, "provider-sim did not start\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    stopSim();
    return 0;
}
