// An M3U playlist: its saved copy while the period runs, else the download, kept when it is
// a playlist at all.
#include "repositories/content/content_repository.h"

#include <QCoroFuture>
#include <QtConcurrent>

#include "catalog/m3u_parser.h"
#include "repositories/content/content_repository_internal.h"
#include "repositories/storage_repository.h"

using namespace tavlo;
using namespace content_internal;

namespace {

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

// A playlist text read into the six lists, with the user's marks and the pseudo-category
// texts.
struct M3uParse {
    CatalogMarks marks;
    PseudoCategoryTexts texts;
    M3uContents operator()(const QByteArray& text) const
    {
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
    }
};

// The saved copy: looked up, decoded from its JSON string form and parsed on a worker.
struct SavedM3u {
    SavedCopyDecision decision;
    bool unreadable = false;
    bool hasCopy = false;
    M3uContents contents;
};

// Decodes and parses a saved copy (`copy`: the box's bytes, read here when not given).
void readSavedM3u(const SessionPtr& session, const QString& key, const M3uParse& parse, SavedM3u& out,
                  std::optional<std::string> copy)
{
    if (!copy) copy = session ? session->getBytes(key.toStdString()) : std::nullopt;
    out.hasCopy = copy && !copy->empty();
    if (!out.hasCopy) return;
    const std::optional<QByteArray> text = decodeJsonString(*copy);
    if (!text)
        out.unreadable = true;
    else
        out.contents = parse(*text);
}

QFuture<SavedM3u> lookUpSavedM3u(SessionPtr session, QString key, CopyRule rule, M3uParse parse)
{
    return QtConcurrent::run([session, key, rule, parse] {
        SavedM3u out;
        std::optional<std::string> copy = session ? session->getBytes(key.toStdString()) : std::nullopt;
        out.hasCopy = copy && !copy->empty();
        if (rule.inRound) {
            out.decision.failed = rule.roundFailed;
            out.decision.useSavedCopy = !rule.roundFailed && !rule.refresh && out.hasCopy;
        } else {
            out.decision = ContentRepository::decideSavedCopy(rule.period, rule.savedDate, !out.hasCopy, rule.at);
        }
        if (out.decision.useSavedCopy) readSavedM3u(session, key, parse, out, std::move(copy));
        return out;
    });
}

// A downloaded playlist kept as the saved copy (`saving` then holds the write) and parsed.
QFuture<M3uContents> readFetchedM3u(SessionPtr session, QString key, std::shared_ptr<QByteArray> data, M3uParse parse,
                                    std::shared_ptr<std::optional<QFuture<SaveResult>>> saving)
{
    return QtConcurrent::run([session, key, data, parse, saving] {
        if (session && !data->isEmpty())
            *saving = session->putBytesReported(key.toStdString(),
                                                std::make_shared<const QByteArray>(encodeM3USavedCopy(view(*data))));
        M3uContents contents = parse(*data);
        *data = QByteArray();
        return contents;
    });
}

QFuture<SavedM3u> rereadSavedM3u(SessionPtr session, QString key, M3uParse parse)
{
    return QtConcurrent::run([session, key, parse] {
        SavedM3u out;
        readSavedM3u(session, key, parse, out, std::nullopt);
        return out;
    });
}

}  // namespace

QCoro::Task<M3uContents> ContentRepository::parseM3U(QString url, SessionPtr session)
{
    StorageRepository* store = storage();
    if (!store) co_return M3uContents();
    if (session && !session->isActive()) co_return M3uContents();
    // The spare record blocks a reading leaves go a little after the last list load.
    ListLoad loading(listLoads_, parserTrim_);
    const std::shared_ptr<CatalogRound> round = roundFor(session);
    CopyRule rule;
    rule.inRound = round != nullptr;
    rule.roundFailed = round && round->failed;
    rule.refresh = round && round->refresh;
    rule.period = store->getCoreData(kUpdatePeriodKey);
    rule.savedDate = playlistUpdateDate(session, store);
    rule.at = now();
    const QString key = savedDataKey(ContentsType::m3u, false);
    const M3uParse parse{readMarks(session), pseudoTexts()};

    auto lookup = lookUpSavedM3u(session, key, rule, parse);
    const SavedM3u saved = co_await lookup;
    if (session && !session->isActive()) co_return M3uContents();
    if (saved.decision.writeDate && session) session->putString(kUpdateDateKey, rule.at.toString(kDatePattern));
    if (saved.decision.failed || saved.unreadable) co_return M3uContents();
    if (saved.decision.useSavedCopy) co_return saved.contents;

    const HttpReply reply = co_await fetchAs(net::RequestKind::CatalogueList, QUrl(url), session);
    if (session && !session->isActive()) co_return M3uContents();
    // The playlist must come as text (a reply the server labels as JSON is not one) and
    // look like a playlist: an HTML page or an error text must not replace the saved copy.
    if (reply.ok && !reply.json && looksLikeM3U(*reply.data)) {
        auto saving = std::make_shared<std::optional<QFuture<SaveResult>>>();
        auto reading = readFetchedM3u(session, key, reply.data, parse, saving);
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
    auto reread = rereadSavedM3u(session, key, parse);
    const SavedM3u kept = co_await reread;
    if (kept.unreadable || !kept.hasCopy || (session && !session->isActive())) co_return M3uContents();
    if (round) ++round->outcome.keptAfterFailure;
    co_return kept.contents;
}
