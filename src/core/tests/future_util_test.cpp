#include "core/future_util.h"

#include <QCoreApplication>
#include <QPromise>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

QCoreApplication* application()
{
    static int argc = 1;
    static char name[] = "future_util_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    return QCoreApplication::instance();
}

// Runs the event loop until `done` or a generous deadline.
template <class Done>
bool spinUntil(Done done, int ms = 10000)
{
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void spinFor(int ms)
{
    spinUntil([] { return false; }, ms);
}

}  // namespace

// Finished before, finished later on another thread, canceled, a void future: the call
// comes once, on the context's thread, with the result; a canceled one never calls.
TEST(WhenFinished, CallsOnceOnTheContextsThreadWithTheResult)
{
    application();
    QObject context;
    struct Case {
        const char* name;
        bool finishBefore;
        bool cancel;
    };
    for (const Case& c :
         {Case{"finished before", true, false}, Case{"finished later", false, false}, Case{"canceled", false, true}}) {
        SCOPED_TRACE(c.name);
        auto promise = std::make_shared<QPromise<int>>();
        promise->start();
        auto finish = [promise, cancel = c.cancel] {
            if (cancel)
                promise->future().cancel();
            else
                promise->addResult(42);
            promise->finish();
        };
        if (c.finishBefore) finish();
        int calls = 0;
        int got = 0;
        QThread* calledOn = nullptr;
        whenFinished(promise->future(), &context, [&](int value) {
            ++calls;
            got = value;
            calledOn = QThread::currentThread();
        });
        std::thread finisher;
        if (!c.finishBefore) finisher = std::thread(finish);
        if (finisher.joinable()) finisher.join();
        if (c.cancel) {
            spinFor(50);
            EXPECT_EQ(calls, 0);
            continue;
        }
        ASSERT_TRUE(spinUntil([&] { return calls > 0; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(got, 42);
        EXPECT_EQ(calledOn, context.thread());
    }

    QPromise<void> done;
    done.start();
    bool called = false;
    whenFinished(done.future(), &context, [&] { called = true; });
    done.finish();
    EXPECT_TRUE(spinUntil([&] { return called; }));
}

TEST(WhenFinished, NeverCallsOnceTheContextIsGone)
{
    application();
    QPromise<int> promise;
    promise.start();
    bool called = false;
    {
        QObject context;
        whenFinished(promise.future(), &context, [&](int) { called = true; });
    }
    promise.addResult(1);
    promise.finish();
    spinFor(50);
    EXPECT_FALSE(called);
}

// The box writer finishes a save's future while the UI thread attaches to it. Attached
// with QFuture::then(context, ...), an unlucky meeting runs the continuation twice and
// crashes; every one of these must be answered exactly once.
TEST(WhenFinished, AFutureFinishedOnAnotherThreadWhileAttachingIsAnsweredOnce)
{
    application();
    QObject context;
    constexpr int kRounds = 20000;
    int calls = 0;
    for (int i = 0; i < kRounds; ++i) {
        auto promise = std::make_shared<QPromise<int>>();
        promise->start();
        std::atomic<bool> go{false};
        std::thread finisher([&] {
            while (!go.load(std::memory_order_acquire)) {
            }
            promise->addResult(i);
            promise->finish();
        });
        go.store(true, std::memory_order_release);
        whenFinished(promise->future(), &context, [&calls](int) { ++calls; });
        finisher.join();
        if (i % 500 == 0) QCoreApplication::processEvents();
    }
    ASSERT_TRUE(spinUntil([&] { return calls >= kRounds; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, kRounds);
}
