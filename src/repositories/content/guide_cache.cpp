// The programme guide of a playlist (an M3U playlist's XMLTV addresses, or an Xtream Codes
// account's full guide): the saved guide put to use at once, refreshed by streaming
// downloads read as they arrive.
#include "repositories/content/content_repository.h"

#include <QCoroFuture>
#include <QPointer>
#include <QtConcurrent>

#include "catalog/xmltv_guide.h"
#include "core/globals.h"
#include "repositories/content/content_repository_internal.h"
#include "repositories/storage_repository.h"

using namespace tavlo;
using namespace content_internal;

namespace {

// The saved guide, read and decoded on a worker, with what a download would read into.
struct SavedGuide {
    std::shared_ptr<const xmltv::Guide> guide;
    bool unreadable = false;
    // The channel keys' fingerprint, and a reader over those keys for the download.
    std::uint64_t keysFingerprint = 0;
    std::shared_ptr<xmltv::Reader> reader;
};

// What a finished download leaves: the guide read and whether it replaced the saved one.
struct ReadGuide {
    std::shared_ptr<const xmltv::Guide> guide;
    xmltv::Summary summary;
    bool saved = false;
};

// The saved guide under `key`, and the channel keys of `channels` (one per channel of a
// catalogue that may hold hundreds of thousands) with their fingerprint and a reader over
// them, all made on a worker: nothing that grows with the catalogue on the calling thread.
QFuture<SavedGuide> readSavedGuide(SessionPtr session, QString key, ChannelList channels, xmltv::Window window)
{
    return QtConcurrent::run([session, key, channels, window] {
        SavedGuide out;
        xmltv::ChannelKeys keys = xmltv::ChannelKeys::ofChannels(channels);
        out.keysFingerprint = keys.fingerprint();
        out.reader = std::make_shared<xmltv::Reader>(std::move(keys), window);
        const std::optional<std::string> copy = session ? session->getBytes(key.toStdString()) : std::nullopt;
        if (!copy || copy->empty()) return out;
        auto guide = xmltv::Guide::decode(*copy);
        if (guide)
            out.guide = std::make_shared<const xmltv::Guide>(std::move(*guide));
        else
            out.unreadable = true;
        return out;
    });
}

// Whether the saved guide serves without a download: its refresh period runs, it holds
// what the live screens need (the programme on air and the day ahead), and it was read for
// these channels.
bool savedGuideServes(const xmltv::Guide& guide, const QString& period, const QDateTime& at, std::uint64_t fingerprint)
{
    const SavedCopyDecision d = ContentRepository::decideSavedCopy(period, guide.savedAt, false, at);
    const qint64 nowSecs = at.toSecsSinceEpoch();
    const bool covers = guide.window.from <= nowSecs && guide.window.to >= nowSecs + 86400;
    return d.useSavedCopy && covers && guide.keysFingerprint == fingerprint;
}

// The kept guide finished, and saved under `key` when every address was read to its end and
// the guide is still wanted, on a worker.
QFuture<ReadGuide> finishGuide(std::shared_ptr<xmltv::Reader> reader, SessionPtr session, QString key, QString stamp,
                               bool allComplete, std::function<bool()> wanted)
{
    return QtConcurrent::run([reader, session, key, stamp, allComplete, wanted] {
        ReadGuide out;
        xmltv::Guide guide = reader->takeGuide();
        out.summary = reader->summary();
        guide.savedAt = stamp;
        if (allComplete && wanted() && session) {
            // The box keeps the encoded text itself: no second copy of it while it is written.
            out.saved = session->putOwnedBytes(key.toStdString(), guide.encode());
        }
        out.guide = std::make_shared<const xmltv::Guide>(std::move(guide));
        return out;
    });
}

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
    releaseOffThread(std::move(guide_));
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
        loadGuide(std::move(guideUrls), std::move(channels), std::move(session), guideDataKey());
    co_return co_await load;
}

QUrl ContentRepository::xtreamGuideUrl(const PlaylistAccount& account)
{
    return QUrl(account.serverUrl + QStringLiteral("/xmltv.php?username=") + escaped(account.username) +
                QStringLiteral("&password=") + escaped(account.password));
}

QCoro::Task<GuideLoadResult> ContentRepository::loadXtreamGuide(ChannelList channels, SessionPtr session)
{
    QStringList urls;
    if (session && !session->account().serverUrl.isEmpty()) urls << xtreamGuideUrl(session->account()).toString();
    QCoro::Task<GuideLoadResult> load = loadGuide(std::move(urls), std::move(channels), session, xtreamGuideDataKey());
    co_return co_await load;
}

struct ContentRepository::GuideDownload {
    bool abandoned = false;   // nobody wants the result any more
    bool allComplete = true;  // every address was read to its end
    QStringList errors;
};

