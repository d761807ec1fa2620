#pragma once
// The active playlist as one object: its id, its data box and the account values that
// playlist loading settled (server address, user name, password, player API address, M3U
// flag and address, the server's clock offset). Work for a playlist takes the session when
// it starts and uses only it, never the process-wide values that the next selection
// overwrites. When another playlist becomes active the session ends: its box refuses
// writes (and is closed by the storage service), and the work still running for it drops
// its results.
#include <QFuture>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "repositories/save_result.h"

namespace boxstore {
class Box;
}

// What a playlist is loaded as. Empty for a session opened without a login (tests, or a
// playlist whose address is neither an Xtream Codes account nor an M3U list yet).
struct PlaylistAccount {
    QString serverUrl;  // Xtream Codes server: scheme://host[:port], no trailing slash
    QString username;
    QString password;
    QString playerApiUrl;  // serverUrl + "/player_api.php?username=…&password=…"
    bool isM3u = false;    // loaded as an M3U list from m3uUrl
    QString m3uUrl;
    qint64 serverTimeOffset = 0;  // seconds: provider timestamp_now − time_now read as local time
    // The Xtream Codes server answered the login and refused the user name or password
    // (the playlist is then tried as an M3U list, which a refusing server also refuses).
    bool loginRefused = false;
    // The login got no answer at all; the saved catalogue is loaded as it was saved.
    bool loginUnreachable = false;

    // The values the process-wide globals hold now (for callers that still set those).
    static PlaylistAccount fromGlobals();
    // Writes the values into the process-wide globals, which screens still read.
    void publishToGlobals() const;
};

class PlaylistSession {
public:
    PlaylistSession(QString playlistId, std::shared_ptr<boxstore::Box> dataBox, PlaylistAccount account);
    ~PlaylistSession();
    PlaylistSession(const PlaylistSession&) = delete;
    PlaylistSession& operator=(const PlaylistSession&) = delete;

    const QString& playlistId() const { return playlistId_; }
    const PlaylistAccount& account() const { return account_; }

    // True until another session replaces this one (or the playlist is deleted).
    bool isActive() const { return !ended_->load(std::memory_order_acquire); }
    // Shared with the requests made for this session, which end as cancelled once it is set.
    std::shared_ptr<const std::atomic<bool>> endedFlag() const { return ended_; }

    // The playlist's data box. Reads give "" (or nothing) without a box; writes go only to
    // this playlist's box and only while the session is active. Any thread.
    QString getString(const QString& key) const;
    bool putString(const QString& key, const QString& value) const;
    // The stored UTF-8 bytes as they are, without a detour through UTF-16.
    std::optional<std::string> getBytes(std::string_view key) const;
    bool putBytes(std::string_view key, std::string_view value) const;
    // The same, answering when the box's writer has written the value (or at once when it
    // was refused, or the session has ended). Await it, or continue it on a thread of yours
    // (QFuture::then with a context object): it is finished on the writer thread.
    QFuture<SaveResult> putBytesReported(std::string_view key, std::string_view value) const;
    const std::shared_ptr<boxstore::Box>& dataBox() const { return box_; }

    // Marks the session as replaced. Called by the storage service.
    void end() const { ended_->store(true, std::memory_order_release); }

private:
    QString playlistId_;
    std::shared_ptr<boxstore::Box> box_;
    PlaylistAccount account_;
    std::shared_ptr<std::atomic<bool>> ended_ = std::make_shared<std::atomic<bool>>(false);
};

using SessionPtr = std::shared_ptr<const PlaylistSession>;
