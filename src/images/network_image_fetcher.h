#pragma once
#include <atomic>
#include <chrono>
#include <memory>

#include "images/image_fetcher.h"
#include "repositories/net/network_gateway.h"

namespace images {

// The picture pipeline's share of the network gateway. The figures default to the
// gateway's Picture row (net/request_limits.cpp); tests give shorter ones.
struct FetchLimits {
    std::chrono::milliseconds idle = net::defaultLimits(net::RequestKind::Picture).idle;    // no byte: give up
    std::chrono::milliseconds total = net::defaultLimits(net::RequestKind::Picture).total;  // whole download
    qint64 maxBytes = net::defaultLimits(net::RequestKind::Picture).maxBytes;               // larger bodies are cut
    int maxConcurrent = 6;  // downloads on the wire; the rest wait in order
};

// ImageFetcher over the program's network gateway (its picture connection pool): at most
// maxConcurrent downloads at once, the rest queued in order; redirects only to http(s).
class NetworkImageFetcher final : public ImageFetcher {
public:
    // Without a gateway the program's shared one is used.
    explicit NetworkImageFetcher(FetchLimits limits = {}, net::NetworkGateway* gateway = nullptr);
    ~NetworkImageFetcher() override;

    Id fetch(const QUrl& url, Done done) override;
    void cancel(Id id) override;
    void shutdown() override;

    // Downloads on the wire and waiting for a slot (for tests and diagnostics).
    int running() const;
    int queued() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace images
