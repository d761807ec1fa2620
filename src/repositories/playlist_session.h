#pragma once
// The active playlist as one object, and the one owner of everything per playlist: its id,
// its data box (catalogue copies, history, favourites, resume positions, hidden categories,
// the refresh date) and the account that playlist loading settled (server address, user
// name, password, player API address, M3U flag and address, the server's clock offset),
// from which it builds the playlist's stream addresses. Playlist selection makes it; the
// app root hands it to the state containers and the screens it builds, and a switch to
// another playlist replaces it whole. Work for a playlist takes the session when it starts
// and uses only it. When another playlist becomes active the session ends: its box refuses
// writes (and is closed by the storage service), and the work still running for it drops
// its results.
#include <QCoroTask>
#include <QFuture>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "models/enums.h"
#include "repositories/save_result.h"

namespace boxstore {
class Box;
}
namespace tavlo {
struct M3UCatchup;
}
struct ProgramModel;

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
    // The account's "exp_date" (Unix seconds) as the login answered it; none for an M3U
    // list, an account without one, or a login without an answer.
    std::optional<QString> expDate;
    // The Xtream Codes server answered the login and refused the user name or password
    // (the playlist is then tried as an M3U list, which a refusing server also refuses).
    bool loginRefused = false;
    // The login got no answer at all; the saved catalogue is loaded as it was saved.
    bool loginUnreachable = false;
};

// Comma-joined id lists: an empty text is the empty list; any other text splits on
// ",", keeping empty elements ("5," is "5" and "").
// The ending of a history key by content kind ("movies", "episods", …); "" for kinds that
// keep no list.
QString historyKindSuffix(ContentsType kind);
QStringList splitCommaList(const QString& stored);

// What a stream address is asked for.
enum class StreamKind { live, movie, episode };

class PlaylistSession {
public:
    PlaylistSession(QString playlistId, std::shared_ptr<boxstore::Box> dataBox, PlaylistAccount account);
    ~PlaylistSession();
    PlaylistSession(const PlaylistSession&) = delete;
    PlaylistSession& operator=(const PlaylistSession&) = delete;

    const QString& playlistId() const { return playlistId_; }
    const PlaylistAccount& account() const { return account_; }
    // Items of an M3U list carry their own addresses; there is no account to log in to.
    bool isM3u() const { return account_.isM3u; }

    // The address an item plays from. An M3U list's item plays from its own address
    // (`m3uUrl`); an Xtream Codes account's from server/kind/user/password/id.extension,
    // where the kind's path word is "live", "movie" or "series" and a live stream always
    // ends in ".ts". The inserted values are escaped, so any user name or password reaches
    // the right path.
    QString streamUrl(StreamKind kind, const QString& streamId, const QString& extension,
                      const QString& m3uUrl = QString()) const;
    // The archive address of a programme of a channel, asked at `nowSecs` (Unix seconds).
    // Xtream Codes: the timeshift address, start in device-local time ("yyyy-MM-dd:HH-mm"),
    // duration in whole minutes. M3U: the channel's catch-up rule applied to its live
    // address (`m3uUrl`). "" when the programme's timestamps are not numbers, or the M3U
    // channel has no rule (or one that makes no address).
    QString catchupUrl(const QString& streamId, const ProgramModel& program, const QString& m3uUrl = QString(),
                       const tavlo::M3UCatchup* catchup = nullptr, qint64 nowSecs = 0) const;

    // The playlist's history and choices as stored in its box, by kind: watched ids,
    // favourite ids (movies, episodes, series, channels; none for other kinds), and the
    // hidden categories (one list, "locked-channels", for every catalogue kind).
    QStringList watchedIds(ContentsType kind) const;
    QStringList favouriteIds(ContentsType kind) const;
    QStringList hiddenCategoryIds(ContentsType kind) const;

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
    // The same for a large value its maker is done with (a saved guide): the box keeps these
    // very bytes rather than a copy of them.
    bool putOwnedBytes(std::string_view key, std::string value) const;
    // The same, answering when the box's writer has written the value (or at once when it
    // was refused, or the session has ended). Await it, or hear it on a thread of yours with
    // whenFinished (core/future_util.h): it is finished on the writer thread.
    QFuture<SaveResult> putBytesReported(std::string_view key, std::string_view value) const;
    // Puts the text at once (the next getString reads it) and answers when the box's writer
    // has written it, on the calling thread's event loop: the caller never waits for the
    // disk, and a failing disk shows in the answer ("no playlist box is open" when the
    // session has no box or has ended). The put happens whether or not the answer is
    // awaited; a refusal is logged either way.
    QCoro::Task<SaveResult> saveString(QString key, QString value) const;
    // The same for a large value its maker is done with (a reply body): the box keeps these
    // very bytes rather than a copy of them. They must not change afterwards.
    QFuture<SaveResult> putBytesReported(std::string_view key, std::shared_ptr<const QByteArray> value) const;
    const std::shared_ptr<boxstore::Box>& dataBox() const { return box_; }

    // Marks the session as replaced. Called by the storage service.
    void end() const { ended_->store(true, std::memory_order_release); }

private:
    // Runs `put(finish)` on the box (a stored value's write then reports through `finish`).
    template <class Put>
    QFuture<SaveResult> putReported(Put put) const;

    QString playlistId_;
    std::shared_ptr<boxstore::Box> box_;
    PlaylistAccount account_;
    std::shared_ptr<std::atomic<bool>> ended_ = std::make_shared<std::atomic<bool>>(false);
};

using SessionPtr = std::shared_ptr<const PlaylistSession>;
