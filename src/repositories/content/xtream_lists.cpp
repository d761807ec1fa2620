// The Xtream Codes catalogue lists (categories, movies, series, live channels), each from
// its saved copy or the provider, read on a worker.
#include "repositories/content/content_repository.h"

#include <QCoroFuture>
#include <QTimer>
#include <QtConcurrent>

#include "catalog/xtream_readers.h"
#include "repositories/content/content_repository_internal.h"
#include "repositories/storage_repository.h"

using namespace tavlo;
using namespace content_internal;

namespace {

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

// A parser taken from the pool for one reading on a worker, and given back after it.
struct ParserLease {
    explicit ParserLease(std::shared_ptr<Parsers> pool) : pool_(std::move(pool)), parser(pool_->take()) {}
    ~ParserLease() { pool_->give(std::move(parser)); }
    ParserLease(const ParserLease&) = delete;
    ParserLease& operator=(const ParserLease&) = delete;
    std::shared_ptr<Parsers> pool_;
    std::unique_ptr<xtream::ListParser> parser;
};

// The gateway leaves room for the parser's padding behind every body it hands over.
bool hasPadding(const QByteArray& body)
{
    return body.capacity() - body.size() >= qsizetype(simdjson::SIMDJSON_PADDING);
}

// A list's saved copy looked up, judged and, when it is to be used, read.
template <class List>
struct Lookup {
    FromCopy<List> saved;
    bool hasCopy = false;
};

template <class List, class Reader>
QFuture<Lookup<List>> lookUpSavedList(SessionPtr session, std::string keyBytes, CopyRule rule, Reader reader,
                                      std::shared_ptr<Parsers> parsers)
{
    return QtConcurrent::run([session, keyBytes, rule, reader, parsers] {
        Lookup<List> out;
        // The saved copy as the box keeps it: UTF-8 bytes, no detour through UTF-16.
        const std::optional<std::string> copy = session ? session->getBytes(keyBytes) : std::nullopt;
        out.hasCopy = copy && !copy->empty();
        if (rule.inRound) {
            out.saved.decision.failed = rule.roundFailed;
            out.saved.decision.useSavedCopy = !rule.roundFailed && !rule.refresh && out.hasCopy;
        } else {
            out.saved.decision = ContentRepository::decideSavedCopy(rule.period, rule.savedDate, !out.hasCopy, rule.at);
        }
        if (out.saved.decision.useSavedCopy) {
            ParserLease lease(parsers);
            out.saved.parsed = parsedOf(reader(std::string_view(*copy), lease.parser.get(), false));
        }
        return out;
    });
}

// A fetched list read, and kept as the new saved copy when it is whole (`saving` then holds
// the write). The worker is the body's only owner: it hands it to the box, or lets it go.
template <class List, class Reader>
QFuture<Parsed<List>> readFetchedList(SessionPtr session, std::string keyBytes, std::shared_ptr<QByteArray> data,
                                      Reader reader, std::shared_ptr<Parsers> parsers,
                                      std::shared_ptr<std::optional<QFuture<SaveResult>>> saving)
{
    return QtConcurrent::run([session, keyBytes, data, reader, parsers, saving] {
        Parsed<List> p;
        {
            ParserLease lease(parsers);
            p = parsedOf(reader(view(*data), lease.parser.get(), hasPadding(*data)));
        }
        // Only a whole list replaces the saved copy: a list fetched empty, or one with a
        // bad element, leaves it as it was. The body itself goes into the box of the playlist
        // it was fetched for, as it came and without a copy, and only while that playlist is
        // active (the session refuses writes after it ended).
        if (session && p.ok && !p.list.isEmpty())
            *saving = session->putBytesReported(keyBytes, std::shared_ptr<const QByteArray>(data));
        else
            *data = QByteArray();  // the body's memory goes back here, not on the UI thread
        return p;
    });
}

// The saved copy read again, to serve it after a failed fetch.
template <class List, class Reader>
QFuture<Parsed<List>> rereadSavedList(SessionPtr session, std::string keyBytes, Reader reader,
                                      std::shared_ptr<Parsers> parsers)
{
    return QtConcurrent::run([session, keyBytes, reader, parsers] {
        Parsed<List> p;
        const std::optional<std::string> copy = session ? session->getBytes(keyBytes) : std::nullopt;
        if (!copy || copy->empty()) return p;
        ParserLease lease(parsers);
        p = parsedOf(reader(std::string_view(*copy), lease.parser.get(), false));
        return p;
    });
}

}  // namespace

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
    ListLoad loading(listLoads_, parserTrim_);
    // Inside a catalogue load the load's decision counts; a list asked for on its own
    // follows the period rule by itself.
    const std::shared_ptr<CatalogRound> round = roundFor(session);
    CopyRule rule;
    rule.period = store->getCoreData(kUpdatePeriodKey);
    rule.savedDate = playlistUpdateDate(session, store);
    rule.at = now();
    rule.inRound = round != nullptr;
    rule.roundFailed = round && round->failed;
    rule.refresh = round && round->refresh;
    const std::string keyBytes = key.toStdString();
    const std::shared_ptr<Parsers> parsers = parsers_;

    auto lookup = lookUpSavedList<List>(session, keyBytes, rule, reader, parsers);
    const Lookup<List> found = co_await lookup;
    const FromCopy<List>& saved = found.saved;
    if (session && !session->isActive()) co_return List();
    if (saved.decision.writeDate && session) session->putString(kUpdateDateKey, rule.at.toString(kDatePattern));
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
        auto saving = std::make_shared<std::optional<QFuture<SaveResult>>>();
        auto reading = readFetchedList<List>(session, keyBytes, std::move(reply.data), reader, parsers, saving);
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
    auto reread = rereadSavedList<List>(session, keyBytes, reader, parsers);
    const Parsed<List> kept = co_await reread;
    if (!kept.ok || (session && !session->isActive())) co_return List();
    if (round && !kept.list.isEmpty()) ++round->outcome.keptAfterFailure;
    co_return kept.list;
}

QCoro::Task<CategoryList> ContentRepository::getCategories(ContentsType kind, SessionPtr session)
{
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
    auto reader = [kind, texts](std::string_view body, xtream::ListParser* parser, bool padded) {
        return xtream::readCategories(body, kind, texts, parser, padded);
    };
    co_return co_await loadList<CategoryList>(session, kind, true, QStringLiteral("&action=") + action, false, reader);
}

QCoro::Task<ContentList> ContentRepository::getContents(ContentsType kind, SessionPtr session)
{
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
    auto reader = [kind, marks](std::string_view body, xtream::ListParser* parser, bool padded) {
        return xtream::readContents(body, kind, marks, parser, padded);
    };
    co_return co_await loadList<ContentList>(session, kind, false, QStringLiteral("&action=") + action, false, reader);
}

QCoro::Task<ChannelList> ContentRepository::getChannels(SessionPtr session)
{
    const CatalogMarks marks = readMarks(session);
    auto reader = [marks](std::string_view body, xtream::ListParser* parser, bool padded) {
        return xtream::readChannels(body, marks, parser, padded);
    };
    // The live list is only taken from a reply the server labels as JSON.
    co_return co_await loadList<ChannelList>(session, ContentsType::channel, false,
                                             QStringLiteral("&action=get_live_streams"), true, reader);
}
