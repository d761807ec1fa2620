#include "repositories/box_saves.h"

#include <QPromise>

#include <memory>

#include "box_store/box_store.h"
#include "core/logging.h"
#include "core/text_util.h"

namespace box_saves {

// A put that was refused or not written (disk full, I/O error): the value stays in
// memory, and the log says why.
void logRefusedPut(const QString& key, const boxstore::WriteResult& result)
{
    if (!result.ok())
        qCWarning(lcStorage).nospace() << "put of " << key << ": " << boxstore::writeStatusName(result.status) << ", "
                                       << QString::fromStdString(result.error);
}

SaveResult notSaved(const QString& key, const QString& why)
{
    qCWarning(lcStorage).nospace() << "put of " << key << ": " << why;
    return SaveResult{false, why};
}

static SaveResult fromWrite(const boxstore::WriteResult& result)
{
    if (result.ok()) return SaveResult{true, {}};
    return SaveResult{false, QStringLiteral("%1: %2").arg(QString::fromLatin1(boxstore::writeStatusName(result.status)),
                                                          QString::fromStdString(result.error))};
}

// Puts the value; the future ends when the box's writer has written it (or at once when
// the box refused it). The writer thread only fills in the promise; whoever awaits the
// future hears of it on their own thread.
QFuture<SaveResult> putReported(boxstore::Box& box, const QString& key, const std::string& bytes,
                                boxstore::Durability durability)
{
    auto promise = std::make_shared<QPromise<SaveResult>>();
    QFuture<SaveResult> future = promise->future();
    promise->start();
    auto finish = [promise, key](const boxstore::WriteResult& written) {
        logRefusedPut(key, written);
        promise->addResult(fromWrite(written));
        promise->finish();
    };
    const boxstore::WriteResult queued = box.put(utf8(key), bytes, durability, finish);
    if (!queued.stored()) finish(queued);
    return future;
}

QFuture<SaveResult> finished(SaveResult result)
{
    QPromise<SaveResult> promise;
    QFuture<SaveResult> future = promise.future();
    promise.start();
    promise.addResult(std::move(result));
    promise.finish();
    return future;
}

}  // namespace box_saves
