#include "repositories/content/content_repository.h"

#include <QCoroFuture>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QPointer>
#include <QtConcurrent>

#include <simdjson.h>

#include "catalog/catalog_marks.h"
#include "catalog/m3u_parser.h"
#include "catalog/pseudo_categories.h"
#include "catalog/xmltv_guide.h"
#include "catalog/xtream_readers.h"
#include "core/app_settings.h"
#include "core/globals.h"
#include "core/logging.h"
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

// The outcome of reading one list (a reply or a saved copy), worked out on a worker.
template <class List>
struct Parsed {
    bool ok = false;       // every element became a record
    bool wasList = false;  // the JSON was a list (worth keeping even with a bad element)
    List list;
};

template <class List>
Parsed<List> parsedOf(Result<List> result)
{
    Parsed<List> p;
    if (result.ok()) {
        p.ok = true;
        p.wasList = true;
        p.list = std::move(*result);
    } else {
        p.wasList = xtream::replyWasList(result.error());
    }
    return p;
}

// A saved copy looked up and, when usable, read, all on a worker.
template <class List>
struct FromCopy {
    SavedCopyDecision decision;
    Parsed<List> parsed;
};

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

// The service's HTTP client: one QNetworkAccessManager living on a thread of its own, with
// the replies it has running. Bodies of tens of megabytes are received and copied there.
class ContentRepository::Network {
public:
    struct Limits {
        std::chrono::milliseconds idle;
        std::chrono::milliseconds total;
        qint64 maxBytes;
    };

    Network()
    {
        thread_.setObjectName(QStringLiteral("content-network"));
        thread_.start();
        home_ = new QObject;
        home_->moveToThread(&thread_);
        QMetaObject::invokeMethod(home_, [this] { nam_ = new QNetworkAccessManager(home_); },
                                  Qt::BlockingQueuedConnection);
    }

