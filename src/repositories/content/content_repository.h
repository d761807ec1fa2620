#pragma once
// The catalogue service: the Xtream Codes player API (categories, movie, series and live
// lists, programme guide, details), the saved copies of the big lists in the playlist's
// data box with their refresh period, the M3U playlist download and its XMLTV programme
// guide, and the movie-database cast lookups.
//
// Every operation catches its own failures and answers an empty result; nothing is thrown.
// Replies are parsed and turned into records on a worker thread. The saved copies (tens of
// megabytes for a large catalogue) are also read and written there, through the storage
// playlist session's data box, which the box store serves from any thread; the small values
// (refresh period, marks, the date) are handled on the calling (UI) thread.
//
// Work for a playlist runs for its session (repositories/playlist_session.h): the one
// handed in, or the active one when the call starts. It reads the account values and the
// data box of that session only, and once another playlist has become active it stops
// early and drops what it read: nothing is written into another playlist's box.
#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QObject>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "models/category_model.h"
#include "models/cast_model.h"
#include "models/channel_model.h"
#include "models/content_model.h"
#include "models/enums.h"
#include "models/program_model.h"
#include "repositories/content/catalog_problem.h"
#include "repositories/net/network_gateway.h"
#include "repositories/playlist_session.h"
#include "repositories/save_result.h"

class QTimer;
class StorageRepository;

// What the programme guide of an M3U playlist is doing, for the screens that show it:
// bytes downloaded so far, a guide (saved or fresh) put to use, and the end of a load.
class GuideEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool loading() const { return loading_; }
    qint64 bytesRead() const { return bytesRead_; }
    // The last load ended without any guide to use (nothing saved, nothing read).
    bool failed() const { return failed_; }

signals:
    void progress(qint64 bytesRead);
    void ready();
    void loadingChanged(bool loading);
    void failedChanged();

private:
    friend class ContentRepository;
    void setLoading(bool loading)
    {
        if (loading == loading_) return;
        loading_ = loading;
        if (loading) bytesRead_ = 0;
        emit loadingChanged(loading);
    }
    void setFailed(bool failed)
    {
        if (failed == failed_) return;
        failed_ = failed;
        emit failedChanged();
    }
    bool loading_ = false;
    bool failed_ = false;
    qint64 bytesRead_ = 0;  // set on the UI thread by the repository's guide load
};
namespace tavlo::xmltv {
class Guide;
class Reader;
}  // namespace tavlo::xmltv
namespace content_internal {
struct ProgressRelay;
class Parsers;
}  // namespace content_internal

// What became of the catalogue copies kept in the data box, for whoever tells the user.
class CatalogueSaveEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // A fresh list could not be kept in the box (a full disk, say): the lists in memory
    // serve this run, the next start downloads them again. Sent once, and again only after
    // a copy has been kept since.
    void notSaved(const QString& error);

private:
    friend class ContentRepository;
    void report(const SaveResult& result)
    {
        if (result.ok) {
            failing_ = false;
            return;
        }
        if (failing_) return;
        failing_ = true;
        emit notSaved(result.error);
    }
    bool failing_ = false;
};

// The six lists of a playlist. An M3U parse that fails yields all six empty.
struct CatalogLists {
    CategoryList movieCategories;
    CategoryList seriesCategories;
    CategoryList channelCategories;
    ContentList movies;
    ContentList series;
    ChannelList channels;
};

// The result of the M3U parse: the six lists, or nothing at all when the download or the
// saved copy could not be used (the reader then treats every list as empty).
struct M3uContents {
    bool ok = false;
    CatalogLists lists;
    QStringList guideUrls;  // the playlist's programme guide addresses (http/https)
};

// A channel's programme guide: "programs" (absent when the reply had no listings) and the
// programme on air now (null when none).
struct ProgramsResult {
    std::optional<ProgramList> programs;
    ProgramPtr currentProgram;
    bool isEmpty() const { return !programs && !currentProgram; }
};

// How loading an M3U playlist's programme guide went.
struct GuideLoadResult {
    bool ok = false;             // a guide is in use now (the saved one or one just read)
    bool fromSavedCopy = false;  // the saved guide was loaded
    bool refreshed = false;      // every guide address was read to its end, and the result saved
    qint64 bytesRead = 0;        // downloaded (compressed bytes for a gzip guide)
    qint64 channelsMatched = 0;
    qint64 programmesKept = 0;
    qint64 programmesSkipped = 0;
    qint64 descriptionsDropped = 0;  // kept without their description (see Guide::keepDescription)
    QString error;                   // why a download did not give a whole guide
};

