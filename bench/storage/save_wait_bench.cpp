// How long the UI thread waits in a save while the data box is busy: a 40 MB catalogue
// copy is being written (from a worker, as the catalogue loader does) and the rewrite it
// sets off (superseded bytes then outweigh live ones) is under way. The main thread stands
// in for the UI thread: every 5 ms a timer saves a favourite list and measures
//   - the wait: how long the save call kept the thread (the figure that matters), and
//   - the answer: how long until the writer's report arrived on the thread (not a wait:
//     the thread drew frames meanwhile),
// and, as a control, the longest time 50 µs of plain work took on the same thread (on a
// busy machine any stretch may lose the processor now and then).
// The same scenario is run once more the way saves worked before, a put followed by a
// flush of the box's queue, for comparison.
//
//   save_wait_bench [rounds]   (default 3)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent>

#include <QCoroFuture>
#include <QCoroTask>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "box_store/box_store.h"
#include "core/globals.h"
#include "repositories/storage_repository.h"

namespace {

constexpr size_t kCatalogue = 40u << 20;

struct Figures {
    int saves = 0;
    double longestWaitMs = 0;
    double medianWaitMs = 0;
    double longestAnswerMs = 0;
    // 50 µs of plain work timed on the same thread: on a loaded machine the thread may
    // lose the processor in any stretch, save or not.
    double longestControlMs = 0;
    double busyMs = 0;  // how long the catalogue write and the rewrite took
    uint64_t compactions = 0;
};

QCoro::Task<void> answered(QCoro::Task<SaveResult> saving, QElapsedTimer started, double* longest, int* pending)
{
    co_await saving;
    *longest = std::max(*longest, started.nsecsElapsed() / 1e6);
    --*pending;
}

Figures run(bool flushEachSave, int round)
{
    QTemporaryDir dir;
    localDataPath = dir.path();
    Figures f;
    {
        StorageRepository storage;
        QCoro::waitFor(storage.initCoreStorage());
        SessionPtr session = QCoro::waitFor(storage.initDataStorage(QString::number(round)));
        // Two earlier copies: superseded bytes equal live ones, the next copy tips it.
        session->putBytes("saved-movies", std::string(kCatalogue, 'a'));
        session->putBytes("saved-movies", std::string(kCatalogue, 'b'));
        storage.flush();
        const uint64_t compactionsBefore = session->dataBox()->stats().compactions;

        std::vector<double> waits;
        int pending = 0;
        QElapsedTimer busy;
        busy.start();
        std::atomic<bool> copyQueued{false};
        // The copy goes in from a worker, as the catalogue loader puts it.
        auto copying = QtConcurrent::run([session, &copyQueued] {
            session->putBytes("saved-movies", std::string(kCatalogue, 'c'));
            copyQueued = true;
        });
        QString favourites;
        int n = 0;
        QTimer tick;
        tick.setInterval(5);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            favourites += QString::number(n++) + QLatin1Char(',');
            QElapsedTimer wait;
            wait.start();
            auto saving = session->saveString(QStringLiteral("favorite-movies"), favourites);
            if (flushEachSave) session->dataBox()->flush();
            const qint64 took = wait.nsecsElapsed();
            waits.push_back(took / 1e6);
            // 50 µs of spinning, about what a save takes.
            QElapsedTimer control;
            control.start();
            qint64 last = 0, spun = 0;
            while (spun < 50000) {
                const qint64 now = control.nsecsElapsed();
                spun += std::min<qint64>(now - last, 100000);  // a stretch off the processor counts once
                last = now;
            }
            f.longestControlMs = std::max(f.longestControlMs, control.nsecsElapsed() / 1e6);
            ++pending;
            answered(std::move(saving), wait, &f.longestAnswerMs, &pending);
        });
        tick.start();
        // Until the copy is written and the rewrite it set off has ended.
        while (true) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (!copyQueued) continue;
            const auto stats = session->dataBox()->stats();
            if (stats.compactions > compactionsBefore && stats.supersededBytes < kCatalogue) break;
            if (busy.elapsed() > 120000) break;
        }
        f.busyMs = busy.elapsed();
        tick.stop();
        while (pending > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        copying.waitForFinished();
        f.compactions = session->dataBox()->stats().compactions - compactionsBefore;
        f.saves = int(waits.size());
        std::sort(waits.begin(), waits.end());
        if (!waits.empty()) {
            f.longestWaitMs = waits.back();
            f.medianWaitMs = waits[waits.size() / 2];
        }
    }
    boxstore::BoxStore::instance().closeAll();
    return f;
}

void print(const char* name, const Figures& f)
{
    std::printf(
        "%-22s saves %4d  UI wait: longest %8.3f ms, median %6.3f ms  (50 us of plain work: "
        "longest %7.3f ms)  answer: longest %7.1f ms  (copy + rewrite %5.0f ms, %llu rewrite(s))\n",
        name, f.saves, f.longestWaitMs, f.medianWaitMs, f.longestControlMs, f.longestAnswerMs, f.busyMs,
        static_cast<unsigned long long>(f.compactions));
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::printf("A save every 5 ms while a 40 MB catalogue copy is written and the box is rewritten\n");
    for (int i = 0; i < rounds; ++i) print("reported save (now)", run(false, i));
    for (int i = 0; i < rounds; ++i) print("put + flush (before)", run(true, 100 + i));
    return 0;
}
