#include "repositories/content/content_repository.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent>

#include <simdjson.h>

#include "catalog/catalog_marks.h"
#include "catalog/m3u_parser.h"
#include "catalog/pseudo_categories.h"
#include "catalog/xtream_readers.h"
#include "core/app_settings.h"
#include "core/globals.h"
#include "core/service_registry.h"
#include "models/json_map.h"
#include "repositories/storage_repository.h"
#include "repositories/util_repository.h"

using namespace tavlo;

// Work for the thread pool is always started into a named future and then awaited:
// GCC 12 destroys a lambda temporary that sits inside a co_await expression twice.

namespace {

const QString kUpdatePeriodKey = QStringLiteral("content-update-period");
const QString kUpdateDateKey = QStringLiteral("saved-content-update-date");
const QString kDatePattern = QStringLiteral("yyyy-MM-dd HH");

std::string_view view(const QByteArray& bytes) { return {bytes.constData(), std::size_t(bytes.size())}; }

// A value placed into a request URL: reserved characters are escaped so that an id
// taken from a reply cannot add parameters or path steps of its own.
QString escaped(const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

PseudoCategoryTexts pseudoTexts() { return PseudoCategoryTexts::read(&UtilRepository::getText); }

CatalogMarks readMarks(StorageRepository* storage)
{
    return CatalogMarks::read([storage](const QString& key) { return storage->getStringData(key); });
}

// The M3U text as it is kept: one JSON string value.
std::optional<QByteArray> decodeJsonString(const QByteArray& json)
{
    auto text = decodeM3USavedCopy(view(json));
    if (!text) return std::nullopt;
    return *text;
}

// The outcome of one list reply or saved copy, worked out on a worker thread.
template <class List>
struct Parsed {
    bool ok = false;       // every element became a record
    bool wasList = false;  // the JSON was a list (worth keeping even with a bad element)
    List list;
    QString storeText;     // the text to keep as the saved copy; empty when nothing is kept
};

template <class List>
Parsed<List> finish(Result<List> result, const QByteArray& body, bool keep)
{
    Parsed<List> p;
    if (result.ok()) {
        p.ok = true;
        p.wasList = true;
        p.list = std::move(*result);
    } else {
        p.wasList = xtream::replyWasList(result.error());
    }
    // A list fetched empty is not kept; a list with a bad element is kept all the same.
    if (keep && p.wasList && (!p.ok || !p.list.isEmpty())) p.storeText = QString::fromUtf8(body);
    return p;
}

// get_vod_info / get_series_info and the movie-database replies must be JSON objects.
bool isJsonObject(const QByteArray& body)
{
    simdjson::dom::parser parser;
    auto root = parseJson(parser, view(body));
    return root && root->is_object();
}

// The "cast" list of a movie-database reply: {} or no "cast" gives an empty list; any
// element of the wrong shape fails the whole list.
template <class Model>
Result<QList<std::shared_ptr<Model>>> readCastReply(const QByteArray& body, const QString& imageBase)
{
    simdjson::dom::parser parser;
    auto root = parseJson(parser, view(body));
    if (!root) return root.error();
    simdjson::dom::object object;
    if (root->get_object().get(object)) return Error{ErrorCode::WrongShape, QStringLiteral("not an object")};
    QList<std::shared_ptr<Model>> out;
    simdjson::dom::element cast;
    if (object["cast"].get(cast) || cast.is_null()) return out;
    simdjson::dom::array items;
    if (cast.get_array().get(items)) return Error{ErrorCode::WrongShape, QStringLiteral("\"cast\" is not a list")};
    for (simdjson::dom::element item : items) {
        simdjson::dom::object entry;
        if (item.get_object().get(entry))
            return Error{ErrorCode::WrongShape, QStringLiteral("a \"cast\" element is not an object")};
        auto record = Model::fromJson(JsonMap(entry), imageBase);
        if (!record) return record.error();
        out.push_back(std::move(*record));
    }
    return out;
}

}  // namespace

ContentRepository::ContentRepository(StorageRepository* storage)
    : storage_(storage), nam_(std::make_unique<QNetworkAccessManager>())
{
}

ContentRepository::~ContentRepository() = default;

StorageRepository* ContentRepository::storage() const
{
    return storage_ ? storage_ : service<StorageRepository>();
}

QDateTime ContentRepository::now() const { return now_ ? now_() : QDateTime::currentDateTime(); }

void ContentRepository::setTimeouts(std::chrono::milliseconds idle, std::chrono::milliseconds total)
{
    idleTimeout_ = idle;
    totalTimeout_ = total;
}

// ---------------------------------------------------------------------------------------
// Saved copies

QString ContentRepository::savedDataKey(ContentsType kind, bool categories)
{
    switch (kind) {
    case ContentsType::movie:
        return categories ? QStringLiteral("saved-movie-categories") : QStringLiteral("saved-movies");
    case ContentsType::series:
        return categories ? QStringLiteral("saved-series-categories") : QStringLiteral("saved-series");
    case ContentsType::channel:
        return categories ? QStringLiteral("saved-channel-categories") : QStringLiteral("saved-channels");
    case ContentsType::m3u: return QStringLiteral("saved-m3u-data");
    default: return {};
    }
}

SavedCopyDecision ContentRepository::decideSavedCopy(const QString& period, const QString& savedDate,
                                                     bool savedCopyEmpty, const QDateTime& now)
{
    SavedCopyDecision d;
    int days = 1;
    if (!period.isEmpty()) {
        bool ok = false;
        days = period.toInt(&ok);
        if (!ok) {
            d.failed = true;
            return d;
        }
    }
    if (savedDate.isEmpty()) {
        d.writeDate = true;
        return d;
    }
    const QDateTime start = QDateTime::fromString(savedDate, kDatePattern);
    if (!start.isValid()) {
        // A date this program never writes: start a new period rather than refusing every
        // load until the user finds a way to reset it.
        d.writeDate = true;
        return d;
    }
    const qint64 hours = start.secsTo(now) / 3600;  // whole hours, counted from the saved hour
    if (hours >= qint64(days) * 24 || savedCopyEmpty) {
        d.writeDate = true;
        return d;
    }
    d.useSavedCopy = true;
    return d;
}

ContentRepository::SavedData ContentRepository::getSavedData(ContentsType kind, bool categories)
{
    SavedData out;
    out.key = savedDataKey(kind, categories);
    StorageRepository* store = storage();
    if (out.key.isEmpty() || !store) return out;
    const QDateTime at = now();
    const QString copy = store->getStringData(out.key);
    const SavedCopyDecision d = decideSavedCopy(store->getCoreData(kUpdatePeriodKey),
                                                store->getCoreData(kUpdateDateKey), copy.isEmpty(), at);
    if (d.writeDate) store->saveCoreData(kUpdateDateKey, at.toString(kDatePattern));
    if (d.failed) {
        out.failed = true;
        return out;
    }
    if (!d.useSavedCopy) return out;
    if (kind == ContentsType::m3u) {
        const auto text = decodeJsonString(copy.toUtf8());
        if (!text) out.failed = true;
        else out.data = *text;
    } else {
        out.data = copy.toUtf8();
    }
    return out;
}

QCoro::Task<ContentRepository::SavedData> ContentRepository::savedDataAsync(ContentsType kind, bool categories)
{
    SavedData out;
    out.key = savedDataKey(kind, categories);
    StorageRepository* store = storage();
    if (out.key.isEmpty() || !store) co_return out;
    const QDateTime at = now();
    const QString copy = store->getStringData(out.key);
    const SavedCopyDecision d = decideSavedCopy(store->getCoreData(kUpdatePeriodKey),
                                                store->getCoreData(kUpdateDateKey), copy.isEmpty(), at);
    if (d.writeDate) store->saveCoreData(kUpdateDateKey, at.toString(kDatePattern));
    if (d.failed) {
        out.failed = true;
        co_return out;
    }
    if (!d.useSavedCopy) co_return out;
    // The copies of a large catalogue run to tens of megabytes: convert them off the UI thread.
    const bool m3u = kind == ContentsType::m3u;
    auto work = QtConcurrent::run([copy, m3u]() -> std::optional<QByteArray> {
        if (m3u) return decodeJsonString(copy.toUtf8());
        return copy.toUtf8();
    });
    const std::optional<QByteArray> data = co_await work;
    if (!data) out.failed = true;
    else out.data = *data;
    co_return out;
}

void ContentRepository::storeCopy(const QString& key, const QByteArray& json)
{
    if (StorageRepository* store = storage()) store->saveStringData(key, QString::fromUtf8(json));
}

void ContentRepository::clearLocalContentsData()
{
    StorageRepository* store = storage();
    if (!store) return;
    for (const char* key : {"saved-movie-categories", "saved-series-categories", "saved-channel-categories",
                            "saved-movies", "saved-series", "saved-channels", "saved-m3u-data"})
        store->saveStringData(QString::fromLatin1(key), QString());
}

// ---------------------------------------------------------------------------------------
// HTTP

QUrl ContentRepository::playerApi(const QString& tail) const { return QUrl(playerApiUrl + tail); }

QCoro::Task<ContentRepository::HttpReply> ContentRepository::fetch(QUrl url)
{
    HttpReply out;
    // Only web addresses: a playlist URL must not make the player read local files.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        out.error = QStringLiteral("not an http(s) address");
        co_return out;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(int(idleTimeout_.count()));
    QPointer<QNetworkReply> reply = nam_->get(request);
    const qint64 maxBytes = maxReplyBytes_;
    QObject::connect(reply.data(), &QNetworkReply::downloadProgress, reply.data(),
                     [r = reply.data(), maxBytes](qint64 received, qint64 total) {
                         if (received > maxBytes || total > maxBytes) r->abort();
                     });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply.data(), &QNetworkReply::abort);
    deadline.start(totalTimeout_);

