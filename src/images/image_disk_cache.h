#pragma once
#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>

#include <list>
#include <optional>

namespace images {

// The downloaded bytes of pictures, one file per address (named by a hash of it) in a
// folder of its own, kept under a total size by dropping the least recently used. The
// order of use is kept in memory and in the files' modification times, so it survives a
// restart. Writes go to a temporary file renamed into place: a crash never leaves half a
// picture under a cache name.
//
// Thread-safe; meant for worker threads (the first call reads the folder).
class ImageDiskCache {
public:
    ImageDiskCache(QString folder, qint64 maxBytes);

    std::optional<QByteArray> read(const QString& address);
    // False when the file could not be written (or is larger than the whole bound).
    bool write(const QString& address, const QByteArray& bytes);
    void remove(const QString& address);

    qint64 totalBytes();
    int count();
    QString folder() const { return folder_; }
    QString pathFor(const QString& address) const;
    static QString keyFor(const QString& address);

private:
    struct Entry {
        qint64 size = 0;
        std::list<QString>::iterator use;  // position in useOrder_
    };
    void loadLocked();
    void touchLocked(Entry& entry);
    void evictLocked();
    void forgetLocked(const QString& key);

    const QString folder_;
    const qint64 maxBytes_;
    QMutex mutex_;
    bool loaded_ = false;
    qint64 total_ = 0;
    QHash<QString, Entry> entries_;
    std::list<QString> useOrder_;  // most recently used first
};

}  // namespace images
