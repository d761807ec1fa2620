#include "repositories/storage_repository.h"

#include <QCoroFuture>
#include <QtConcurrent>

#include "box_store/box_store.h"
#include "core/globals.h"
#include "core/logging.h"
#include "platform/secret_store.h"

#include <utility>

namespace {

std::string utf8(const QString& s)
{
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), size_t(b.size()));
}

QString readBox(const std::shared_ptr<boxstore::Box>& box, const QString& key)
{
    if (!box) return {};
    const std::optional<std::string> v = box->get(utf8(key));
    if (!v) return {};
    return QString::fromUtf8(v->data(), qsizetype(v->size()));
}

}  // namespace

QStringList splitCommaList(const QString& stored)
{
    if (stored.isEmpty()) return {};
    return stored.split(QLatin1Char(','));
}

StorageRepository::StorageRepository() { boxThread_.setMaxThreadCount(1); }

StorageRepository::~StorageRepository() { boxThread_.waitForDone(); }

bool StorageRepository::isSecretKey(const QString& key)
{
    return key == QLatin1String("playlists") || key == QLatin1String("lock-code") ||
           key == QLatin1String("device-key");
}

QString StorageRepository::setBoxName(const QString& playlistId) { return QStringLiteral("tavlo-") + playlistId; }

namespace {
// A put that was refused or not written (disk full, I/O error): the value stays in
// memory, and the log says why.
void logRefusedPut(const QString& key, const boxstore::WriteResult& result)
{
    if (!result.ok())
        qCWarning(lcStorage).nospace() << "put of " << key << ": " << boxstore::writeStatusName(result.status) << ", "
                                       << QString::fromStdString(result.error);
}
}  // namespace

QCoro::Task<std::shared_ptr<boxstore::Box>> StorageRepository::openBox(QString name)
{
    const std::string folder = utf8(localDataPath);
    const std::string boxName = utf8(name);
    // Opening walks the whole file: keep it off the UI thread.
    // The future is made before the co_await: GCC 12 destroys lambda temporaries
    // inside a co_await expression twice.
    QFuture<boxstore::OpenResult> opening = QtConcurrent::run(
        &boxThread_, [folder, boxName] { return boxstore::BoxStore::instance().open(boxName, folder); });
    boxstore::OpenResult result = co_await opening;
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
    coreBox_ = co_await openBox(QStringLiteral("tavlo-core-box"));
    if (coreBox_) secrets_ = std::make_unique<platform::SecretStore>(localDataPath);
    co_return coreBox_ != nullptr;
}

QCoro::Task<bool> StorageRepository::initDataStorage(const QString& playlistId)
{
    auto box = co_await openDataBox(playlistId);
    if (!box) co_return false;
    co_await startSession(playlistId, std::move(box), PlaylistAccount::fromGlobals());
    co_return true;
}

QCoro::Task<std::shared_ptr<boxstore::Box>> StorageRepository::openDataBox(QString playlistId)
{
    auto box = co_await openBox(setBoxName(playlistId));
    co_return box;
}

QCoro::Task<SessionPtr> StorageRepository::startSession(QString playlistId, std::shared_ptr<boxstore::Box> box,
                                                        PlaylistAccount account)
{
    auto session = std::make_shared<const PlaylistSession>(std::move(playlistId), std::move(box), std::move(account));
    SessionPtr previous;
    {
        std::lock_guard lock(sessionMutex_);
        previous = std::exchange(session_, session);
    }
    session->account().publishToGlobals();
    if (previous) {
        previous->end();
        // Every box ever opened would otherwise stay in memory with its writer thread.
        if (previous->dataBox() && previous->dataBox() != session->dataBox()) co_await closeBox(previous->dataBox());
    }
    co_return session;
}

SessionPtr StorageRepository::activeSession() const
{
    std::lock_guard lock(sessionMutex_);
    return session_;
}

QCoro::Task<void> StorageRepository::closeBox(std::shared_ptr<boxstore::Box> box)
{
    QFuture<void> closing = QtConcurrent::run(&boxThread_, [box] { box->close(); });
    co_await closing;
}

QCoro::Task<void> StorageRepository::closeDataStorage(const QString& playlistId)
{
    auto box = co_await openBox(setBoxName(playlistId));
    if (!box) co_return;
    SessionPtr ended;
    {
        std::lock_guard lock(sessionMutex_);
        if (session_ && session_->dataBox() == box) ended = std::exchange(session_, nullptr);
    }
    if (ended) ended->end();
    co_await closeBox(box);
}

QString StorageRepository::getCoreData(const QString& key) const
{
    const QString stored = readBox(coreBox_, key);
    if (!isSecretKey(key) || !secrets_) return stored;
    return secrets_->reveal(stored).value_or(QString());
}

void StorageRepository::saveCoreData(const QString& key, const QString& value)
{
    if (!coreBox_) return;
    QString stored = value;
    if (isSecretKey(key) && secrets_ && !value.isEmpty()) {
        const std::optional<QString> sealed = secrets_->protect(value);
        if (!sealed) {
            // Never stored in the clear: the box keeps what it had.
            lastError_ = QStringLiteral("cannot seal %1: %2").arg(key, secrets_->lastError());
            return;
        }
        stored = *sealed;
    }
    logRefusedPut(key, coreBox_->put(utf8(key), utf8(stored)));
}

std::shared_ptr<boxstore::Box> StorageRepository::dataBox() const
{
    SessionPtr session = activeSession();
    return session ? session->dataBox() : nullptr;
}

QString StorageRepository::getStringData(const QString& key) const
{
    SessionPtr session = activeSession();
    return session ? session->getString(key) : QString();
}

void StorageRepository::saveStringData(const QString& key, const QString& value)
{
    if (SessionPtr session = activeSession()) session->putString(key, value);
}

std::optional<std::string> StorageRepository::getBytesData(std::string_view key) const
{
    SessionPtr session = activeSession();
    return session ? session->getBytes(key) : std::nullopt;
}

bool StorageRepository::saveBytesData(std::string_view key, std::string_view value)
{
    SessionPtr session = activeSession();
    return session && session->putBytes(key, value);
}

QStringList StorageRepository::splitList(const QString& key) const { return splitCommaList(getStringData(key)); }

QStringList StorageRepository::getWatchedContents(ContentsType kind) const
{
    switch (kind) {
    case ContentsType::movie: return splitList(QStringLiteral("watched-movies"));
    case ContentsType::episode: return splitList(QStringLiteral("watched-episods"));
    case ContentsType::series: return splitList(QStringLiteral("watched-series"));
    case ContentsType::channel: return splitList(QStringLiteral("watched-channels"));
    default: return {};
    }
}

QStringList StorageRepository::getFavoriteContents(ContentsType kind) const
{
    switch (kind) {
    case ContentsType::movie: return splitList(QStringLiteral("favorite-movies"));
    case ContentsType::episode: return splitList(QStringLiteral("favorite-episods"));
    case ContentsType::series: return splitList(QStringLiteral("favorite-series"));
    case ContentsType::channel: return splitList(QStringLiteral("favorite-channels"));
    default: return {};
    }
}

QStringList StorageRepository::getLockedCategories(ContentsType kind) const
{
    switch (kind) {
    case ContentsType::movie:
    case ContentsType::series:
    case ContentsType::channel: return splitList(QStringLiteral("locked-channels"));
    default: return {};
    }
}

void StorageRepository::flush()
{
    if (coreBox_) coreBox_->flush();
    if (auto box = dataBox()) box->flush();
}