    co_await reply.data();
    deadline.stop();
    if (!reply) {
        out.error = QStringLiteral("request dropped");
        co_return out;
    }
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.json = reply->header(QNetworkRequest::ContentTypeHeader).toString().contains(QLatin1String("json"),
                                                                                      Qt::CaseInsensitive);
    if (reply->error() != QNetworkReply::NoError) {
        out.error = reply->errorString();
    } else {
        out.body = reply->readAll();
        out.ok = out.body.size() <= maxBytes;
        if (!out.ok) out.error = QStringLiteral("reply too large");
    }
    reply->deleteLater();
    co_return out;
}

// ---------------------------------------------------------------------------------------
// Xtream Codes

QCoro::Task<CategoryList> ContentRepository::getCategories(ContentsType kind)
{
    QString action;
    switch (kind) {
    case ContentsType::movie: action = QStringLiteral("get_vod_categories"); break;
    case ContentsType::series: action = QStringLiteral("get_series_categories"); break;
    case ContentsType::channel: action = QStringLiteral("get_live_categories"); break;
    default: co_return CategoryList();
    }
    const SavedData saved = co_await savedDataAsync(kind, true);
    if (saved.failed) co_return CategoryList();
    const PseudoCategoryTexts texts = pseudoTexts();
    if (!saved.data.isEmpty()) {
        const QByteArray data = saved.data;
        auto work = QtConcurrent::run(
            [data, kind, texts] { return finish(xtream::readCategories(view(data), kind, texts), data, false); });
        const auto p = co_await work;
        if (!p.ok) co_return CategoryList();
        if (!p.list.isEmpty()) co_return p.list;
    }
    const HttpReply reply = co_await fetch(playerApi(QStringLiteral("&action=") + action));
    if (!reply.ok) co_return CategoryList();
    const QByteArray body = reply.body;
    auto work = QtConcurrent::run(
        [body, kind, texts] { return finish(xtream::readCategories(view(body), kind, texts), body, true); });
    const auto p = co_await work;
    if (!p.storeText.isEmpty()) storage()->saveStringData(saved.key, p.storeText);
    co_return p.ok ? p.list : CategoryList();
}