// What one catalogue load met on its way, gathered over all its lists.
struct CatalogOutcome {
    bool refreshed = false;    // the period had run out (or a reload asked): every list was fetched
    bool unreachable = false;  // a fetch got no answer from the provider
    bool notAList = false;     // a fetch got an answer that is no list or playlist
    int keptAfterFailure = 0;  // lists served from their saved copy because the fetch failed
};

// The outcome of the period rule for one saved copy.
struct SavedCopyDecision {
    bool failed = false;  // the period is not a whole number: no usable data
    bool useSavedCopy = false;
    bool writeDate = false;  // a new period starts now
};

class ContentRepository {
public:
    // Without a storage service the registry's StorageRepository is used; without a gateway
    // the program's shared one.
    explicit ContentRepository(StorageRepository* storage = nullptr, net::NetworkGateway* gateway = nullptr);
    virtual ~ContentRepository();
    ContentRepository(const ContentRepository&) = delete;
    ContentRepository& operator=(const ContentRepository&) = delete;

    // ---- saved copies ----
    struct SavedData {
        bool failed = false;  // the lookup failed: no data, and the caller answers empty
        QByteArray data;      // the saved copy: JSON text of a list, or the M3U text; empty when none
        QString key;          // where a fresh copy is stored; "" for kinds without saved copies
    };
    // The usable saved copy of a kind's categories or items under the refresh period
    // ("content-update-period" days, counted from "saved-content-update-date"); starts a
    // new period when the old one is over. Synchronous: the copy is read from `session`'s
    // box on the calling thread (the list loaders below make the same lookup on a worker).
    SavedData getSavedData(ContentsType kind, bool categories, const SessionPtr& session);
    // The data-box key of a saved copy; "" for kinds without one.
    static QString savedDataKey(ContentsType kind, bool categories);
    // The period rule itself: `period` and `savedDate` as stored, `now` local time.
    static SavedCopyDecision decideSavedCopy(const QString& period, const QString& savedDate, bool savedCopyEmpty,
                                             const QDateTime& now);
    // Empties the seven saved copies of `session`'s playlist; its next loads fetch
    // everything again.
    void clearLocalContentsData(const SessionPtr& session);
    // The start of the playlist's current refresh period: its own "saved-content-update-date"
    // in its data box, else (a box written before each playlist kept its own) the core's.
    static QString playlistUpdateDate(const SessionPtr& session, StorageRepository* store);

    // ---- catalogue loads ----
    // One catalogue load of a playlist takes the refresh decision once, for all of its
    // lists together, by that playlist's own date: while the period runs every list is
    // served from its saved copy (a list without one is fetched); once it is over (or
    // after requestRefresh) every list is fetched afresh. A saved copy is replaced only by
    // a fresh copy that arrived whole and parsed; when the fetch fails the saved copy is
    // served. The playlist's date restarts with a refresh, unless a list had to be served
    // from its old copy (the next load then tries again).
    // The list calls for `session` between begin and end belong to the load.
    void beginCatalogLoad(const SessionPtr& session);
    CatalogOutcome endCatalogLoad(const SessionPtr& session);
    // The next catalogue load fetches every list afresh, whatever the period (the home
    // screen's reload); the saved copies stay until the fresh ones replace them.
    void requestRefresh() { refreshRequested_ = true; }
    static QString updateDateKey() { return QStringLiteral("saved-content-update-date"); }

    // ---- Xtream Codes ----
    // The calls below run for the `session` they are given: its account, its data box. A
    // null session (no playlist selected) has no account and keeps nothing.
    // Categories of movie, series or channel, headed by the three pseudo-categories.
    virtual QCoro::Task<CategoryList> getCategories(ContentsType kind, SessionPtr session);
    // Movies or series, with favourite, watched and (movies) resume marks.
    virtual QCoro::Task<ContentList> getContents(ContentsType kind, SessionPtr session);
    virtual QCoro::Task<ChannelList> getChannels(SessionPtr session);
    // A channel's guide with the server's clock offset applied. Never cached.
    virtual QCoro::Task<ProgramsResult> getPrograms(QString streamId, SessionPtr session);
    // The provider's details reply (a JSON object) as its JSON text; empty when the request
    // or the reply failed.
    virtual QCoro::Task<QByteArray> getDetails(ContentsType kind, QString id, SessionPtr session);

