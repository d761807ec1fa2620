/*
 * Keeps the core box and the playlists' data boxes. Every open and close of a box runs in turn on
 * the one-thread pool boxThread_, and the coroutine awaits it, so the calling thread does none of
 * that file work. A data box reaches callers only inside a PlaylistSession: startSession and
 * closeDataStorage swap lastSession_ under sessionMutex_, end the replaced session, and close its
 * box after the lock is released. Secret core keys go through SecretStore: putCore seals a value
 * before the put, and getCoreData reveals it after the read, resealing any value it finds in the
 * clear.
 */
#include "repositories/storage_repository.h"

#include <QCoroFuture>
#include <QPromise>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QtConcurrent>

#include "box_store/box_store.h"
#include "core/globals.h"
#include "core/logging.h"
#include "core/text_util.h"
#include "platform/secret_store.h"
#include "repositories/box_saves.h"

#include <utility>

namespace {

// Answers empty text both for a missing box and for a missing key, so a caller cannot tell them
// apart; the stored bytes are read as UTF-8.
QString readBox(const std::shared_ptr<boxstore::Box>& box, const QString& key)
{
    if (!box) return {};
    const std::optional<std::string> v = box->get(utf8(key));
    if (!v) return {};
    return QString::fromUtf8(v->data(), qsizetype(v->size()));
}

}  // namespace

StorageRepository::StorageRepository()
{
    // With one thread, opens and closes run in the order they were queued, so a close queued
    // before an open of the same name finishes first.
    boxThread_.setMaxThreadCount(1);
}

StorageRepository::~StorageRepository()
{
    // Blocks until every open or close already queued on boxThread_ has run.
    boxThread_.waitForDone();
}

bool StorageRepository::isSecretKey(const QString& key)
{
    // Only these three keys are sealed at rest; any other core key is stored as given.
    return key == QLatin1String("playlists") || key == QLatin1String("lock-code") || key == QLatin1String("device-key");
}

bool StorageRepository::isDurableKey(const QString& key)
{
    // The same three keys are written with Durability::Synced; every other core key is written
    // Buffered.
    return key == QLatin1String("playlists") || key == QLatin1String("lock-code") || key == QLatin1String("device-key");
}

QString StorageRepository::setBoxName(const QString& playlistId)
{
    // For example, playlist "42" gives box "tavlo-42", which is also the stem of its file names in
    // localDataPath (see openDataBoxAfresh).
    return QStringLiteral("tavlo-") + playlistId;
}

using namespace box_saves;

QCoro::Task<std::shared_ptr<boxstore::Box>> StorageRepository::openBox(QString name)
{
    // Copied into std::string before the task is queued, so the work on boxThread_ reads no
    // QString shared with this thread.
    const std::string folder = utf8(localDataPath);
    const std::string boxName = utf8(name);
    // Opening walks the whole file: keep it off the UI thread.
    // The future is made before the co_await: GCC 12 destroys lambda temporaries
    // inside a co_await expression twice.
    QFuture<boxstore::OpenResult> opening = QtConcurrent::run(
        &boxThread_, [folder, boxName] { return boxstore::BoxStore::instance().open(boxName, folder); });
    boxstore::OpenResult result = co_await opening;
    // On failure the reason is kept in lastError_ and a null box is answered; every caller tests
    // for null.
    if (!result) {
        lastError_ = QStringLiteral("cannot open box %1: %2").arg(name, QString::fromStdString(result.error));
        qCWarning(lcStorage) << lastError_;
        co_return std::shared_ptr<boxstore::Box>();
    }
    qCInfo(lcStorage) << "box" << name << "opened";
    co_return result.box;
}

QCoro::Task<bool> StorageRepository::initCoreStorage()
{
    // The secret store is made only once the core box has opened.
    coreBox_ = co_await openBox(QStringLiteral("tavlo-core-box"));
    if (coreBox_) secrets_ = std::make_unique<platform::SecretStore>(localDataPath);
    co_return coreBox_ != nullptr;
}