QCoro::Task<ContentList> ContentRepository::getContents(ContentsType kind)
{
    QString action;
    switch (kind) {
    case ContentsType::movie: action = QStringLiteral("get_vod_streams"); break;
    case ContentsType::series: action = QStringLiteral("get_series"); break;
    default: co_return ContentList();
    }
    const SavedData saved = co_await savedDataAsync(kind, false);
    if (saved.failed) co_return ContentList();
    const CatalogMarks marks = readMarks(storage());
    if (!saved.data.isEmpty()) {
        const QByteArray data = saved.data;
        auto work = QtConcurrent::run(
            [data, kind, marks] { return finish(xtream::readContents(view(data), kind, marks), data, false); });
        const auto p = co_await work;
        if (!p.ok) co_return ContentList();
        if (!p.list.isEmpty()) co_return p.list;
    }
    const HttpReply reply = co_await fetch(playerApi(QStringLiteral("&action=") + action));
    if (!reply.ok) co_return ContentList();
    const QByteArray body = reply.body;
    auto work = QtConcurrent::run(
        [body, kind, marks] { return finish(xtream::readContents(view(body), kind, marks), body, true); });
    const auto p = co_await work;
    if (!p.storeText.isEmpty()) storage()->saveStringData(saved.key, p.storeText);
    co_return p.ok ? p.list : ContentList();
}