    // ---- M3U ----
    virtual QCoro::Task<M3uContents> parseM3U(QString url, SessionPtr session);

    // ---- M3U programme guide (XMLTV) ----
    // Loads the guide of the active M3U playlist's channels (`guideUrls` from the parse,
    // `channels` its live channels): the saved guide ("m3u-guide" in the data box) is put to
    // use at once; when there is none, or its refresh period ("content-update-period" days,
    // counted from when it was saved) is over, or it no longer covers the live window, or it
    // was read for other channels, the addresses are downloaded one after the other and each
    // body is inflated and read as it arrives (never held whole). Only a guide whose every
    // address was read to its end replaces the saved one; a partial one is used only when
    // nothing was saved. The answer comes when the refresh is over; guidePrograms() serves the
    // saved guide meanwhile. A later call (or clearGuide) makes a running one drop its result.
    // Runs for `session`; a guide read for a playlist that is no longer active is neither
    // saved nor used.
    virtual QCoro::Task<GuideLoadResult> loadM3uGuide(QStringList guideUrls, ChannelList channels, SessionPtr session);
    // The same for an Xtream Codes account: the provider's full XMLTV guide
    // ("/xmltv.php?username=…&password=…" on its server), saved under "xmltv-guide". The
    // live screens keep the short guide (getPrograms); the TV guide takes this one first and
    // the short guide for the channels it lacks.
    virtual QCoro::Task<GuideLoadResult> loadXtreamGuide(ChannelList channels, SessionPtr session);
    // The guide in use (saved or fresh), shared and never changed once set; null without one.
    std::shared_ptr<const tavlo::xmltv::Guide> guide() const { return guide_; }
    // A channel's programmes from the loaded guide, shaped as getPrograms answers for Xtream
    // Codes playlists: every kept programme and the one on air now. Empty without a guide or
    // for a channel it does not know (matched by tvg-id, then by name). UI thread.
    ProgramsResult guidePrograms(const ChannelModel& channel) const;
    // A channel's guide for the live screens: the loaded M3U guide for M3U playlists, else
    // the provider's (getPrograms). For `session`'s playlist.
    QCoro::Task<ProgramsResult> programsOf(ChannelPtr channel, SessionPtr session);
    // Progress and arrival of the M3U guide (UI thread).
    GuideEvents* guideEvents() const { return guideEvents_.get(); }
    bool hasGuide() const { return guide_ != nullptr; }
    // Whether the catalogue copies could be kept (UI thread).
    CatalogueSaveEvents* catalogueSaveEvents() const { return saveEvents_.get(); }
    // Forgets the loaded guide and drops the result of a running load (call when the active
    // playlist changes).
    void clearGuide();
    // Called on this object's thread with the bytes downloaded so far (at most every 256 KiB).
    void setGuideProgressHandler(std::function<void(qint64 bytesRead)> handler);
    // A guide download fails when no byte arrives for `idle`, when it has not finished after
    // `total` or when it outgrows `maxBytes` (memory does not grow with it, the cap bounds
    // time and traffic); by default the Guide row of the gateway's limits table. Tests.
    void setGuideLimits(qint64 maxBytes, std::chrono::milliseconds idle, std::chrono::milliseconds total);
    static QString guideDataKey() { return QStringLiteral("m3u-guide"); }
    static QString xtreamGuideDataKey() { return QStringLiteral("xmltv-guide"); }
    // The full XMLTV guide's address of an Xtream Codes account.
    static QUrl xtreamGuideUrl(const PlaylistAccount& account);

    // ---- movie database ----
    virtual QCoro::Task<CastList> getCasts(QString tmdbId);
    virtual QCoro::Task<CastMovieList> getMoviesOfCast(QString castId);

    // ---- limits and test hooks ----
    // Requests go through the network gateway with the limits of their kind (catalogue
    // list, details, movie database: net/request_limits.cpp). These replace the idle
    // timeout, total deadline or byte cap for every kind but the guide (tests).
    void setTimeouts(std::chrono::milliseconds idle, std::chrono::milliseconds total);
    void setMaxReplyBytes(qint64 bytes) { maxReplyBytes_ = bytes; }
    // The local clock used by the period rule and the guide (tests).
    void setClock(std::function<QDateTime()> now) { now_ = std::move(now); }