QCoro::Task<SessionPtr> StorageRepository::initDataStorage(QString playlistId, PlaylistAccount account)
{
    auto box = co_await openDataBox(playlistId);
    // Without a box no session is started, so lastSession_ and the previous session are left as
    // they were.
    if (!box) co_return SessionPtr();
    SessionPtr session = co_await startSession(std::move(playlistId), std::move(box), std::move(account));
    co_return session;
}

QCoro::Task<std::shared_ptr<boxstore::Box>> StorageRepository::openDataBox(QString playlistId)
{
    auto box = co_await openBox(setBoxName(playlistId));
    co_return box;
}

QCoro::Task<std::shared_ptr<boxstore::Box>> StorageRepository::openDataBoxAfresh(QString playlistId)
{
    // For example, playlist "42" gives the stem <localDataPath>/tavlo-42, and the suffix stamps
    // the current UTC time to the second.
    const QString stem = localDataPath + QLatin1Char('/') + setBoxName(playlistId);
    const QString suffix = QStringLiteral(".damaged-") + QDateTime::currentDateTimeUtc().toString("yyyyMMdd-HHmmss");
    // On the box thread, after any open or close of the box still under way.
    QFuture<QStringList> moving = QtConcurrent::run(&boxThread_, [stem, suffix] {
        QStringList failed;
        // A file that does not exist is skipped. A rename that fails is collected and the loop
        // goes on, so the caller learns every path that was left in place.
        for (const char* ending : {".box", ".boxc", ".box.tail"}) {
            const QString path = stem + QLatin1String(ending);
            if (QFileInfo::exists(path) && !QDir().rename(path, path + suffix)) failed << path;
        }
        return failed;
    });
    const QStringList failed = co_await moving;
    // If any file is still in place, no open is attempted, because it would read the same file
    // again.
    if (!failed.isEmpty()) {
        lastError_ = QStringLiteral("cannot move aside %1").arg(failed.join(QStringLiteral(", ")));
        qCWarning(lcStorage) << lastError_;
        co_return std::shared_ptr<boxstore::Box>();
    }
    qCInfo(lcStorage) << "data box of playlist" << playlistId << "moved aside with" << suffix;
    // The same name as before: with the old files moved aside, the open starts an empty box.
    auto box = co_await openBox(setBoxName(playlistId));
    co_return box;
}

QCoro::Task<SessionPtr> StorageRepository::startSession(QString playlistId, std::shared_ptr<boxstore::Box> box,
                                                        PlaylistAccount account)
{
    // Made before the lock, so that inside the lock there is only a pointer exchange.
    auto session = std::make_shared<const PlaylistSession>(std::move(playlistId), std::move(box), std::move(account));
    SessionPtr previous;
    {
        std::lock_guard lock(sessionMutex_);
        previous = std::exchange(lastSession_, session);
    }
    if (previous) {
        // Ended before its box is closed, so work still running for the previous session sees
        // isActive() false and has its writes refused.
        previous->end();
        // Every box ever opened would otherwise stay in memory with its writer thread.
        if (previous->dataBox() && previous->dataBox() != session->dataBox()) co_await closeBox(previous->dataBox());
    }
    // The new session is answered only after the previous box has closed.
    co_return session;
}

QCoro::Task<void> StorageRepository::closeBox(std::shared_ptr<boxstore::Box> box)
{
    // The lambda holds its own shared_ptr, so the box lives until close() has run; being queued on
    // boxThread_ puts the close after any open already pending.
    QFuture<void> closing = QtConcurrent::run(&boxThread_, [box] { box->close(); });
    co_await closing;
}

QCoro::Task<void> StorageRepository::closeDataStorage(const QString& playlistId)
{
    // Opened only to get a handle. If it cannot be opened, nothing is closed and the last session
    // keeps running.
    auto box = co_await openBox(setBoxName(playlistId));
    if (!box) co_return;
    SessionPtr ended;
    {
        std::lock_guard lock(sessionMutex_);
        // Only a session over this very box is dropped; a last session over another playlist's box
        // stays active.
        if (lastSession_ && lastSession_->dataBox() == box) ended = std::exchange(lastSession_, nullptr);
    }
    if (ended) ended->end();
    co_await closeBox(box);
}