    ~Network()
    {
        // Running requests end as failed, so that nobody waits for them forever.
        QMetaObject::invokeMethod(
            home_,
            [this] {
                for (QNetworkReply* reply : QSet<QNetworkReply*>(running_)) reply->abort();
                delete home_;
            },
            Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }

    QFuture<HttpReply> get(const QUrl& url, Limits limits)
    {
        auto promise = std::make_shared<QPromise<HttpReply>>();
        QFuture<HttpReply> future = promise->future();
        promise->start();
        QMetaObject::invokeMethod(home_, [this, url, limits, promise] { start(url, limits, promise); });
        return future;
    }

    QFuture<StreamReply> stream(const QUrl& url, Limits limits, StreamConsumer consumer)
    {
        auto promise = std::make_shared<QPromise<StreamReply>>();
        QFuture<StreamReply> future = promise->future();
        promise->start();
        QMetaObject::invokeMethod(home_, [this, url, limits, promise, consumer = std::move(consumer)]() mutable {
            startStream(url, limits, promise, std::move(consumer));
        });
        return future;
    }

private:
    // On the network thread: the body goes to the consumer as it arrives, in pieces of at
    // most kStreamPiece; Qt buffers no more than that ahead of it.
    static constexpr qint64 kStreamPiece = qint64(256) * 1024;

    void startStream(const QUrl& url, Limits limits, const std::shared_ptr<QPromise<StreamReply>>& promise,
                     StreamConsumer consumer)
    {
        QNetworkRequest request(url);
        request.setTransferTimeout(int(limits.idle.count()));
        QNetworkReply* reply = nam_->get(request);
        reply->setReadBufferSize(kStreamPiece * 4);
        running_.insert(reply);
        struct State {
            qint64 bytes = 0;
            QString stopReason;
        };
        auto state = std::make_shared<State>();
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, state, limits, consumer] {
            if (!state->stopReason.isEmpty()) {
                reply->readAll();
                return;
            }
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status >= 300) {
                // An error page is not the guide: it is dropped (Qt ends the reply itself).
                state->stopReason = QStringLiteral("HTTP status %1").arg(status);
                reply->readAll();
                return;
            }
            while (reply->bytesAvailable() > 0) {
                const QByteArray piece = reply->read(kStreamPiece);
                if (piece.isEmpty()) break;
                state->bytes += piece.size();
                if (state->bytes > limits.maxBytes) {
                    state->stopReason = QStringLiteral("reply too large");
                    reply->abort();
                    return;
                }
                if (!consumer(piece.constData(), piece.size())) {
                    state->stopReason = QStringLiteral("stopped by its reader");
                    reply->abort();
                    return;
                }
            }
        });
        auto* deadline = new QTimer(reply);
        deadline->setSingleShot(true);
        QObject::connect(deadline, &QTimer::timeout, reply, [reply, state] {
            state->stopReason = QStringLiteral("took longer than allowed");
            reply->abort();
        });
        deadline->start(limits.total);
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, state, promise] {
            running_.remove(reply);
            StreamReply out;
            out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            out.bytes = state->bytes;
            if (!state->stopReason.isEmpty()) {
                out.error = state->stopReason;
            } else if (reply->error() != QNetworkReply::NoError) {
                out.error = reply->errorString();
            } else if (out.status < 200 || out.status >= 300) {
                out.error = QStringLiteral("HTTP status %1").arg(out.status);
            } else {
                out.ok = true;
            }
            reply->deleteLater();
            promise->addResult(std::move(out));
            promise->finish();
        });
    }

    // On the network thread.
    void start(const QUrl& url, Limits limits, const std::shared_ptr<QPromise<HttpReply>>& promise)
    {
        QNetworkRequest request(url);
        request.setTransferTimeout(int(limits.idle.count()));
        QNetworkReply* reply = nam_->get(request);
        running_.insert(reply);
        auto tooLarge = std::make_shared<bool>(false);
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                         [reply, tooLarge, max = limits.maxBytes](qint64 received, qint64 total) {
                             if (received <= max && total <= max) return;
                             *tooLarge = true;
                             reply->abort();
                         });
        auto* deadline = new QTimer(reply);
        deadline->setSingleShot(true);
        QObject::connect(deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
        deadline->start(limits.total);
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, tooLarge, limits, promise] {
            running_.remove(reply);
            HttpReply out;
            out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            out.json = reply->header(QNetworkRequest::ContentTypeHeader)
                           .toString()
                           .contains(QLatin1String("json"), Qt::CaseInsensitive);
            if (*tooLarge) {
                out.error = QStringLiteral("reply too large");
            } else if (reply->error() != QNetworkReply::NoError) {
                out.error = reply->errorString();
            } else {
                *out.data = reply->readAll();
                out.ok = out.data->size() <= limits.maxBytes;
                if (!out.ok) {
                    *out.data = QByteArray();
                    out.error = QStringLiteral("reply too large");
                }
            }
            reply->deleteLater();
            promise->addResult(std::move(out));
            promise->finish();
        });
    }

    QThread thread_;
    QObject* home_ = nullptr;
    QNetworkAccessManager* nam_ = nullptr;
    QSet<QNetworkReply*> running_;
};

ContentRepository::ContentRepository(StorageRepository* storage)
    : storage_(storage), network_(std::make_unique<Network>()), home_(std::make_unique<QObject>())
{
}

ContentRepository::~ContentRepository()
{
    // The network thread ends first: its guide readers post progress to home_.
    network_.reset();
}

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
    // Only web addresses: a playlist URL must not make the player read local files.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        HttpReply refused;
        refused.error = QStringLiteral("not an http(s) address");
        co_return refused;
    }
    QElapsedTimer clock;
    clock.start();
    qCInfo(lcNetwork) << "get started:" << url.toString();
    QFuture<HttpReply> request = network_->get(url, Network::Limits{idleTimeout_, totalTimeout_, maxReplyBytes_});
    HttpReply reply = co_await request;
    qCInfo(lcNetwork).nospace() << "get finished: " << url.toString() << " status " << reply.status << ", "
                                << reply.data->size() << " bytes, " << clock.elapsed() << " ms"
                                << (reply.ok ? QString() : QStringLiteral(", failed: ") + reply.error);
    co_return reply;
}

QCoro::Task<ContentRepository::StreamReply> ContentRepository::fetchStream(QUrl url, StreamConsumer consumer,
                                                                         qint64 maxBytes,
                                                                         std::chrono::milliseconds idle,
                                                                         std::chrono::milliseconds total)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        StreamReply refused;
        refused.error = QStringLiteral("not an http(s) address");
        co_return refused;
    }
    QElapsedTimer clock;
    clock.start();
    qCInfo(lcNetwork) << "stream started:" << url.toString();
    QFuture<StreamReply> request = network_->stream(url, Network::Limits{idle, total, maxBytes}, std::move(consumer));
    StreamReply reply = co_await request;
    qCInfo(lcNetwork).nospace() << "stream finished: " << url.toString() << " status " << reply.status << ", "
                                << reply.bytes << " bytes, " << clock.elapsed() << " ms"
                                << (reply.ok ? QString() : QStringLiteral(", failed: ") + reply.error);
    co_return reply;
}