QCoro::Task<ChannelList> ContentRepository::getChannels()
{
    const SavedData saved = co_await savedDataAsync(ContentsType::channel, false);
    if (saved.failed) co_return ChannelList();
    const CatalogMarks marks = readMarks(storage());
    if (!saved.data.isEmpty()) {
        const QByteArray data = saved.data;
        auto work = QtConcurrent::run(
            [data, marks] { return finish(xtream::readChannels(view(data), marks), data, false); });
        const auto p = co_await work;
        if (!p.ok) co_return ChannelList();
        if (!p.list.isEmpty()) co_return p.list;
    }
    const HttpReply reply = co_await fetch(playerApi(QStringLiteral("&action=get_live_streams")));
    // The live list is only taken from a reply the server labels as JSON.
    if (!reply.ok || !reply.json) co_return ChannelList();
    const QByteArray body = reply.body;
    auto work = QtConcurrent::run(
        [body, marks] { return finish(xtream::readChannels(view(body), marks), body, true); });
    const auto p = co_await work;
    if (!p.storeText.isEmpty()) storage()->saveStringData(saved.key, p.storeText);
    co_return p.ok ? p.list : ChannelList();
}

QCoro::Task<ProgramsResult> ContentRepository::getPrograms(QString streamId)
{
    const HttpReply reply =
        co_await fetch(playerApi(QStringLiteral("&action=get_simple_data_table&stream_id=") + escaped(streamId)));
    if (!reply.ok || !reply.json) co_return ProgramsResult();
    const QByteArray body = reply.body;
    const qint64 nowSecs = now().toSecsSinceEpoch();
    const qint64 offset = serverTimeOffset;
    auto work = QtConcurrent::run([body, nowSecs, offset] {
        ProgramsResult r;
        auto guide = xtream::readPrograms(view(body), nowSecs, offset);
        if (guide.ok()) {
            r.programs = std::move(guide->programs);
            r.currentProgram = std::move(guide->currentProgram);
        }
        return r;
    });
    const ProgramsResult result = co_await work;
    co_return result;
}

