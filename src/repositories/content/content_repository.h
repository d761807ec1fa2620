#pragma once
// The catalogue service: the Xtream Codes player API (categories, movie, series and live
// lists, programme guide, details), the saved copies of the big lists in the playlist's
// data box with their refresh period, the M3U playlist download, and the movie-database
// cast lookups.
//
// Every operation catches its own failures and answers an empty result; nothing is thrown.
// Replies are parsed and turned into records on a worker thread. The saved copies (tens of
// megabytes for a large catalogue) are also read and written there, through the storage
// service's text get/put, which the box store serves from any thread; the small values
// (refresh period, marks, the date) and the global state are handled on the calling (UI)
// thread. The data box must not be switched while a load is running.
#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "models/category_model.h"
#include "models/cast_model.h"
#include "models/channel_model.h"
#include "models/content_model.h"
#include "models/enums.h"
#include "models/program_model.h"

class StorageRepository;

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
};

// A channel's programme guide: "programs" (absent when the reply had no listings) and the
// programme on air now (null when none).
struct ProgramsResult {
    std::optional<ProgramList> programs;
    ProgramPtr currentProgram;
    bool isEmpty() const { return !programs && !currentProgram; }
};

// The outcome of the period rule for one saved copy.
struct SavedCopyDecision {
    bool failed = false;      // the period is not a whole number: no usable data
    bool useSavedCopy = false;
    bool writeDate = false;   // a new period starts now
};

class ContentRepository {
public:
    // Without a storage service the registry's StorageRepository is used.
    explicit ContentRepository(StorageRepository* storage = nullptr);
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
    // new period when the old one is over. Synchronous: the copy is read on the calling
    // thread (the list loaders below make the same lookup on a worker).
    SavedData getSavedData(ContentsType kind, bool categories);
    // The data-box key of a saved copy; "" for kinds without one.
    static QString savedDataKey(ContentsType kind, bool categories);
    // The period rule itself: `period` and `savedDate` as stored, `now` local time.
    static SavedCopyDecision decideSavedCopy(const QString& period, const QString& savedDate, bool savedCopyEmpty,
                                             const QDateTime& now);
    // Empties the seven saved copies; the next loads fetch everything again.
    void clearLocalContentsData();

    // ---- Xtream Codes ----
    // Categories of movie, series or channel, headed by the three pseudo-categories.
    virtual QCoro::Task<CategoryList> getCategories(ContentsType kind);
    // Movies or series, with favourite, watched and (movies) resume marks.
    virtual QCoro::Task<ContentList> getContents(ContentsType kind);
    virtual QCoro::Task<ChannelList> getChannels();
    // A channel's guide with the server's clock offset applied. Never cached.
    virtual QCoro::Task<ProgramsResult> getPrograms(QString streamId);
    // The provider's details reply (a JSON object) as its JSON text; empty when the request
    // or the reply failed.
    virtual QCoro::Task<QByteArray> getDetails(ContentsType kind, QString id);

    // ---- M3U ----
    virtual QCoro::Task<M3uContents> parseM3U(QString url);

    // ---- movie database ----
    virtual QCoro::Task<CastList> getCasts(QString tmdbId);
    virtual QCoro::Task<CastMovieList> getMoviesOfCast(QString castId);

    // ---- limits and test hooks ----
    // A request ends as failed when no byte arrives for `idle` (60 s by default), when it
    // has not finished after `total` (10 min) or when its body outgrows maxReplyBytes.
    void setTimeouts(std::chrono::milliseconds idle, std::chrono::milliseconds total);
    void setMaxReplyBytes(qint64 bytes) { maxReplyBytes_ = bytes; }
    // The local clock used by the period rule and the guide (tests).
    void setClock(std::function<QDateTime()> now) { now_ = std::move(now); }

    struct HttpReply {
        bool ok = false;     // finished with a 2xx status and within the limits
        bool json = false;   // the server labelled the body as JSON
        int status = 0;
        // Shared, so that a worker can release a large body once it has read it.
        std::shared_ptr<QByteArray> data = std::make_shared<QByteArray>();
        QString error;
        QByteArray body() const { return *data; }
    };
    // One GET under the limits above. The request runs on the service's network thread,
    // which also receives the body: a large reply never passes through this thread.
    QCoro::Task<HttpReply> fetch(QUrl url);

private:
    StorageRepository* storage() const;
    QDateTime now() const;
    template <class List, class Reader>
    QCoro::Task<List> loadList(ContentsType kind, bool categories, QString request, bool needsJsonLabel,
                               Reader reader);
    QUrl playerApi(const QString& tail) const;

    StorageRepository* storage_;
    class Network;
    std::unique_ptr<Network> network_;
    std::function<QDateTime()> now_;
    std::chrono::milliseconds idleTimeout_{60000};
    std::chrono::milliseconds totalTimeout_{600000};
    qint64 maxReplyBytes_ = qint64(512) * 1024 * 1024;
};