// ---------------------------------------------------------------------------------------
// Xtream Codes

// The three big lists and the category lists: the saved copy while the period runs, else
// the provider's reply, kept as the new copy when it is a list that is not empty. The
// copies of a large catalogue run to tens of megabytes, so reading, converting and storing
// them happens on a worker; only the small period values are handled here.
template <class List, class Reader>
QCoro::Task<List> ContentRepository::loadList(ContentsType kind, bool categories, QString request,
                                              bool needsJsonLabel, Reader reader)
{
    StorageRepository* store = storage();
    const QString key = savedDataKey(kind, categories);
    if (!store || key.isEmpty()) co_return List();
    const QString period = store->getCoreData(kUpdatePeriodKey);
    const QString savedDate = store->getCoreData(kUpdateDateKey);
    const QDateTime at = now();

    auto lookup = QtConcurrent::run([store, key, period, savedDate, at, reader] {
        FromCopy<List> out;
        const QString copy = store->getStringData(key);
        out.decision = decideSavedCopy(period, savedDate, copy.isEmpty(), at);
        if (out.decision.useSavedCopy) {
            const QByteArray bytes = copy.toUtf8();
            out.parsed = parsedOf(reader(view(bytes)));
        }
        return out;
    });
    const FromCopy<List> saved = co_await lookup;
    if (saved.decision.writeDate) store->saveCoreData(kUpdateDateKey, at.toString(kDatePattern));
    if (saved.decision.failed) co_return List();
    if (saved.decision.useSavedCopy) {
        if (!saved.parsed.ok) co_return List();  // a damaged copy answers empty until it is replaced
        if (!saved.parsed.list.isEmpty()) co_return saved.parsed.list;
    }

    const HttpReply reply = co_await fetch(playerApi(request));
    if (!reply.ok || (needsJsonLabel && !reply.json)) co_return List();
    const std::shared_ptr<QByteArray> data = reply.data;
    auto reading = QtConcurrent::run([store, key, data, reader] {
        Parsed<List> p = parsedOf(reader(view(*data)));
        // A list fetched empty is not kept; one with a bad element is kept all the same.
        if (p.wasList && (!p.ok || !p.list.isEmpty())) store->saveStringData(key, QString::fromUtf8(*data));
        *data = QByteArray();  // the body's memory goes back here, not on the UI thread
        return p;
    });
    const Parsed<List> fetched = co_await reading;
    co_return fetched.ok ? fetched.list : List();
}

QCoro::Task<CategoryList> ContentRepository::getCategories(ContentsType kind)
{
    QString action;
    switch (kind) {
    case ContentsType::movie: action = QStringLiteral("get_vod_categories"); break;
    case ContentsType::series: action = QStringLiteral("get_series_categories"); break;
    case ContentsType::channel: action = QStringLiteral("get_live_categories"); break;
    default: co_return CategoryList();
    }
    const PseudoCategoryTexts texts = pseudoTexts();
    auto reader = [kind, texts](std::string_view body) { return xtream::readCategories(body, kind, texts); };
    co_return co_await loadList<CategoryList>(kind, true, QStringLiteral("&action=") + action, false, reader);
}

QCoro::Task<ContentList> ContentRepository::getContents(ContentsType kind)
{
    QString action;
    switch (kind) {
    case ContentsType::movie: action = QStringLiteral("get_vod_streams"); break;
    case ContentsType::series: action = QStringLiteral("get_series"); break;
    default: co_return ContentList();
    }
    StorageRepository* store = storage();
    if (!store) co_return ContentList();
    const CatalogMarks marks = readMarks(store);
    auto reader = [kind, marks](std::string_view body) { return xtream::readContents(body, kind, marks); };
    co_return co_await loadList<ContentList>(kind, false, QStringLiteral("&action=") + action, false, reader);
}

