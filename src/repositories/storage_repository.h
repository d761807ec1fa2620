#pragma once
// Everything the program keeps between runs: the core box (device identity, playlists,
// languages, preferences), and the playlists' data boxes (catalogue caches, favourites,
// watched marks, resume positions, locked categories), which it opens, hands to the
// sessions it starts and closes. A data box is read and written only through the
// PlaylistSession that holds it.
#include <QCoroTask>
#include <QFuture>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <memory>
#include <mutex>
#include <vector>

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
    // Opens the playlist's box and starts a session over it with the given account (see
    // startSession): tests and tools, which have no playlist selection. Null when the box
    // cannot be opened (lastError() says why).
    QCoro::Task<SessionPtr> initDataStorage(QString playlistId, PlaylistAccount account = {});
    // Opens a playlist's data box (or hands back the open one) without making it active.
    QCoro::Task<std::shared_ptr<boxstore::Box>> openDataBox(QString playlistId);
    // For a data box that cannot be opened (damaged beyond recovery, unreadable): its files
    // are moved aside (renamed with ".damaged-<UTC time>" appended, never deleted) and an
    // empty box is opened in its place. Null when even that fails (lastError() says why).
    QCoro::Task<std::shared_ptr<boxstore::Box>> openDataBoxAfresh(QString playlistId);
    // Makes a playlist active: a new session over its box and account, which the caller
    // hands on to whoever works for that playlist. The session started before it ends (its
    // running work drops its results) and its box is closed, unless it is the same box.
    QCoro::Task<SessionPtr> startSession(QString playlistId, std::shared_ptr<boxstore::Box> box,
                                         PlaylistAccount account);
    // Closes a playlist's data box (opening it first when it is not open), so its
    // writes are on disk; the file stays. Ends the last started session when it holds that box.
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

    bool hasCoreBox() const { return coreBox_ != nullptr; }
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

    // The box of the session started last (flush on exit).
    std::shared_ptr<boxstore::Box> lastDataBox() const;

    std::shared_ptr<boxstore::Box> coreBox_;
    // The session started last, kept only to end it (and close its box) when the next one
    // starts or its playlist's box is closed, and to flush its box. Nobody asks for it.
    mutable std::mutex sessionMutex_;
    SessionPtr lastSession_;
    // Opening and closing boxes run here one after the other, so a box being closed is
    // never handed out again by an open that overtook it.
    QThreadPool boxThread_;
    std::unique_ptr<platform::SecretStore> secrets_;
    QString lastError_;
};