QString StorageRepository::getCoreData(const QString& key) const
{
    const QString stored = readBox(coreBox_, key);
    // Non-secret keys, and every key when no secret store exists, answer the stored text
    // unchanged.
    if (!isSecretKey(key) || !secrets_) return stored;
    // Empty text is never sealed, and text that is already sealed goes on to reveal below.
    if (!stored.isEmpty() && !platform::SecretStore::isSealed(stored)) {
        // Written in the clear by an older version: sealed now, so that it is kept in the
        // clear no longer than this first read. The read answers with the text either way.
        if (const std::optional<QString> sealed = secrets_->protect(stored)) {
            // Written Synced, like the other durable keys; a refused put is only logged, because
            // the read still answers the plain text.
            logRefusedPut(key, coreBox_->put(utf8(key), utf8(*sealed), boxstore::Durability::Synced));
            // The plain frame would stay in the file until the next rewrite: rewrite now
            // (in the background, after the sealed value is written).
            coreBox_->compact([key](const boxstore::WriteResult& done) {
                if (!done.ok())
                    qCWarning(lcStorage).nospace()
                        << "plain " << key << " not yet rewritten: " << QString::fromStdString(done.error);
            });
        } else
            qCWarning(lcStorage).nospace() << "cannot seal " << key << ": " << secrets_->lastError();
        return stored;
    }
    // A sealed value that cannot be revealed reads as empty text, the same as a missing key.
    return secrets_->reveal(stored).value_or(QString());
}

QCoro::Task<SaveResult> allSaved(std::vector<QCoro::Task<SaveResult>> saves)
{
    // Starts as ok, so an empty list answers ok.
    SaveResult all{true, {}};
    for (auto& save : saves) {
        const SaveResult one = co_await save;
        // Every task is awaited even after a failure. Only the first failure, in list order, is
        // kept.
        if (!one && all) all = one;
    }
    co_return all;
}

QCoro::Task<SaveResult> StorageRepository::saveCoreData(QString key, QString value)
{
    // Everything up to the first co_await runs at once: the value is in the box before
    // this returns to the caller.
    QFuture<SaveResult> saving = putCore(key, value);
    co_return co_await saving;
}

QFuture<SaveResult> StorageRepository::putCore(const QString& key, const QString& value)
{
    // Without a core box the answer is a finished not-saved result, and nothing is put.
    if (!coreBox_) return finished(notSaved(key, QStringLiteral("the core box is not open")));
    QString stored = value;
    // Empty text is stored unsealed, so clearing a secret key needs no working secret store.
    if (isSecretKey(key) && secrets_ && !value.isEmpty()) {
        const std::optional<QString> sealed = secrets_->protect(value);
        if (!sealed) {
            // Never stored in the clear: the box keeps what it had.
            lastError_ = QStringLiteral("cannot seal %1: %2").arg(key, secrets_->lastError());
            // The put is skipped, so the box keeps its earlier sealed value.
            return finished(notSaved(key, lastError_));
        }
        stored = *sealed;
    }
    // The three durable keys are Synced and the rest Buffered; the future finishes once the writer
    // has written the value.
    return putReported(*coreBox_, key, utf8(stored),
                       isDurableKey(key) ? boxstore::Durability::Synced : boxstore::Durability::Buffered);
}

std::shared_ptr<boxstore::Box> StorageRepository::lastDataBox() const
{
    std::lock_guard lock(sessionMutex_);
    // Read under the lock because startSession and closeDataStorage replace lastSession_.
    return lastSession_ ? lastSession_->dataBox() : nullptr;
}

SaveResult StorageRepository::flush()
{
    SaveResult result{true, {}};
    // Every box is flushed even after an earlier failure; only the first error is kept in the
    // result.
    auto check = [&result](const std::shared_ptr<boxstore::Box>& box) {
        if (!box) return;
        const boxstore::WriteResult flushed = box->flush();
        if (flushed.ok() || !result.ok) return;
        result = SaveResult{false, QString::fromStdString(flushed.error)};
    };
    // Core box first, then the data box of the last session; a missing box counts as flushed.
    check(coreBox_);
    check(lastDataBox());
    return result;
}
