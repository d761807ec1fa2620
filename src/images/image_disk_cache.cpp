/*
 * Stores downloaded picture bytes as one file per address, named by a truncated SHA-256, and
 * tracks sizes and order of use in memory, rebuilt from the folder by the first call. Public calls
 * hold the mutex only for the bookkeeping and read or write files outside it, then reconcile.
 * Eviction deletes from the least recently used end until the total fits.
 */
#include "images/image_disk_cache.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <vector>

namespace images {

namespace {
constexpr int kKeyLength = 32;  // hex digits: 128 bits of SHA-256

// Accepts exactly the 32 lowercase hex digits keyFor produces; loadLocked deletes any file that
// fails this test.
bool isCacheName(const QString& name)
{
    if (name.size() != kKeyLength) return false;
    return std::all_of(name.begin(), name.end(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
    });
}
}  // namespace

ImageDiskCache::ImageDiskCache(QString folder, qint64 maxBytes) : folder_(std::move(folder)), maxBytes_(maxBytes) {}

QString ImageDiskCache::keyFor(const QString& address)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha256).toHex().left(kKeyLength));
}

QString ImageDiskCache::pathFor(const QString& address) const
{
    return folder_ + QLatin1Char('/') + keyFor(address);
}

// The caller holds the mutex. loaded_ is set first, so an unreadable folder still counts as loaded
// and leaves the cache empty. The final eviction trims a folder that already holds more than
// maxBytes_.
void ImageDiskCache::loadLocked()
{
    if (loaded_) return;
    loaded_ = true;
    QDir dir(folder_);
    if (!dir.exists()) dir.mkpath(QStringLiteral("."));
    struct Found {
        QString key;
        qint64 size;
        QDateTime used;
    };
    std::vector<Found> found;
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : files) {
        // Anything else is a temporary file a crash left behind.
        if (!isCacheName(info.fileName())) {
            QFile::remove(info.absoluteFilePath());
            continue;
        }
        found.push_back({info.fileName(), info.size(), info.lastModified()});
    }
    // Newest modification time first, matching useOrder_, so the oldest file on disk is the first
    // one evicted.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.used > b.used; });
    for (const Found& f : found) {
        useOrder_.push_back(f.key);
        entries_.insert(f.key, Entry{f.size, std::prev(useOrder_.end())});
        total_ += f.size;
    }
    evictLocked();
}

void ImageDiskCache::touchLocked(Entry& entry)
{
    // splice relinks the node without copying, so the iterator stays valid and now equals begin().
    useOrder_.splice(useOrder_.begin(), useOrder_, entry.use);
    entry.use = useOrder_.begin();
}

// Bookkeeping only; the caller deletes the file. An unknown key is a no-op.
void ImageDiskCache::forgetLocked(const QString& key)
{
    auto it = entries_.find(key);
    if (it == entries_.end()) return;
    total_ -= it->size;
    useOrder_.erase(it->use);
    entries_.erase(it);
}

void ImageDiskCache::evictLocked()
{
    // For example, with a bound of 100 and files of 60 (oldest) and 50, the total is 110: the 60
    // goes, leaving 50, and the loop stops.
    while (total_ > maxBytes_ && !useOrder_.empty()) {
        const QString key = useOrder_.back();
        QFile::remove(folder_ + QLatin1Char('/') + key);
        forgetLocked(key);
    }
}

std::optional<QByteArray> ImageDiskCache::read(const QString& address)
{
    const QString key = keyFor(address);
    {
        QMutexLocker locker(&mutex_);
        loadLocked();
        auto it = entries_.find(key);
        if (it == entries_.end()) return std::nullopt;
        touchLocked(*it);
    }
    QFile file(folder_ + QLatin1Char('/') + key);
    // A file that has vanished or cannot be opened is forgotten, so later reads miss without
    // trying it again.
    if (!file.open(QIODevice::ReadOnly)) {
        QMutexLocker locker(&mutex_);
        forgetLocked(key);
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    // The modification time records the use for the next start.
    file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
    return bytes;
}

bool ImageDiskCache::write(const QString& address, const QByteArray& bytes)
{
    // Such a file could never fit: eviction would drop every entry, the new one included.
    if (bytes.size() > maxBytes_) return false;
    const QString key = keyFor(address);
    {
        QMutexLocker locker(&mutex_);
        loadLocked();
    }
    QSaveFile file(folder_ + QLatin1Char('/') + key);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) return false;

    QMutexLocker locker(&mutex_);
    // Forgetting first subtracts the old size when the key is being replaced. The new entry sits
    // at the front and fits the bound, so eviction stops before reaching it.
    forgetLocked(key);
    useOrder_.push_front(key);
    entries_.insert(key, Entry{bytes.size(), useOrder_.begin()});
    total_ += bytes.size();
    evictLocked();
    return true;
}

void ImageDiskCache::remove(const QString& address)
{
    const QString key = keyFor(address);
    QMutexLocker locker(&mutex_);
    loadLocked();
    QFile::remove(folder_ + QLatin1Char('/') + key);
    forgetLocked(key);
}

qint64 ImageDiskCache::totalBytes()
{
    QMutexLocker locker(&mutex_);
    loadLocked();
    return total_;
}

int ImageDiskCache::count()
{
    QMutexLocker locker(&mutex_);
    loadLocked();
    return int(entries_.size());
}

}  // namespace images