    struct HttpReply {
        bool ok = false;    // finished with a 2xx status and within the limits
        bool json = false;  // the server labelled the body as JSON
        int status = 0;
        net::Failure failure = net::Failure::None;
        // No answer from the server at all (connection, timeouts).
        bool unreachable() const
        {
            return failure == net::Failure::Connection || failure == net::Failure::IdleTimeout ||
                   failure == net::Failure::Deadline;
        }
        // Shared, so that a worker can release a large body once it has read it.
        std::shared_ptr<QByteArray> data = std::make_shared<QByteArray>();
        QString error;
        QByteArray body() const { return *data; }
    };
    // One GET as a catalogue list (kind CatalogueList). The body is received on the
    // gateway's thread into one buffer and handed over as it is.
    QCoro::Task<HttpReply> fetch(QUrl url);

    // One GET whose body goes to `consumer` piece by piece as it arrives, on the gateway's
    // thread, without being kept; the consumer answers false to stop the transfer. Same rules
    // as fetch: http(s) only, idle timeout, total deadline, byte cap (given here).
    struct StreamReply {
        bool ok = false;  // finished with a 2xx status, within the limits, not stopped
        int status = 0;
        qint64 bytes = 0;  // body bytes handed to the consumer
        QString error;
    };
    using StreamConsumer = std::function<bool(const char* data, qsizetype size)>;
    QCoro::Task<StreamReply> fetchStream(QUrl url, StreamConsumer consumer, qint64 maxBytes,
                                         std::chrono::milliseconds idle, std::chrono::milliseconds total);

private:
    StorageRepository* storage() const;
    QDateTime now() const;
    template <class List, class Reader>
    QCoro::Task<List> loadList(SessionPtr session, ContentsType kind, bool categories, QString request,
                               bool needsJsonLabel, Reader reader);
    static QUrl playerApi(const SessionPtr& session, const QString& tail);

    QCoro::Task<HttpReply> fetchAs(net::RequestKind kind, QUrl url, SessionPtr session);

    // The catalogue load a list call belongs to (null outside one).
    struct CatalogRound {
        bool failed = false;   // the period is not a whole number: every list answers empty
        bool refresh = false;  // fetch every list
        CatalogOutcome outcome;
        int fetchFailures = 0;
    };
    std::shared_ptr<CatalogRound> roundFor(const SessionPtr& session) const;
    std::vector<std::pair<const PlaylistSession*, std::shared_ptr<CatalogRound>>> rounds_;
    bool refreshRequested_ = false;
    net::Limits limitsFor(net::RequestKind kind) const;
    // What loadM3uGuide and loadXtreamGuide share: the saved guide under `key`, else the
    // addresses read one after the other.
    QCoro::Task<GuideLoadResult> loadGuide(QStringList guideUrls, ChannelList channels, SessionPtr session,
                                           QString key);
    // The addresses read one after the other into `reader`, while `wanted` says yes.
    struct GuideDownload;
    QCoro::Task<GuideDownload> downloadGuides(QStringList guideUrls, std::shared_ptr<tavlo::xmltv::Reader> reader,
                                              std::function<bool()> wanted);

    // Hears how a catalogue copy's write went, on this object's thread.
    void watchCatalogueSave(const std::optional<QFuture<SaveResult>>& saving);

    StorageRepository* storage_;
    net::NetworkGateway* gateway_;
    std::function<QDateTime()> now_;
    std::optional<std::chrono::milliseconds> idleTimeout_;
    std::optional<std::chrono::milliseconds> totalTimeout_;
    std::optional<qint64> maxReplyBytes_;
    std::optional<net::Limits> guideLimits_;

    std::shared_ptr<const tavlo::xmltv::Guide> guide_;
    std::unique_ptr<GuideEvents> guideEvents_ = std::make_unique<GuideEvents>();
    std::unique_ptr<CatalogueSaveEvents> saveEvents_ = std::make_unique<CatalogueSaveEvents>();
    void setGuide(std::shared_ptr<const tavlo::xmltv::Guide> guide);
    std::shared_ptr<std::atomic<quint64>> guideGeneration_ = std::make_shared<std::atomic<quint64>>(0);
    std::shared_ptr<std::function<void(qint64)>> guideProgress_;
    std::unique_ptr<QObject> home_;  // this object's thread, for progress calls from the network thread
    std::shared_ptr<content_internal::ProgressRelay> relay_;
    std::shared_ptr<content_internal::Parsers> parsers_;  // the worker parsers
    QTimer* parserTrim_ = nullptr;                        // owned by home_
    int listLoads_ = 0;                                   // list loads running (UI thread)
};
