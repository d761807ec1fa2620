#pragma once
// Everything the program keeps between runs: the core box (device identity, playlists,
// languages, preferences) and the data box of the active playlist (catalogue caches,
// favourites, watched marks, resume positions, locked categories).
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>

#include "models/enums.h"

namespace boxstore { class Box; }
namespace platform { class SecretStore; }

class StorageRepository {
public:
    StorageRepository();
    ~StorageRepository();

    // Opens "tavlo-core-box" in localDataPath. False (with lastError()) when the box
    // cannot be opened, e.g. another running copy holds its lock.
    QCoro::Task<bool> initCoreStorage();
    // Opens the playlist's box and makes it the data box. The previous one stays open.
    QCoro::Task<bool> initDataStroage(const QString& playlistId);
    // Closes a playlist's data box (opening it first when it is not open), so its
    // writes are on disk; the file stays.
    QCoro::Task<void> closeDataStorage(const QString& playlistId);
    static QString setBoxName(const QString& playlistId);

    QString getCoreData(const QString& key) const;
    void saveCoreData(const QString& key, const QString& value);
    QString getStringData(const QString& key) const;
    void saveStringData(const QString& key, const QString& value);

    QStringList getWatchedContents(ContentsType kind) const;
    QStringList getFavoriteContents(ContentsType kind) const;
    QStringList getLockedCategories(ContentsType kind) const;

    bool hasCoreBox() const { return coreBox_ != nullptr; }
    bool hasDataBox() const { return dataBox() != nullptr; }
    QString lastError() const { return lastError_; }
    // Waits until every write so far is on disk (tests, orderly shutdown).
    void flush();

    // Core-box keys kept sealed at rest: playlist URLs carry provider passwords.
    static bool isSecretKey(const QString& key);

private:
    QCoro::Task<std::shared_ptr<boxstore::Box>> openBox(QString name);
    QStringList splitList(const QString& key) const;

    // The catalogue loaders read and write the data box from worker threads while the
    // UI thread may switch playlists, so the handle itself is taken under a lock.
    std::shared_ptr<boxstore::Box> dataBox() const;
    void setDataBox(std::shared_ptr<boxstore::Box> box);

    std::shared_ptr<boxstore::Box> coreBox_;
    mutable std::mutex dataBoxMutex_;
    std::shared_ptr<boxstore::Box> dataBox_;
    std::unique_ptr<platform::SecretStore> secrets_;
    QString lastError_;
};

// Comma-joined id lists: an empty text is the empty list; any other text splits on
// ",", keeping empty elements ("5," is "5" and "").
QStringList splitCommaList(const QString& stored);
