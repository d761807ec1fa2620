#include "repositories/playlist_session.h"

#include <QPromise>

#include "box_store/box_store.h"
#include "core/globals.h"
#include "core/text_util.h"

PlaylistAccount PlaylistAccount::fromGlobals()
{
    PlaylistAccount a;
    a.serverUrl = ::serverUrl;
    a.username = ::xtreamUsername;
    a.password = ::xtreamPassword;
    a.playerApiUrl = ::playerApiUrl;
    a.isM3u = ::isM3uPlaylist;
    a.serverTimeOffset = ::serverTimeOffset;
    return a;
}

void PlaylistAccount::publishToGlobals() const
{
    ::serverUrl = serverUrl;
    ::xtreamUsername = username;
    ::xtreamPassword = password;
    ::playerApiUrl = playerApiUrl;
    ::isM3uPlaylist = isM3u;
    ::serverTimeOffset = serverTimeOffset;
}

PlaylistSession::PlaylistSession(QString playlistId, std::shared_ptr<boxstore::Box> dataBox, PlaylistAccount account)
    : playlistId_(std::move(playlistId)), box_(std::move(dataBox)), account_(std::move(account))
{}

PlaylistSession::~PlaylistSession() = default;

QString PlaylistSession::getString(const QString& key) const
{
    const std::optional<std::string> v = getBytes(utf8(key));
    if (!v) return {};
    return QString::fromUtf8(v->data(), qsizetype(v->size()));
}

bool PlaylistSession::putString(const QString& key, const QString& value) const
{
    return putBytes(utf8(key), utf8(value));
}

std::optional<std::string> PlaylistSession::getBytes(std::string_view key) const
{
    if (!box_) return std::nullopt;
    return box_->get(key);
}

bool PlaylistSession::putBytes(std::string_view key, std::string_view value) const
{
    if (!box_ || !isActive()) return false;
    return box_->put(key, value).ok();
}

QFuture<SaveResult> PlaylistSession::putBytesReported(std::string_view key, std::string_view value) const
{
    auto promise = std::make_shared<QPromise<SaveResult>>();
    QFuture<SaveResult> future = promise->future();
    promise->start();
    auto finish = [promise](const boxstore::WriteResult& written) {
        promise->addResult(written.ok() ? SaveResult{true, {}}
                                        : SaveResult{false, QString::fromStdString(written.error)});
        promise->finish();
    };
    if (!box_ || !isActive()) {
        finish({boxstore::WriteStatus::Closed, "the playlist is no longer active"});
        return future;
    }
    const boxstore::WriteResult queued = box_->put(key, value, boxstore::Durability::Buffered, finish);
    if (!queued.stored()) finish(queued);
    return future;
}