QCoro::Task<QByteArray> ContentRepository::getDetails(ContentsType kind, QString id)
{
    const QString action = kind == ContentsType::movie ? QStringLiteral("get_vod_info&vod_id")
                                                       : QStringLiteral("get_series_info&series_id");
    const HttpReply reply =
        co_await fetch(playerApi(QStringLiteral("&action=") + action + QLatin1Char('=') + escaped(id)));
    if (!reply.ok || !reply.json) co_return QByteArray();
    const QByteArray body = reply.body;
    auto work = QtConcurrent::run([body] { return isJsonObject(body); });
    const bool object = co_await work;
    co_return object ? body : QByteArray();
}

// ---------------------------------------------------------------------------------------
// M3U

QCoro::Task<M3uContents> ContentRepository::parseM3U(QString url)
{
    const SavedData saved = co_await savedDataAsync(ContentsType::m3u, false);
    if (saved.failed) co_return M3uContents();
    QByteArray text = saved.data;
    if (text.isEmpty()) {
        const HttpReply reply = co_await fetch(QUrl(url));
        // The playlist must come as text; a reply the server labels as JSON is not one.
        if (!reply.ok || reply.json) co_return M3uContents();
        text = reply.body;
        if (!text.isEmpty()) {
            const QByteArray body = text;
            auto encoding = QtConcurrent::run([body] { return QString::fromUtf8(encodeM3USavedCopy(view(body))); });
            const QString stored = co_await encoding;
            storage()->saveStringData(saved.key, stored);
        }
    }
    const CatalogMarks marks = readMarks(storage());
    const PseudoCategoryTexts texts = pseudoTexts();
    auto work = QtConcurrent::run([text, marks, texts] {
        M3uContents r;
        M3UPlaylist lists = parseM3UText(view(text), marks, texts);
        r.ok = true;
        r.lists.movieCategories = std::move(lists.movieCategories);
        r.lists.seriesCategories = std::move(lists.seriesCategories);
        r.lists.channelCategories = std::move(lists.channelCategories);
        r.lists.movies = std::move(lists.movies);
        r.lists.series = std::move(lists.series);
        r.lists.channels = std::move(lists.channels);
        return r;
    });
    const M3uContents result = co_await work;
    co_return result;
}

// ---------------------------------------------------------------------------------------
// Movie database

QCoro::Task<CastList> ContentRepository::getCasts(QString tmdbId)
{
    const AppSettings& settings = AppSettings::instance();
    const QUrl url(settings.tmdbApiBase + QStringLiteral("/3/movie/") + escaped(tmdbId) +
                   QStringLiteral("/credits?api_key=") + escaped(tmdbApiKey) + QStringLiteral("&language=en-US"));
    const HttpReply reply = co_await fetch(url);
    if (!reply.ok || !reply.json) co_return CastList();
    const QByteArray body = reply.body;
    const QString imageBase = settings.tmdbImageBase;
    auto work = QtConcurrent::run(
        [body, imageBase] { return readCastReply<CastModel>(body, imageBase).valueOr(CastList()); });
    const CastList list = co_await work;
    co_return list;
}

QCoro::Task<CastMovieList> ContentRepository::getMoviesOfCast(QString castId)
{
    const AppSettings& settings = AppSettings::instance();
    const QUrl url(settings.tmdbApiBase + QStringLiteral("/3/person/") + escaped(castId) +
                   QStringLiteral("/movie_credits?api_key=") + escaped(tmdbApiKey) +
                   QStringLiteral("&language=en-US"));
    const HttpReply reply = co_await fetch(url);
    if (!reply.ok || !reply.json) co_return CastMovieList();
    const QByteArray body = reply.body;
    const QString imageBase = settings.tmdbImageBase;
    auto work = QtConcurrent::run(
        [body, imageBase] { return readCastReply<CastMovieModel>(body, imageBase).valueOr(CastMovieList()); });
    const CastMovieList list = co_await work;
    co_return list;
}
