#pragma once
// Everything the program keeps between runs: the core box (device identity, playlists,
// languages, preferences) and the data box of the active playlist (catalogue caches,
// favourites, watched marks, resume positions, locked categories).
#include <QCoroTask>
#include <QFuture>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/enums.h"
#include "repositories/playlist_session.h"
#include "repositories/save_result.h"

namespace boxstore {
class Box;
}
namespace platform {
class SecretStore;
}

// Waits for every save and answers the first failure (ok when all succeeded).
QCoro::Task<SaveResult> allSaved(std::vector<QCoro::Task<SaveResult>> saves);

class StorageRepository {
public:
    StorageRepository();
    ~StorageRepository();

    // Opens "tavlo-core-box" in localDataPath. False (with lastError()) when the box
    // cannot be opened, e.g. another running copy holds its lock.
    QCoro::Task<bool> initCoreStorage();
    // Opens the playlist's box and makes it the data box of a new active session with the
    // given account (see startSession): tests and tools, which have no playlist selection.
    QCoro::Task<bool> initDataStorage(const QString& playlistId, PlaylistAccount account = {});
    // Opens a playlist's data box (or hands back the open one) without making it active.
    QCoro::Task<std::shared_ptr<boxstore::Box>> openDataBox(QString playlistId);
    // For a data box that cannot be opened (damaged beyond recovery, unreadable): its files
    // are moved aside (renamed with ".damaged-<UTC time>" appended, never deleted) and an
    // empty box is opened in its place. Null when even that fails (lastError() says why).
    QCoro::Task<std::shared_ptr<boxstore::Box>> openDataBoxAfresh(QString playlistId);
    // Makes a playlist active: a new session over its box and account. The previous session
    // ends (its running work drops its results) and its box is closed, unless it is the
    // same box.
    QCoro::Task<SessionPtr> startSession(QString playlistId, std::shared_ptr<boxstore::Box> box,
                                         PlaylistAccount account);
    // The active playlist's session; null before the first selection. Any thread.
    SessionPtr activeSession() const;
    // Closes a playlist's data box (opening it first when it is not open), so its
    // writes are on disk; the file stays. Ends the session when it is the active playlist's.
    QCoro::Task<void> closeDataStorage(const QString& playlistId);
    static QString setBoxName(const QString& playlistId);

    // A secret key's value found in the clear (written before sealing existed) is sealed
    // in the box on this first read; the plain text is returned either way.
    QString getCoreData(const QString& key) const;
    // Both saves put the value at once (the next get reads it) and answer when the box's
    // writer has written it, on the calling thread's event loop: the caller never waits
    // for the disk, and a failing disk shows in the answer. The playlist list, the lock
    // code and the device key are synced to the disk first (see isDurableKey). The save
    // happens whether or not the answer is awaited; a failure is logged either way.
    QCoro::Task<SaveResult> saveCoreData(QString key, QString value);
    QString getStringData(const QString& key) const;
    // Fails without an active playlist.
    QCoro::Task<SaveResult> saveStringData(QString key, QString value);
    // The same for UTF-8 bytes kept as they are (large catalogue copies).
    std::optional<std::string> getBytesData(std::string_view key) const;
    bool saveBytesData(std::string_view key, std::string_view value);

    QStringList getWatchedContents(ContentsType kind) const;
    QStringList getFavoriteContents(ContentsType kind) const;
    QStringList getLockedCategories(ContentsType kind) const;

    bool hasCoreBox() const { return coreBox_ != nullptr; }
    bool hasDataBox() const { return dataBox() != nullptr; }
    QString lastError() const { return lastError_; }
    // Blocks until every write so far is on disk (tests, tools, orderly shutdown; never the
    // UI thread while it runs); not ok when a box's file is behind what it holds.
    SaveResult flush();

    // Core-box keys kept sealed at rest: playlist URLs carry provider passwords.
    static bool isSecretKey(const QString& key);
    // Core-box keys written with Durability::Synced: the values whose loss hurts most
    // (the playlist list, the lock code, the device key).
    static bool isDurableKey(const QString& key);

private:
    QCoro::Task<std::shared_ptr<boxstore::Box>> openBox(QString name);

    QCoro::Task<void> closeBox(std::shared_ptr<boxstore::Box> box);
    // saveCoreData's put: seals a secret, puts, and answers when the writer has written it.
    QFuture<SaveResult> putCore(const QString& key, const QString& value);

    // Workers read the active session while the UI thread may switch playlists, so the
    // handle itself is taken under a lock.
    std::shared_ptr<boxstore::Box> dataBox() const;

    std::shared_ptr<boxstore::Box> coreBox_;
    mutable std::mutex sessionMutex_;
    SessionPtr session_;
    // Opening and closing boxes run here one after the other, so a box being closed is
    // never handed out again by an open that overtook it.
    QThreadPool boxThread_;
    std::unique_ptr<platform::SecretStore> secrets_;
    QString lastError_;
};