QCoro::Task<ChannelList> ContentRepository::getChannels()
{
    StorageRepository* store = storage();
    if (!store) co_return ChannelList();
    const CatalogMarks marks = readMarks(store);
    auto reader = [marks](std::string_view body) { return xtream::readChannels(body, marks); };
    // The live list is only taken from a reply the server labels as JSON.
    co_return co_await loadList<ChannelList>(ContentsType::channel, false, QStringLiteral("&action=get_live_streams"),
                                             true, reader);
}

QCoro::Task<ProgramsResult> ContentRepository::getPrograms(QString streamId)
{
    const HttpReply reply =
        co_await fetch(playerApi(QStringLiteral("&action=get_simple_data_table&stream_id=") + escaped(streamId)));
    if (!reply.ok || !reply.json) co_return ProgramsResult();
    const QByteArray body = reply.body();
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
    const QByteArray body = reply.body();
    auto work = QtConcurrent::run([body] { return isJsonObject(body); });
    const bool object = co_await work;
    co_return object ? body : QByteArray();
}

// ---------------------------------------------------------------------------------------
// M3U

QCoro::Task<M3uContents> ContentRepository::parseM3U(QString url)
{
    StorageRepository* store = storage();
    if (!store) co_return M3uContents();
    const QString key = savedDataKey(ContentsType::m3u, false);
    const QString period = store->getCoreData(kUpdatePeriodKey);
    const QString savedDate = store->getCoreData(kUpdateDateKey);
    const QDateTime at = now();
    const CatalogMarks marks = readMarks(store);
    const PseudoCategoryTexts texts = pseudoTexts();
    auto parse = [marks, texts](const QByteArray& text) {
        M3uContents r;
        M3UPlaylist lists = parseM3UText(view(text), marks, texts);
        r.ok = true;
        r.lists.movieCategories = std::move(lists.movieCategories);
        r.lists.seriesCategories = std::move(lists.seriesCategories);
        r.lists.channelCategories = std::move(lists.channelCategories);
        r.lists.movies = std::move(lists.movies);
        r.lists.series = std::move(lists.series);
        r.lists.channels = std::move(lists.channels);
        r.guideUrls = std::move(lists.guideUrls);
        return r;
    };

    // The saved copy: looked up, decoded from its JSON string form and parsed on a worker.
    struct Saved {
        SavedCopyDecision decision;
        bool unreadable = false;
        M3uContents contents;
    };
    auto lookup = QtConcurrent::run([store, key, period, savedDate, at, parse] {
        Saved out;
        const QString copy = store->getStringData(key);
        out.decision = decideSavedCopy(period, savedDate, copy.isEmpty(), at);
        if (!out.decision.useSavedCopy) return out;
        const std::optional<QByteArray> text = decodeJsonString(copy.toUtf8());
        if (!text) out.unreadable = true;
        else out.contents = parse(*text);
        return out;
    });
    const Saved saved = co_await lookup;
    if (saved.decision.writeDate) store->saveCoreData(kUpdateDateKey, at.toString(kDatePattern));
    if (saved.decision.failed || saved.unreadable) co_return M3uContents();
    if (saved.decision.useSavedCopy) co_return saved.contents;

    const HttpReply reply = co_await fetch(QUrl(url));
    // The playlist must come as text; a reply the server labels as JSON is not one.
    if (!reply.ok || reply.json) co_return M3uContents();
    const std::shared_ptr<QByteArray> data = reply.data;
    auto reading = QtConcurrent::run([store, key, data, parse] {
        if (!data->isEmpty()) store->saveStringData(key, QString::fromUtf8(encodeM3USavedCopy(view(*data))));
        M3uContents contents = parse(*data);
        *data = QByteArray();
        return contents;
    });
    const M3uContents fetched = co_await reading;
    co_return fetched;
}

// ---------------------------------------------------------------------------------------
// M3U programme guide

namespace {

// The saved guide, read and decoded on a worker.
struct SavedGuide {
    std::shared_ptr<const xmltv::Guide> guide;
    bool unreadable = false;
};

// What a finished download leaves: the guide read and whether it replaced the saved one.
struct ReadGuide {
    std::shared_ptr<const xmltv::Guide> guide;
    xmltv::Summary summary;
    bool saved = false;
};

}  // namespace

void ContentRepository::setGuideProgressHandler(std::function<void(qint64)> handler)
{
    guideProgress_ = handler ? std::make_shared<std::function<void(qint64)>>(std::move(handler)) : nullptr;
}

