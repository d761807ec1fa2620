/*
 * Gives a selected playlist's session its stream addresses and its key-value store in the
 * playlist's data box. For an Xtream account, streamUrl and catchupUrl build server paths from the
 * account's server, user name and password; for an M3U account they return the list's own address
 * or apply its catch-up rules. Watched, favourite and hidden lists are comma-joined id strings
 * stored under keys built from a kind suffix. Writes reach the box only while the session is
 * active. The reported variants turn the box's write callback into a QFuture<SaveResult> through a
 * shared QPromise, so a refused write and a later failure arrive the same way.
 */
#include "repositories/playlist_session.h"

#include <QCoroFuture>
#include <QPromise>

#include <QDateTime>
#include <QUrl>

#include "box_store/box_store.h"
#include "catalog/catchup_url.h"
#include "core/text_util.h"
#include "models/program_model.h"
#include "repositories/box_saves.h"

namespace {

// The path segment of an Xtream stream URL; episodes are served under "series", and an unlisted
// value gives an empty segment.
QString kindPath(StreamKind kind)
{
    switch (kind) {
        case StreamKind::live:
            return QStringLiteral("live");
        case StreamKind::movie:
            return QStringLiteral("movie");
        case StreamKind::episode:
            return QStringLiteral("series");
    }
    return QString();
}

}  // namespace

// The ending of a history key by kind; "" for kinds that keep no list.
QString historyKindSuffix(ContentsType kind)
{
    // These endings form stored keys (e.g. "watched-episods"), so changing one leaves the lists
    // saved under the old key unread.
    switch (kind) {
        case ContentsType::movie:
            return QStringLiteral("movies");
        case ContentsType::episode:
            return QStringLiteral("episods");
        case ContentsType::series:
            return QStringLiteral("series");
        case ContentsType::channel:
            return QStringLiteral("channels");
        default:
            return QString();
    }
}

QStringList splitCommaList(const QString& stored)
{
    // An empty stored string gives an empty list, not the single empty element QString::split
    // would return.
    if (stored.isEmpty()) return {};
    return stored.split(QLatin1Char(','));
}

PlaylistSession::PlaylistSession(QString playlistId, std::shared_ptr<boxstore::Box> dataBox, PlaylistAccount account)
    : playlistId_(std::move(playlistId)), box_(std::move(dataBox)), account_(std::move(account))
{}

PlaylistSession::~PlaylistSession() = default;

QString PlaylistSession::streamUrl(StreamKind kind, const QString& streamId, const QString& extension,
                                   const QString& m3uUrl) const
{
    // An M3U entry carries its own full address, which is returned unchanged.
    if (account_.isM3u) return m3uUrl;
    const QString ending = kind == StreamKind::live ? QStringLiteral("ts") : extension;
    return account_.serverUrl + QLatin1Char('/') + kindPath(kind) + QLatin1Char('/') + escaped(account_.username) +
           QLatin1Char('/') + escaped(account_.password) + QLatin1Char('/') + escaped(streamId) + QLatin1Char('.') +
           escaped(ending);
}

QString PlaylistSession::catchupUrl(const QString& streamId, const ProgramModel& program, const QString& m3uUrl,
                                    const tavlo::M3UCatchup* catchup, qint64 nowSecs) const
{
    bool startOk = false, stopOk = false;
    // Times are epoch seconds as text; surrounding spaces are trimmed, and anything non-numeric
    // gives no catch-up address.
    const qint64 start = program.startTimestamp.trimmed().toLongLong(&startOk);
    const qint64 stop = program.stopTimestamp.trimmed().toLongLong(&stopOk);
    if (!startOk || !stopOk) return QString();
    if (account_.isM3u) {
        // An M3U list needs a catch-up mode from its attributes; without one there is no catch-up.
        if (!catchup || catchup->mode.isEmpty()) return QString();
        return tavlo::catchupUrl(*catchup, m3uUrl, tavlo::CatchupTimes{start, stop, nowSecs});
    }
    // QDateTime::fromSecsSinceEpoch gives local time, so the start is written in the device's time
    // zone.
    const QString startText = QDateTime::fromSecsSinceEpoch(start).toString(QStringLiteral("yyyy-MM-dd:HH-mm"));
    // The duration is in whole minutes, truncated: a 5400-second programme gives 90, a 150-second
    // one 2.
    const qint64 minutes = (stop - start) / 60;
    return account_.serverUrl + QStringLiteral("/streaming/timeshift.php?username=") + escaped(account_.username) +
           QStringLiteral("&password=") + escaped(account_.password) + QStringLiteral("&stream=") + escaped(streamId) +
           QStringLiteral("&start=") + startText + QStringLiteral("&duration=") + QString::number(minutes);
}

