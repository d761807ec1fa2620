#include "repositories/content/content_repository.h"

#include <QCoroFuture>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent>

#include <mutex>

#include <simdjson.h>

#include "catalog/catalog_marks.h"
#include "catalog/m3u_parser.h"
#include "catalog/m3u_saved_copy.h"
#include "catalog/pseudo_categories.h"
#include "catalog/xmltv_guide.h"
#include "catalog/xtream_readers.h"
#include "core/app_settings.h"
#include "core/globals.h"
#include "core/logging.h"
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

std::string_view view(const QByteArray& bytes)
{
    return {bytes.constData(), std::size_t(bytes.size())};
}

// A value placed into a request URL: reserved characters are escaped so that an id
// taken from a reply cannot add parameters or path steps of its own.
QString escaped(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

PseudoCategoryTexts pseudoTexts()
{
    return PseudoCategoryTexts::read(&UtilRepository::getText);
}

CatalogMarks readMarks(const SessionPtr& session)
{
    return CatalogMarks::read([session](const QString& key) { return session ? session->getString(key) : QString(); });
}

// The M3U text as it is kept: one JSON string value.
std::optional<QByteArray> decodeJsonString(std::string_view json)
{
    auto text = decodeM3USavedCopy(json);
    if (!text) return std::nullopt;
    return *text;
}

// Whether a downloaded text is an M3U playlist at all: it starts with "#EXTM3U" (after a
// byte-order mark and blanks) or holds an "#EXTINF:" entry. A web page, an error text or
// a JSON reply is none, and must not replace a saved playlist.
bool looksLikeM3U(const QByteArray& body)
{
    qsizetype at = 0;
    if (body.startsWith("\xEF\xBB\xBF")) at = 3;
    while (at < body.size() && (body[at] == ' ' || body[at] == '\t' || body[at] == '\r' || body[at] == '\n')) ++at;
    if (at == body.size()) return true;  // an empty playlist: nothing to show, but no fault
    if (QByteArrayView(body.constData() + at, body.size() - at).startsWith("#EXTM3U")) return true;
    return body.contains("#EXTINF:");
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

// Progress of a guide download is posted from the network thread to the repository's
// thread; the relay makes sure nothing is posted once the repository is gone.
struct ContentRepository::ProgressRelay {
    std::mutex mutex;
    QObject* home = nullptr;  // null once the repository is destroyed

    template <class F>
    void post(F&& f)
    {
        std::lock_guard lock(mutex);
        if (home) QMetaObject::invokeMethod(home, std::forward<F>(f), Qt::QueuedConnection);
    }
};

// One JSON parser per worker while lists are being loaded. A parser that has read a 45 MB
// list keeps its buffers, so the next list parses without fresh memory (a new parser spends
// most of its time faulting that memory in). They are dropped a little after the last list
// load has ended, so the memory does not stay with the program.
class ContentRepository::Parsers {
public:
    std::unique_ptr<simdjson::dom::parser> take()
    {
        std::lock_guard lock(mutex_);
        if (free_.empty()) return std::make_unique<simdjson::dom::parser>();
        auto parser = std::move(free_.back());
        free_.pop_back();
        return parser;
    }
    void give(std::unique_ptr<simdjson::dom::parser> parser)
    {
        std::lock_guard lock(mutex_);
        free_.push_back(std::move(parser));
    }
    void clear()
    {
        std::lock_guard lock(mutex_);
        free_.clear();
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<simdjson::dom::parser>> free_;
};

namespace {

// A parser taken from the pool for one reading on a worker, and given back after it.
struct ParserLease {
    explicit ParserLease(std::shared_ptr<ContentRepository::Parsers> pool)
        : pool_(std::move(pool)), parser(pool_->take())
    {}
    ~ParserLease() { pool_->give(std::move(parser)); }
    ParserLease(const ParserLease&) = delete;
    ParserLease& operator=(const ParserLease&) = delete;
    std::shared_ptr<ContentRepository::Parsers> pool_;
    std::unique_ptr<simdjson::dom::parser> parser;
};

// The gateway leaves room for the parser's padding behind every body it hands over.
bool hasPadding(const QByteArray& body)
{
    return body.capacity() - body.size() >= qsizetype(simdjson::SIMDJSON_PADDING);
}

}  // namespace

ContentRepository::ContentRepository(StorageRepository* storage, net::NetworkGateway* gateway)
    : storage_(storage),
      gateway_(gateway ? gateway : &net::NetworkGateway::shared()),
      home_(std::make_unique<QObject>()),
      relay_(std::make_shared<ProgressRelay>()),
      parsers_(std::make_shared<Parsers>())
{
    relay_->home = home_.get();
    parserTrim_ = new QTimer(home_.get());
    parserTrim_->setSingleShot(true);
    parserTrim_->setInterval(3000);
    QObject::connect(parserTrim_, &QTimer::timeout, home_.get(), [parsers = parsers_] { parsers->clear(); });
}

void ContentRepository::watchCatalogueSave(const std::optional<QFuture<SaveResult>>& saving)
{
    if (!saving) return;  // nothing was put
    CatalogueSaveEvents* events = saveEvents_.get();
    // Continued on the events object's thread, and not at all once it is gone.
    QFuture<SaveResult> future = *saving;
    future.then(events, [events](SaveResult result) { events->report(result); });
}

ContentRepository::~ContentRepository()
{
    // A guide still being read stops at its next piece and posts nothing more.
    ++*guideGeneration_;
    std::lock_guard lock(relay_->mutex);
    relay_->home = nullptr;
}

StorageRepository* ContentRepository::storage() const
{
    return storage_;
}

SessionPtr ContentRepository::sessionOr(SessionPtr given) const
{
    if (given) return given;
    StorageRepository* store = storage();
    return store ? store->activeSession() : nullptr;
}

QDateTime ContentRepository::now() const
{
    return now_ ? now_() : QDateTime::currentDateTime();
}

void ContentRepository::setTimeouts(std::chrono::milliseconds idle, std::chrono::milliseconds total)
{
    idleTimeout_ = idle;
    totalTimeout_ = total;
}

net::Limits ContentRepository::limitsFor(net::RequestKind kind) const
{
    net::Limits limits = gateway_->limits(kind);
    if (kind == net::RequestKind::Guide) return guideLimits_.value_or(limits);
    if (idleTimeout_) limits.idle = *idleTimeout_;
    if (totalTimeout_) limits.total = *totalTimeout_;
    if (maxReplyBytes_) limits.maxBytes = *maxReplyBytes_;
    return limits;
}

QString catalogProblemText(CatalogProblem problem)
{
    switch (problem) {
        case CatalogProblem::Unreachable:
            return UtilRepository::getText(QStringLiteral("provider_unreachable"),
                                           QStringLiteral("Could not reach the provider. Check the connection, or "
                                                          "change the playlist."));
        case CatalogProblem::LoginRefused:
            return UtilRepository::getText(QStringLiteral("provider_login_refused"),
                                           QStringLiteral("The provider refused the user name or password of this "
                                                          "playlist."));
        case CatalogProblem::NotAPlaylist:
            return UtilRepository::getText(QStringLiteral("provider_not_a_playlist"),
                                           QStringLiteral("The playlist address did not answer with a playlist."));
        case CatalogProblem::None:
            break;
    }
    return QString();
}

QString noContentTextFor(CatalogProblem problem)
{
    if (problem != CatalogProblem::None) return catalogProblemText(problem);
    return QStringLiteral("Current playlist doesn't have contents, or is expired.");
}

QString savedCatalogueNoticeText()
{
    return UtilRepository::getText(QStringLiteral("provider_unreachable_saved"),
                                   QStringLiteral("Could not reach the provider; showing the saved catalogue"));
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
        case ContentsType::m3u:
            return QStringLiteral("saved-m3u-data");
        default:
            return {};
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
    const SessionPtr session = sessionOr(nullptr);
    const QDateTime at = now();
    const QString copy = store->getStringData(out.key);
    const SavedCopyDecision d =
        decideSavedCopy(store->getCoreData(kUpdatePeriodKey), playlistUpdateDate(session, store), copy.isEmpty(), at);
    if (d.writeDate && session) session->putString(kUpdateDateKey, at.toString(kDatePattern));
    if (d.failed) {
        out.failed = true;
        return out;
    }
    if (!d.useSavedCopy) return out;
    if (kind == ContentsType::m3u) {
        const QByteArray bytes = copy.toUtf8();
        const auto text = decodeJsonString(view(bytes));
        if (!text)
            out.failed = true;
        else
            out.data = *text;
    } else {
        out.data = copy.toUtf8();
    }
    return out;
}

QString ContentRepository::playlistUpdateDate(const SessionPtr& session, StorageRepository* store)
{
    const QString own = session ? session->getString(kUpdateDateKey) : QString();
    if (!own.isEmpty() || !store) return own;
    return store->getCoreData(kUpdateDateKey);
}

std::shared_ptr<ContentRepository::CatalogRound> ContentRepository::roundFor(const SessionPtr& session) const
{
    for (const auto& [owner, round] : rounds_)
        if (owner == session.get()) return round;
    return nullptr;
}

void ContentRepository::beginCatalogLoad(const SessionPtr& session)
{
    auto round = std::make_shared<CatalogRound>();
    StorageRepository* store = storage();
    if (store) {
        // The whole catalogue follows one decision: a period that ran out refreshes every
        // list, not only the first one looked up.
        const SavedCopyDecision d =
            decideSavedCopy(store->getCoreData(kUpdatePeriodKey), playlistUpdateDate(session, store), false, now());
        round->failed = d.failed;
        round->refresh = !d.failed && (d.writeDate || refreshRequested_);
    }
    refreshRequested_ = false;
    round->outcome.refreshed = round->refresh;
    std::erase_if(rounds_, [&](const auto& entry) { return entry.first == session.get(); });
    rounds_.emplace_back(session.get(), std::move(round));
}

CatalogOutcome ContentRepository::endCatalogLoad(const SessionPtr& session)
{
    const std::shared_ptr<CatalogRound> round = roundFor(session);
    std::erase_if(rounds_, [&](const auto& entry) { return entry.first == session.get(); });
    if (!round) return {};
    // A new period starts with the refresh, unless a list had to be served from its old
    // copy because its fetch failed: the next load then tries again. (A list that failed
    // without a copy is fetched by the next load anyway, its copy being empty.)
    if (round->refresh && round->outcome.keptAfterFailure == 0 && session && session->isActive())
        session->putString(kUpdateDateKey, now().toString(kDatePattern));
    return round->outcome;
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

QUrl ContentRepository::playerApi(const SessionPtr& session, const QString& tail)
{
    return QUrl((session ? session->account().playerApiUrl : QString()) + tail);
}

QCoro::Task<ContentRepository::HttpReply> ContentRepository::fetch(QUrl url)
{
    HttpReply reply = co_await fetchAs(net::RequestKind::CatalogueList, std::move(url), nullptr);
    co_return reply;
}

QCoro::Task<ContentRepository::HttpReply> ContentRepository::fetchAs(net::RequestKind kind, QUrl url,
                                                                     SessionPtr session)
{
    // Only web addresses (the gateway refuses anything else): a playlist URL must not make
    // the player read local files.
    net::Request request;
    request.kind = kind;
    request.url = std::move(url);
    request.limits = limitsFor(kind);
    if (session) request.cancelled = session->endedFlag();
    net::Response response = co_await gateway_->send(std::move(request));
    HttpReply reply;
    reply.ok = response.ok();
    reply.json = response.isJson();
    reply.status = response.status;
    reply.failure = response.failure;
    reply.error = std::move(response.error);
    *reply.data = std::move(response.body);
    co_return reply;
}

QCoro::Task<ContentRepository::StreamReply> ContentRepository::fetchStream(QUrl url, StreamConsumer consumer,
                                                                           qint64 maxBytes,
                                                                           std::chrono::milliseconds idle,
                                                                           std::chrono::milliseconds total)
{
    net::Request request;
    request.kind = net::RequestKind::Guide;
    request.url = std::move(url);
    request.limits = net::Limits{idle, total, maxBytes};
    request.consumer = std::move(consumer);
    const net::Response response = co_await gateway_->send(std::move(request));
    StreamReply reply;
    reply.ok = response.ok();
    reply.status = response.status;
    reply.bytes = response.bytes;
    reply.error = response.error;
    co_return reply;
}

// ---------------------------------------------------------------------------------------
// Xtream Codes

// The three big lists and the category lists: the saved copy while the period runs, else
// the provider's reply, kept as the new copy when it is a whole list that is not empty. A
// fetch that fails (no answer, an error, a reply that is no list) leaves the saved copy in
// place and serves it. The copies of a large catalogue run to tens of megabytes, so
// reading, converting and storing them happens on a worker; only the small period values
// are handled here.
template <class List, class Reader>
QCoro::Task<List> ContentRepository::loadList(SessionPtr session, ContentsType kind, bool categories, QString request,
                                              bool needsJsonLabel, Reader reader)
{
    StorageRepository* store = storage();
    const QString key = savedDataKey(kind, categories);
    if (!store || key.isEmpty()) co_return List();
    if (session && !session->isActive()) co_return List();  // another playlist took over
    // The worker parsers stay while lists load, and go a little after the last one.
    struct Loading {
        ContentRepository* repository;
        explicit Loading(ContentRepository* r) : repository(r)
        {
            ++repository->listLoads_;
            repository->parserTrim_->stop();
        }
        ~Loading()
        {
            if (--repository->listLoads_ == 0) repository->parserTrim_->start();
        }
    } loading(this);
    // Inside a catalogue load the load's decision counts; a list asked for on its own
    // follows the period rule by itself.
    const std::shared_ptr<CatalogRound> round = roundFor(session);
    const QString period = store->getCoreData(kUpdatePeriodKey);
    const QString savedDate = playlistUpdateDate(session, store);
    const QDateTime at = now();
    const std::string keyBytes = key.toStdString();
    const std::shared_ptr<Parsers> parsers = parsers_;
    const bool inRound = round != nullptr;
    const bool roundFailed = round && round->failed;
    const bool refresh = round && round->refresh;

    struct Lookup {
        FromCopy<List> saved;
        bool hasCopy = false;
    };
    auto lookup =
        QtConcurrent::run([session, keyBytes, period, savedDate, at, reader, parsers, inRound, roundFailed, refresh] {
            Lookup out;
            // The saved copy as the box keeps it: UTF-8 bytes, no detour through UTF-16.
            const std::optional<std::string> copy = session ? session->getBytes(keyBytes) : std::nullopt;
            out.hasCopy = copy && !copy->empty();
            if (inRound) {
                out.saved.decision.failed = roundFailed;
                out.saved.decision.useSavedCopy = !roundFailed && !refresh && out.hasCopy;
            } else {
                out.saved.decision = decideSavedCopy(period, savedDate, !out.hasCopy, at);
            }
            if (out.saved.decision.useSavedCopy) {
                ParserLease lease(parsers);
                out.saved.parsed = parsedOf(reader(std::string_view(*copy), lease.parser.get(), false));
            }
            return out;
        });
    const Lookup found = co_await lookup;
    const FromCopy<List>& saved = found.saved;
    if (session && !session->isActive()) co_return List();
    if (saved.decision.writeDate && session) session->putString(kUpdateDateKey, at.toString(kDatePattern));
    if (saved.decision.failed) co_return List();
    if (saved.decision.useSavedCopy) {
        if (!saved.parsed.ok) co_return List();  // a damaged copy answers empty until it is replaced
        if (!saved.parsed.list.isEmpty()) co_return saved.parsed.list;
    }

    bool unreachable = false;
    HttpReply reply = co_await fetchAs(net::RequestKind::CatalogueList, playerApi(session, request), session);
    if (session && !session->isActive()) co_return List();
    if (!reply.ok || (needsJsonLabel && !reply.json)) {
        unreachable = reply.unreachable();
    } else {
        // The body's only owner from here on is the worker, which lets it go once it is read.
        std::shared_ptr<QByteArray> data = std::move(reply.data);
        auto saving = std::make_shared<std::optional<QFuture<SaveResult>>>();
        auto reading = QtConcurrent::run([session, keyBytes, data, reader, parsers, saving] {
            Parsed<List> p;
            {
                ParserLease lease(parsers);
                p = parsedOf(reader(view(*data), lease.parser.get(), hasPadding(*data)));
            }
            // Only a whole list replaces the saved copy: a list fetched empty, or one with a
            // bad element, leaves it as it was. The bytes go into the box of the playlist they
            // were fetched for, as they came, and only while that playlist is active (the
            // session refuses writes after it ended).
            if (session && p.ok && !p.list.isEmpty()) *saving = session->putBytesReported(keyBytes, view(*data));
            *data = QByteArray();  // the body's memory goes back here, not on the UI thread
            return p;
        });
        data.reset();
        const Parsed<List> fetched = co_await reading;
        watchCatalogueSave(*saving);
        if (fetched.ok) co_return fetched.list;
    }

    // The fetch failed: what worked before keeps working, from the saved copy.
    if (round) {
        ++round->fetchFailures;
        if (unreachable)
            round->outcome.unreachable = true;
        else
            round->outcome.notAList = true;
    }
    if (!found.hasCopy || saved.decision.useSavedCopy) co_return List();
    auto reread = QtConcurrent::run([session, keyBytes, reader, parsers] {
        Parsed<List> p;
        const std::optional<std::string> copy = session ? session->getBytes(keyBytes) : std::nullopt;
        if (!copy || copy->empty()) return p;
        ParserLease lease(parsers);
        p = parsedOf(reader(std::string_view(*copy), lease.parser.get(), false));
        return p;
    });
    const Parsed<List> kept = co_await reread;
    if (!kept.ok || (session && !session->isActive())) co_return List();
    if (round && !kept.list.isEmpty()) ++round->outcome.keptAfterFailure;
    co_return kept.list;
}

QCoro::Task<CategoryList> ContentRepository::getCategories(ContentsType kind, SessionPtr session)
{
    session = sessionOr(std::move(session));
    QString action;
    switch (kind) {
        case ContentsType::movie:
            action = QStringLiteral("get_vod_categories");
            break;
        case ContentsType::series:
            action = QStringLiteral("get_series_categories");
            break;
        case ContentsType::channel:
            action = QStringLiteral("get_live_categories");
            break;
        default:
            co_return CategoryList();
    }
    const PseudoCategoryTexts texts = pseudoTexts();
    auto reader = [kind, texts](std::string_view body, simdjson::dom::parser* parser, bool padded) {
        return xtream::readCategories(body, kind, texts, parser, padded);
    };
    co_return co_await loadList<CategoryList>(session, kind, true, QStringLiteral("&action=") + action, false, reader);
}

QCoro::Task<ContentList> ContentRepository::getContents(ContentsType kind, SessionPtr session)
{
    session = sessionOr(std::move(session));
    QString action;
    switch (kind) {
        case ContentsType::movie:
            action = QStringLiteral("get_vod_streams");
            break;
        case ContentsType::series:
            action = QStringLiteral("get_series");
            break;
        default:
            co_return ContentList();
    }
    const CatalogMarks marks = readMarks(session);
    auto reader = [kind, marks](std::string_view body, simdjson::dom::parser* parser, bool padded) {
        return xtream::readContents(body, kind, marks, parser, padded);
    };
    co_return co_await loadList<ContentList>(session, kind, false, QStringLiteral("&action=") + action, false, reader);
}

QCoro::Task<ChannelList> ContentRepository::getChannels(SessionPtr session)
{
    session = sessionOr(std::move(session));
    const CatalogMarks marks = readMarks(session);
    auto reader = [marks](std::string_view body, simdjson::dom::parser* parser, bool padded) {
        return xtream::readChannels(body, marks, parser, padded);
    };
    // The live list is only taken from a reply the server labels as JSON.
    co_return co_await loadList<ChannelList>(session, ContentsType::channel, false,
                                             QStringLiteral("&action=get_live_streams"), true, reader);
}

QCoro::Task<ProgramsResult> ContentRepository::getPrograms(QString streamId)
{
    const SessionPtr session = sessionOr(nullptr);
    const HttpReply reply = co_await fetchAs(
        net::RequestKind::Details,
        playerApi(session, QStringLiteral("&action=get_simple_data_table&stream_id=") + escaped(streamId)), session);
    if (!reply.ok || !reply.json) co_return ProgramsResult();
    const QByteArray body = reply.body();
    const qint64 nowSecs = now().toSecsSinceEpoch();
    const qint64 offset = session ? session->account().serverTimeOffset : 0;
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
    const SessionPtr session = sessionOr(nullptr);
    const HttpReply reply = co_await fetchAs(
        net::RequestKind::Details,
        playerApi(session, QStringLiteral("&action=") + action + QLatin1Char('=') + escaped(id)), session);
    if (!reply.ok || !reply.json) co_return QByteArray();
    const QByteArray body = reply.body();
    auto work = QtConcurrent::run([body] { return isJsonObject(body); });
    const bool object = co_await work;
    co_return object ? body : QByteArray();
}

// ---------------------------------------------------------------------------------------
// M3U

QCoro::Task<M3uContents> ContentRepository::parseM3U(QString url, SessionPtr session)
{
    session = sessionOr(std::move(session));
    StorageRepository* store = storage();
    if (!store) co_return M3uContents();
    if (session && !session->isActive()) co_return M3uContents();
    const std::shared_ptr<CatalogRound> round = roundFor(session);
    const bool inRound = round != nullptr;
    const bool roundFailed = round && round->failed;
    const bool refresh = round && round->refresh;
    const QString key = savedDataKey(ContentsType::m3u, false);
    const QString period = store->getCoreData(kUpdatePeriodKey);
    const QString savedDate = playlistUpdateDate(session, store);
    const QDateTime at = now();
    const CatalogMarks marks = readMarks(session);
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
        bool hasCopy = false;
        M3uContents contents;
    };
    // Decodes and parses a saved copy (`copy`: the box's bytes, read here when not given).
    auto readCopy = [session, key, parse](Saved& out, std::optional<std::string> copy) {
        if (!copy) copy = session ? session->getBytes(key.toStdString()) : std::nullopt;
        out.hasCopy = copy && !copy->empty();
        if (!out.hasCopy) return;
        const std::optional<QByteArray> text = decodeJsonString(*copy);
        if (!text)
            out.unreadable = true;
        else
            out.contents = parse(*text);
    };
    auto lookup = QtConcurrent::run([session, key, period, savedDate, at, readCopy, inRound, roundFailed, refresh] {
        Saved out;
        std::optional<std::string> copy = session ? session->getBytes(key.toStdString()) : std::nullopt;
        out.hasCopy = copy && !copy->empty();
        if (inRound) {
            out.decision.failed = roundFailed;
            out.decision.useSavedCopy = !roundFailed && !refresh && out.hasCopy;
        } else {
            out.decision = decideSavedCopy(period, savedDate, !out.hasCopy, at);
        }
        if (out.decision.useSavedCopy) readCopy(out, std::move(copy));
        return out;
    });
    const Saved saved = co_await lookup;
    if (session && !session->isActive()) co_return M3uContents();
    if (saved.decision.writeDate && session) session->putString(kUpdateDateKey, at.toString(kDatePattern));
    if (saved.decision.failed || saved.unreadable) co_return M3uContents();
    if (saved.decision.useSavedCopy) co_return saved.contents;

    const HttpReply reply = co_await fetchAs(net::RequestKind::CatalogueList, QUrl(url), session);
    if (session && !session->isActive()) co_return M3uContents();
    // The playlist must come as text (a reply the server labels as JSON is not one) and
    // look like a playlist: an HTML page or an error text must not replace the saved copy.
    if (reply.ok && !reply.json && looksLikeM3U(*reply.data)) {
        const std::shared_ptr<QByteArray> data = reply.data;
        auto saving = std::make_shared<std::optional<QFuture<SaveResult>>>();
        auto reading = QtConcurrent::run([session, key, data, parse, saving] {
            if (session && !data->isEmpty())
                *saving = session->putBytesReported(key.toStdString(), view(encodeM3USavedCopy(view(*data))));
            M3uContents contents = parse(*data);
            *data = QByteArray();
            return contents;
        });
        const M3uContents fetched = co_await reading;
        watchCatalogueSave(*saving);
        co_return fetched;
    }

    // The download failed: the saved copy, when there is one, is served.
    if (round) {
        ++round->fetchFailures;
        if (reply.unreachable())
            round->outcome.unreachable = true;
        else
            round->outcome.notAList = true;
    }
    if (!saved.hasCopy) co_return M3uContents();
    auto reread = QtConcurrent::run([readCopy] {
        Saved out;
        readCopy(out, std::nullopt);
        return out;
    });
    const Saved kept = co_await reread;
    if (kept.unreadable || !kept.hasCopy || (session && !session->isActive())) co_return M3uContents();
    if (round) ++round->outcome.keptAfterFailure;
    co_return kept.contents;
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

void ContentRepository::setGuideLimits(qint64 maxBytes, std::chrono::milliseconds idle, std::chrono::milliseconds total)
{
    guideLimits_ = net::Limits{idle, total, maxBytes};
}

void ContentRepository::clearGuide()
{
    ++*guideGeneration_;
    guide_.reset();
    guideEvents_->setFailed(false);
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

QCoro::Task<GuideLoadResult> ContentRepository::loadM3uGuide(QStringList guideUrls, ChannelList channels,
                                                             SessionPtr session)
{
    QCoro::Task<GuideLoadResult> load =
        loadGuide(std::move(guideUrls), std::move(channels), sessionOr(std::move(session)), guideDataKey());
    co_return co_await load;
}

QUrl ContentRepository::xtreamGuideUrl(const PlaylistAccount& account)
{
    return QUrl(account.serverUrl + QStringLiteral("/xmltv.php?username=") + escaped(account.username) +
                QStringLiteral("&password=") + escaped(account.password));
}

QCoro::Task<GuideLoadResult> ContentRepository::loadXtreamGuide(ChannelList channels, SessionPtr session)
{
    session = sessionOr(std::move(session));
    QStringList urls;
    if (session && !session->account().serverUrl.isEmpty()) urls << xtreamGuideUrl(session->account()).toString();
    QCoro::Task<GuideLoadResult> load = loadGuide(std::move(urls), std::move(channels), session, xtreamGuideDataKey());
    co_return co_await load;
}

QCoro::Task<GuideLoadResult> ContentRepository::loadGuide(QStringList guideUrls, ChannelList channels,
                                                          SessionPtr session, QString key)
{
    const std::shared_ptr<std::atomic<quint64>> generations = guideGeneration_;
    const quint64 generation = ++*generations;
    GuideLoadResult result;
    StorageRepository* store = storage();
    if (!store) co_return result;
    // Still wanted: no newer load or clear, and the playlist it is read for is still active.
    auto wanted = [generations, generation, session] {
        return generation == generations->load() && (!session || session->isActive());
    };
    if (!wanted()) co_return result;
    const QDateTime at = now();
    const xmltv::Window window = xmltv::liveWindow(at);
    const QString period = store->getCoreData(kUpdatePeriodKey);
    guideEvents_->setFailed(false);

    // The saved guide, put to use at once; the channel keys (one per channel of a catalogue
    // that may hold hundreds of thousands) are made on the worker too.
    auto keys = std::make_shared<xmltv::ChannelKeys>();
    auto lookup = QtConcurrent::run([session, key, keys, channels] {
        *keys = xmltv::ChannelKeys::ofChannels(channels);
        SavedGuide out;
        const std::optional<std::string> copy = session ? session->getBytes(key.toStdString()) : std::nullopt;
        if (!copy || copy->empty()) return out;
        auto guide = xmltv::Guide::decode(*copy);
        if (guide)
            out.guide = std::make_shared<const xmltv::Guide>(std::move(*guide));
        else
            out.unreadable = true;
        return out;
    });
    const SavedGuide saved = co_await lookup;
    if (!wanted()) co_return result;  // a newer load, a cleared guide or another playlist
    const std::uint64_t fingerprint = keys->fingerprint();
    // No guide at all once this load is over: the screens say so.
    struct FailedEnd {
        ContentRepository* repository;
        GuideLoadResult* result;
        std::function<bool()> wanted;
        ~FailedEnd()
        {
            if (wanted() && !result->ok && !repository->guide_) repository->guideEvents_->setFailed(true);
        }
    } failedEnd{this, &result, wanted};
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
    const std::shared_ptr<ProgressRelay> relay = relay_;
    auto bytesRead = std::make_shared<qint64>(0);
    bool allComplete = true;
    QStringList errors;
    for (qsizetype i = 0; i < guideUrls.size(); ++i) {
        if (i > 0) reader->beginDocument();
        auto lastReport = std::make_shared<qint64>(*bytesRead);
        QPointer<GuideEvents> events(guideEvents_.get());
        StreamConsumer consumer = [reader, wanted, progress, relay, bytesRead, lastReport, events](const char* data,
                                                                                                   qsizetype size) {
            if (!wanted()) return false;  // nobody wants the result any more
            const bool more = reader->feed(data, std::size_t(size));
            const qint64 bytes = *bytesRead += size;
            if (bytes - *lastReport >= 256 * 1024) {
                *lastReport = bytes;
                relay->post([progress, events, bytes] {
                    if (progress && *progress) (*progress)(bytes);
                    if (events) {
                        events->bytesRead_ = bytes;
                        emit events->progress(bytes);
                    }
                });
            }
            return more;
        };
        const net::Limits limits = limitsFor(net::RequestKind::Guide);
        const StreamReply reply =
            co_await fetchStream(QUrl(guideUrls[i]), std::move(consumer), limits.maxBytes, limits.idle, limits.total);
        if (!wanted()) co_return result;
        const xmltv::Outcome outcome = reader->endDocument();
        if (!reply.ok || outcome != xmltv::Outcome::complete) {
            allComplete = false;
            // Nothing received: the transfer is to blame; else the reader says best what is wrong.
            const QString why =
                !reply.ok && (reply.bytes == 0 || outcome == xmltv::Outcome::complete) ? reply.error : reader->error();
            // Which address, by its place in the list: addresses carry credentials in their
            // path or query.
            errors << QStringLiteral("guide %1 of %2: ").arg(i + 1).arg(guideUrls.size()) + why;
        }
    }

    // The kept guide is finished, and saved when whole, on a worker.
    const QString stamp = at.toString(kDatePattern);
    auto finishing = QtConcurrent::run([reader, session, key, stamp, allComplete, wanted] {
        ReadGuide out;
        xmltv::Guide guide = reader->takeGuide();
        out.summary = reader->summary();
        guide.savedAt = stamp;
        if (allComplete && wanted() && session) {
            const std::string text = guide.encode();
            out.saved = session->putBytes(key.toStdString(), text);
        }
        out.guide = std::make_shared<const xmltv::Guide>(std::move(guide));
        return out;
    });
    const ReadGuide read = co_await finishing;
    if (!wanted()) co_return result;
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
    const SessionPtr session = sessionOr(nullptr);
    if (session && session->isM3u()) co_return guidePrograms(*channel);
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
    const HttpReply reply = co_await fetchAs(net::RequestKind::MovieDatabase, url, nullptr);
    if (!reply.ok || !reply.json) co_return CastList();
    const QByteArray body = reply.body();
    const QString imageBase = settings.tmdbImageBase;
    auto work =
        QtConcurrent::run([body, imageBase] { return readCastReply<CastModel>(body, imageBase).valueOr(CastList()); });
    const CastList list = co_await work;
    co_return list;
}

QCoro::Task<CastMovieList> ContentRepository::getMoviesOfCast(QString castId)
{
    if (castId.isEmpty()) co_return CastMovieList();
    const AppSettings& settings = AppSettings::instance();
    const QUrl url(settings.tmdbApiBase + QStringLiteral("/3/person/") + escaped(castId) +
                   QStringLiteral("/movie_credits?api_key=") + escaped(tmdbApiKey) + QStringLiteral("&language=en-US"));
    const HttpReply reply = co_await fetchAs(net::RequestKind::MovieDatabase, url, nullptr);
    if (!reply.ok || !reply.json) co_return CastMovieList();
    const QByteArray body = reply.body();
    const QString imageBase = settings.tmdbImageBase;
    auto work = QtConcurrent::run(
        [body, imageBase] { return readCastReply<CastMovieModel>(body, imageBase).valueOr(CastMovieList()); });
    const CastMovieList list = co_await work;
    co_return list;
}
