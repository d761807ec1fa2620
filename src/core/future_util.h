#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QThread>

#include <type_traits>
#include <utility>

// Calls `done` on `context`'s thread once `future` has finished, with its result (nothing
// for a QFuture<void>), and never once `context` is gone. Call it on `context`'s thread.
//
// Use this rather than QFuture::then(context, ...) for a future that another thread
// finishes: when the finishing thread and the attaching one meet, Qt 6.4 runs such a
// continuation twice, the second time with the promise it has already given away, and the
// program crashes. A QFutureWatcher takes the future's state under the future's own lock.
template <class T, class Done>
void whenFinished(const QFuture<T>& future, QObject* context, Done done)
{
    Q_ASSERT(context && QThread::currentThread() == context->thread());
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, done = std::move(done)]() mutable {
        watcher->deleteLater();
        if constexpr (std::is_void_v<T>)
            done();
        else if (watcher->future().resultCount() > 0)
            done(watcher->result());
    });
    watcher->setFuture(future);
}