void ContentRepository::setGuideLimits(qint64 maxBytes, std::chrono::milliseconds idle,
                                       std::chrono::milliseconds total)
{
    guideMaxBytes_ = maxBytes;
    guideIdle_ = idle;
    guideTotal_ = total;
}

void ContentRepository::clearGuide()
{
    ++*guideGeneration_;
    guide_.reset();
}

ProgramsResult ContentRepository::guidePrograms(const ChannelModel& channel) const
{
    ProgramsResult out;
    if (!guide_) return out;
    xmltv::ChannelPrograms found = xmltv::programsOf(*guide_, channel, now().toSecsSinceEpoch());
    out.programs = std::move(found.programs);
    out.currentProgram = std::move(found.currentProgram);
    return out;
}

QCoro::Task<GuideLoadResult> ContentRepository::loadM3uGuide(QStringList guideUrls, ChannelList channels)
{
    const std::shared_ptr<std::atomic<quint64>> generations = guideGeneration_;
    const quint64 generation = ++*generations;
    GuideLoadResult result;
    StorageRepository* store = storage();
    if (!store) co_return result;
    const QString key = guideDataKey();
    const QDateTime at = now();
    const xmltv::Window window = xmltv::liveWindow(at);
    auto keys = std::make_shared<xmltv::ChannelKeys>(xmltv::ChannelKeys::ofChannels(channels));
    const std::uint64_t fingerprint = keys->fingerprint();
    const QString period = store->getCoreData(kUpdatePeriodKey);

    // The saved guide, put to use at once.
    auto lookup = QtConcurrent::run([store, key] {
        SavedGuide out;
        const QString copy = store->getStringData(key);
        if (copy.isEmpty()) return out;
        const QByteArray utf8 = copy.toUtf8();
        auto guide = xmltv::Guide::decode(view(utf8));
        if (guide) out.guide = std::make_shared<const xmltv::Guide>(std::move(*guide));
        else out.unreadable = true;
        return out;
    });
    const SavedGuide saved = co_await lookup;
    if (generation != generations->load()) co_return result;  // a newer load or a cleared guide
    if (saved.guide) {
        setGuide(saved.guide);
        result.ok = true;
        result.fromSavedCopy = true;
        const SavedCopyDecision d = decideSavedCopy(period, saved.guide->savedAt, false, at);
        // The live screens need the programme on air and the day ahead.
        const qint64 nowSecs = at.toSecsSinceEpoch();
        const bool covers = saved.guide->window.from <= nowSecs && saved.guide->window.to >= nowSecs + 86400;
        if (d.useSavedCopy && covers && saved.guide->keysFingerprint == fingerprint) co_return result;
    }
    if (guideUrls.isEmpty()) {
        result.error = QStringLiteral("the playlist names no programme guide");
        co_return result;
    }

    // Each address in turn, read as it arrives on the network thread.
    guideEvents_->setLoading(true);
    struct LoadingEnd {
        QPointer<GuideEvents> events;
        ~LoadingEnd()
        {
            if (events) events->setLoading(false);
        }
    } loadingEnd{guideEvents_.get()};
    auto reader = std::make_shared<xmltv::Reader>(*keys, window);
    auto progress = guideProgress_;
    QObject* home = home_.get();  // outlives the network thread (see the destructor)
    auto bytesRead = std::make_shared<qint64>(0);
    bool allComplete = true;
    QStringList errors;
    for (qsizetype i = 0; i < guideUrls.size(); ++i) {
        if (i > 0) reader->beginDocument();
        auto lastReport = std::make_shared<qint64>(*bytesRead);
        QPointer<GuideEvents> events(guideEvents_.get());
        StreamConsumer consumer = [reader, generations, generation, progress, home, bytesRead, lastReport,
                                   events](const char* data, qsizetype size) {
            if (generation != generations->load()) return false;  // nobody wants the result any more
            const bool more = reader->feed(data, std::size_t(size));
            const qint64 bytes = *bytesRead += size;
            if (bytes - *lastReport >= 256 * 1024) {
                *lastReport = bytes;
                QMetaObject::invokeMethod(
                    home,
                    [progress, events, bytes] {
                        if (progress && *progress) (*progress)(bytes);
                        if (events) {
                            events->bytesRead_ = bytes;
                            emit events->progress(bytes);
                        }
                    },
                    Qt::QueuedConnection);
            }
            return more;
        };
        const StreamReply reply =
            co_await fetchStream(QUrl(guideUrls[i]), std::move(consumer), guideMaxBytes_, guideIdle_, guideTotal_);
        if (generation != generations->load()) co_return result;
        const xmltv::Outcome outcome = reader->endDocument();
        if (!reply.ok || outcome != xmltv::Outcome::complete) {
            allComplete = false;
            // Nothing received: the transfer is to blame; else the reader says best what is wrong.
            const QString why = !reply.ok && (reply.bytes == 0 || outcome == xmltv::Outcome::complete)
                                    ? reply.error
                                    : reader->error();
            // The address without its query, which may carry credentials.
            errors << guideUrls[i].section(QLatin1Char('?'), 0, 0) + QStringLiteral(": ") + why;
        }
    }

    // The kept guide is finished, and saved when whole, on a worker.
    const QString stamp = at.toString(kDatePattern);
    auto finishing = QtConcurrent::run([reader, store, key, stamp, allComplete, generations, generation] {
        ReadGuide out;
        xmltv::Guide guide = reader->takeGuide();
        out.summary = reader->summary();
        guide.savedAt = stamp;
        if (allComplete && generation == generations->load()) {
            const std::string text = guide.encode();
            store->saveStringData(key, QString::fromUtf8(text.data(), qsizetype(text.size())));
            out.saved = true;
        }
        out.guide = std::make_shared<const xmltv::Guide>(std::move(guide));
        return out;
    });
    const ReadGuide read = co_await finishing;
    if (generation != generations->load()) co_return result;
    result.bytesRead = read.summary.bytesRead;
    result.channelsMatched = read.summary.channelsMatched;
    result.programmesKept = read.summary.programmesKept;
    result.programmesSkipped = read.summary.programmesSkipped;
    result.error = errors.join(QStringLiteral("; "));
    if (read.saved) {
        setGuide(read.guide);
        result.ok = true;
        result.fromSavedCopy = false;
        result.refreshed = true;
    } else if (!guide_ && read.guide->programmeCount() > 0) {
        setGuide(read.guide);  // better than nothing until a whole guide can be read
        result.ok = true;
    }
    co_return result;
}

