#pragma once
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QSize>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "images/decoded_image_cache.h"
#include "images/failed_addresses.h"
#include "images/image_decoder.h"
#include "images/image_disk_cache.h"
#include "images/image_fetcher.h"
#include "images/network_image_fetcher.h"

namespace images {

struct ImagePipelineSettings {
    QString cacheFolder;                          // the disk cache's own folder
    qint64 diskCacheBytes = 200LL * 1024 * 1024;  // downloaded bytes kept on disk
    // Decoded pictures count against `budget` (the program's, shared with the catalogue);
    // without one, against a budget of their own of memoryCacheBytes.
    std::shared_ptr<MemoryBudget> budget;
    qint64 memoryCacheBytes = 64LL * 1024 * 1024;
    std::chrono::milliseconds failureMemory{10 * 60 * 1000};
    FetchLimits fetch;  // for the network fetcher made by default
    DecodeLimits decode;
    int decodeThreads = 2;         // workers for the disk cache and decoding
    FailedAddresses::Clock clock;  // tests move time; empty: the steady clock
};

struct ImageRequest {
    QString address;
    QSize size;  // device pixels; a zero or negative side means "any"
    FitMode mode = FitMode::Fit;
};

struct ImageResult {
    QImage image;   // null on failure
    QString error;  // set on failure

    bool ok() const { return !image.isNull(); }
};

// Every picture from the network goes through here: the memory of failed addresses, the
// decoded pictures in memory, the disk cache, one download per address however many ask
// for it, decoding at the size shown. Disk work and decoding run on a small pool of its
// own, downloads on the fetcher's thread; nothing here blocks the thread that asks.
class ImagePipeline {
public:
    using Ticket = quint64;
    // Called once per request (on the asking thread when the answer is known at once,
    // else on a worker); may still be called just after cancel().
    using Callback = std::function<void(ImageResult)>;

    // `fetcher` may be null: a NetworkImageFetcher with settings.fetch is made.
    explicit ImagePipeline(ImagePipelineSettings settings, std::unique_ptr<ImageFetcher> fetcher = nullptr);
    ~ImagePipeline();
    ImagePipeline(const ImagePipeline&) = delete;
    ImagePipeline& operator=(const ImagePipeline&) = delete;

    Ticket request(const ImageRequest& request, Callback done);
    // The asker no longer wants the picture; a download nobody else waits for is stopped.
    void cancel(Ticket ticket);
    // Stops downloads and workers and answers every pending request with an error. Returns
    // within a bounded time; later requests fail at once. Safe to call twice.
    void shutdown();

    // The canonical form of an address, or "" when it is not an http/https address.
    static QString normalizedAddress(const QString& address);

    struct Stats {
        int pending = 0;    // requests not answered yet
        int downloads = 0;  // addresses being downloaded
        quint64 fetchesStarted = 0;
        quint64 memoryHits = 0;
        quint64 diskHits = 0;
        qint64 memoryBytes = 0;   // decoded bytes held by the memory cache
        qint64 decodedBytes = 0;  // decoded bytes alive anywhere (cache, screen, in flight)
        qint64 decodedPeakBytes = 0;
        qint64 decodedShare = 0;  // what decoded pictures may hold
        qint64 diskBytes = 0;
    };
    Stats stats();

    DecodedImageCache& memoryCache() { return memory_; }
    ImageDiskCache& diskCache() { return disk_; }
    FailedAddresses& failures() { return failed_; }
    ImageFetcher& fetcher() { return *fetcher_; }

private:
    struct Waiter {
        ImageRequest request;  // address normalized
        Callback done;
    };
    struct Download {
        ImageFetcher::Id fetchId = 0;
        QList<Ticket> waiters;
    };

    void lookUpDisk(Ticket ticket);
    void download(Ticket ticket, const QString& address);
    void downloaded(const QString& address, const std::shared_ptr<Download>& download, FetchResult result);
    void answer(Ticket ticket, ImageResult result);
    bool runOnWorker(std::function<void()> work);
    QImage counted(QImage image) { return memory_.admit(std::move(image)); }

    const ImagePipelineSettings settings_;
    std::unique_ptr<ImageFetcher> fetcher_;
    DecodedImageCache memory_;
    ImageDiskCache disk_;
    FailedAddresses failed_;
    QThreadPool pool_;

    QMutex mutex_;  // guards the three below
    QHash<Ticket, Waiter> waiters_;
    QHash<QString, std::shared_ptr<Download>> downloads_;
    bool stopped_ = false;

    std::atomic<Ticket> nextTicket_{0};
    std::atomic<quint64> fetchesStarted_{0};
    std::atomic<quint64> memoryHits_{0};
    std::atomic<quint64> diskHits_{0};
};

}  // namespace images