QCoro::Task<GuideLoadResult> ContentRepository::loadGuide(QStringList guideUrls, ChannelList channels,
                                                          SessionPtr session, QString key)
{
    const std::shared_ptr<std::atomic<quint64>> generations = guideGeneration_;
    const quint64 generation = ++*generations;
    GuideLoadResult result;
    StorageRepository* store = storage();
    if (!store) co_return result;
    // Still wanted: no newer load or clear, and the playlist it is read for is still active.
    const std::function<bool()> wanted = [generations, generation, session] {
        return generation == generations->load() && (!session || session->isActive());
    };
    if (!wanted()) co_return result;
    const QDateTime at = now();
    const xmltv::Window window = xmltv::liveWindow(at);
    const QString period = store->getCoreData(kUpdatePeriodKey);
    guideEvents_->setFailed(false);

    // The saved guide, put to use at once.
    auto lookup = readSavedGuide(session, key, channels, window);
    SavedGuide saved = co_await lookup;
    // What grows with the catalogue is let go on a worker on every way out: the reader (it
    // holds the channel keys) and the guides this load read. Declared after `saved`, whose
    // parts it takes, and before everything else, so it lets go last.
    struct LetGo {
        std::shared_ptr<xmltv::Reader> reader;
        std::shared_ptr<const xmltv::Guide> saved;
        std::shared_ptr<const xmltv::Guide> read;
        ~LetGo()
        {
            releaseOffThread(std::move(reader));
            releaseOffThread(std::move(saved));
            releaseOffThread(std::move(read));
        }
    } letGo{std::move(saved.reader), std::move(saved.guide), nullptr};
    if (!wanted()) co_return result;  // a newer load, a cleared guide or another playlist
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
    if (letGo.saved) {
        setGuide(letGo.saved);
        result.ok = true;
        result.fromSavedCopy = true;
        if (savedGuideServes(*letGo.saved, period, at, saved.keysFingerprint)) co_return result;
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
    const std::shared_ptr<xmltv::Reader> reader = letGo.reader;
    QCoro::Task<GuideDownload> downloading = downloadGuides(guideUrls, reader, wanted);
    const GuideDownload download = co_await downloading;
    if (download.abandoned) co_return result;

    auto finishing = finishGuide(reader, session, key, at.toString(kDatePattern), download.allComplete, wanted);
    const ReadGuide read = co_await finishing;
    letGo.read = read.guide;
    if (!wanted()) co_return result;
    result.bytesRead = read.summary.bytesRead;
    result.channelsMatched = read.summary.channelsMatched;
    result.programmesKept = read.summary.programmesKept;
    result.programmesSkipped = read.summary.programmesSkipped;
    result.descriptionsDropped = read.summary.descriptionsDropped;
    result.error = download.errors.join(QStringLiteral("; "));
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

QCoro::Task<ContentRepository::GuideDownload> ContentRepository::downloadGuides(
    QStringList guideUrls, std::shared_ptr<tavlo::xmltv::Reader> reader, std::function<bool()> wanted)
{
    GuideDownload out;
    auto progress = guideProgress_;
    const std::shared_ptr<ProgressRelay> relay = relay_;
    auto bytesRead = std::make_shared<qint64>(0);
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
        if (!wanted()) {
            out.abandoned = true;
            co_return out;
        }
        const xmltv::Outcome outcome = reader->endDocument();
        if (!reply.ok || outcome != xmltv::Outcome::complete) {
            out.allComplete = false;
            // Nothing received: the transfer is to blame; else the reader says best what is wrong.
            const QString why =
                !reply.ok && (reply.bytes == 0 || outcome == xmltv::Outcome::complete) ? reply.error : reader->error();
            // Which address, by its place in the list: addresses carry credentials in their
            // path or query.
            out.errors << QStringLiteral("guide %1 of %2: ").arg(i + 1).arg(guideUrls.size()) + why;
        }
    }
    co_return out;
}

void ContentRepository::setGuide(std::shared_ptr<const xmltv::Guide> guide)
{
    // The guide it replaces may hold a week of programmes for thousands of channels.
    releaseOffThread(std::exchange(guide_, std::move(guide)));
    // Reading it freed much in the workers' heaps: that goes back to the system with the
    // list loads' leftovers, 3 s from now unless a list load is still running (its end starts
    // the same timer). Not through a ListLoad held by the guide load, which may outlive this
    // repository.
    if (listLoads_ == 0) parserTrim_->start();
    emit guideEvents_->ready();
}

QCoro::Task<ProgramsResult> ContentRepository::programsOf(ChannelPtr channel, SessionPtr session)
{
    if (!channel) co_return ProgramsResult();
    if (session && session->isM3u()) co_return guidePrograms(*channel);
    ProgramsResult result = co_await getPrograms(channel->id.toString(), std::move(session));
    co_return result;
}