void ContentRepository::setGuide(std::shared_ptr<const xmltv::Guide> guide)
{
    guide_ = std::move(guide);
    emit guideEvents_->ready();
}

QCoro::Task<ProgramsResult> ContentRepository::programsOf(ChannelPtr channel)
{
    if (!channel) co_return ProgramsResult();
    if (isM3uPlaylist) co_return guidePrograms(*channel);
    ProgramsResult result = co_await getPrograms(channel->id);
    co_return result;
}

// ---------------------------------------------------------------------------------------
// Movie database

QCoro::Task<CastList> ContentRepository::getCasts(QString tmdbId)
{
    if (tmdbId.isEmpty()) co_return CastList();  // a movie unknown to the movie database
    const AppSettings& settings = AppSettings::instance();
    const QUrl url(settings.tmdbApiBase + QStringLiteral("/3/movie/") + escaped(tmdbId) +
                   QStringLiteral("/credits?api_key=") + escaped(tmdbApiKey) + QStringLiteral("&language=en-US"));
    const HttpReply reply = co_await fetch(url);
    if (!reply.ok || !reply.json) co_return CastList();
    const QByteArray body = reply.body();
    const QString imageBase = settings.tmdbImageBase;
    auto work = QtConcurrent::run(
        [body, imageBase] { return readCastReply<CastModel>(body, imageBase).valueOr(CastList()); });
    const CastList list = co_await work;
    co_return list;
}

QCoro::Task<CastMovieList> ContentRepository::getMoviesOfCast(QString castId)
{
    if (castId.isEmpty()) co_return CastMovieList();
    const AppSettings& settings = AppSettings::instance();
    const QUrl url(settings.tmdbApiBase + QStringLiteral("/3/person/") + escaped(castId) +
                   QStringLiteral("/movie_credits?api_key=") + escaped(tmdbApiKey) +
                   QStringLiteral("&language=en-US"));
    const HttpReply reply = co_await fetch(url);
    if (!reply.ok || !reply.json) co_return CastMovieList();
    const QByteArray body = reply.body();
    const QString imageBase = settings.tmdbImageBase;
    auto work = QtConcurrent::run(
        [body, imageBase] { return readCastReply<CastMovieModel>(body, imageBase).valueOr(CastMovieList()); });
    const CastMovieList list = co_await work;
    co_return list;
}