QStringList PlaylistSession::watchedIds(ContentsType kind) const
{
    const QString suffix = historyKindSuffix(kind);
    return suffix.isEmpty() ? QStringList{} : splitCommaList(getString(QStringLiteral("watched-") + suffix));
}

QStringList PlaylistSession::favouriteIds(ContentsType kind) const
{
    const QString suffix = historyKindSuffix(kind);
    return suffix.isEmpty() ? QStringList{} : splitCommaList(getString(QStringLiteral("favorite-") + suffix));
}

QStringList PlaylistSession::hiddenCategoryIds(ContentsType kind) const
{
    // Movies, series and channels share one hidden list under "locked-channels"; any other kind
    // has none.
    switch (kind) {
        case ContentsType::movie:
        case ContentsType::series:
        case ContentsType::channel:
            return splitCommaList(getString(QStringLiteral("locked-channels")));
        default:
            return {};
    }
}

QString PlaylistSession::getString(const QString& key) const
{
    // A missing key and a session without a box both read as an empty string.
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
    // Writes are refused once the session has no box or is no longer active; reads still work
    // then.
    if (!box_ || !isActive()) return false;
    return box_->put(key, value).ok();
}

bool PlaylistSession::putOwnedBytes(std::string_view key, std::string value) const
{
    if (!box_ || !isActive()) return false;
    auto owned = std::make_shared<const std::string>(std::move(value));
    // The aliasing shared_ptr points at the string's bytes while owning the string, so the box
    // holds the data without another copy for as long as it keeps the pointer.
    std::shared_ptr<const char[]> bytes(owned, owned->data());
    return box_->putShared(key, std::move(bytes), owned->size()).ok();
}

QFuture<SaveResult> PlaylistSession::putBytesReported(std::string_view key, std::string_view value) const
{
    // The lambda takes key and value by reference; putReported calls it before returning, while
    // both still exist.
    return putReported([&](const boxstore::WriteCallback& finish) {
        return box_->put(key, value, boxstore::Durability::Buffered, finish);
    });
}

QFuture<SaveResult> PlaylistSession::putBytesReported(std::string_view key,
                                                      std::shared_ptr<const QByteArray> value) const
{
    return putReported([&](const boxstore::WriteCallback& finish) {
        const auto size = std::size_t(value ? value->size() : 0);
        // The box shares the array's bytes and keeps the array alive through them.
        std::shared_ptr<const char[]> bytes(value, value ? value->constData() : nullptr);
        return box_->putShared(key, std::move(bytes), size, boxstore::Durability::Buffered, finish);
    });
}

template <class Put>
QFuture<SaveResult> PlaylistSession::putReported(Put put) const
{
    // The promise is shared with the callback so that it outlives this call until the box reports
    // the write.
    auto promise = std::make_shared<QPromise<SaveResult>>();
    QFuture<SaveResult> future = promise->future();
    promise->start();
    boxstore::WriteCallback finish = [promise](const boxstore::WriteResult& written) {
        promise->addResult(written.ok() ? SaveResult{true, {}}
                                        : SaveResult{false, QString::fromStdString(written.error)});
        promise->finish();
    };
    // An inactive session finishes the future at once with a Closed result, so the caller still
    // receives an outcome.
    if (!box_ || !isActive()) {
        finish({boxstore::WriteStatus::Closed, "the playlist is no longer active"});
        return future;
    }
    const boxstore::WriteResult queued = put(finish);
    // A write the box did not take is finished here with the box's own result.
    if (!queued.stored()) finish(queued);
    return future;
}

QCoro::Task<SaveResult> PlaylistSession::saveString(QString key, QString value) const
{
    // Everything up to the co_await runs at once, so the value is in the box before this
    // returns; nothing after it touches the session, which the caller may drop meanwhile.
    QFuture<SaveResult> saving =
        box_ && isActive() ? box_saves::putReported(*box_, key, utf8(value), boxstore::Durability::Buffered)
                           : box_saves::finished(box_saves::notSaved(key, QStringLiteral("no playlist box is open")));
    co_return co_await saving;
}
