#pragma once
#include <QMutex>
#include <QThread>

#include <atomic>
#include <chrono>

#include "images/image_fetcher.h"

namespace images {

struct FetchLimits {
    std::chrono::milliseconds idle{15000};   // no byte received for this long: give up
    std::chrono::milliseconds total{30000};  // deadline for the whole download
    qint64 maxBytes = 8 * 1024 * 1024;       // larger bodies are aborted
    int maxConcurrent = 6;                   // running downloads; the rest wait in order
    int maxRedirects = 5;
};

// ImageFetcher over one QNetworkAccessManager living on a thread of its own.
class NetworkImageFetcher final : public ImageFetcher {
public:
    explicit NetworkImageFetcher(FetchLimits limits = {});
    ~NetworkImageFetcher() override;

    Id fetch(const QUrl& url, Done done) override;
    void cancel(Id id) override;
    void shutdown() override;

    // Downloads on the wire and waiting for a slot (for tests and diagnostics).
    int running() const { return running_.load(); }
    int queued() const { return queued_.load(); }

    class Worker;

private:
    FetchLimits limits_;
    QThread* thread_ = nullptr;
    Worker* worker_ = nullptr;  // lives on thread_
    // Posting to the worker and stopping it never interleave, so nothing is posted to a
    // deleted worker.
    QMutex postMutex_;
    std::atomic<Id> nextId_{0};
    std::atomic<bool> stopped_{false};
    std::atomic<int> running_{0};
    std::atomic<int> queued_{0};
};

}  // namespace images
