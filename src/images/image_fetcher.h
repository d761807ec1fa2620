#pragma once
#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>

namespace images {

// How a download ended. Everything but Ok leaves `body` empty.
enum class FetchOutcome {
    Ok,
    HttpStatus,    // the server answered with a status outside 2xx
    TooLarge,      // the body passed the byte cap
    TimedOut,      // no bytes for the idle period, or the total deadline passed
    Refused,       // not an http/https address, or a redirect to another scheme
    NetworkError,  // the connection failed (name lookup, refused, reset, TLS, ...)
    ShutDown,      // the fetcher stopped before the download ended
};

struct FetchResult {
    FetchOutcome outcome = FetchOutcome::NetworkError;
    QByteArray body;
    int httpStatus = 0;
    // Built from codes only, never from the address (addresses may carry credentials).
    QString error;

    bool ok() const { return outcome == FetchOutcome::Ok; }
};

// Downloads one picture's bytes. The picture pipeline only needs this much, so the
// program's shared network gateway can stand in for the implementation here.
class ImageFetcher {
public:
    using Id = quint64;
    // Called once per fetch that was not cancelled, on any thread.
    using Done = std::function<void(FetchResult)>;

    virtual ~ImageFetcher() = default;

    // Starts (or queues) a download; thread-safe. The returned id is never 0.
    virtual Id fetch(const QUrl& url, Done done) = 0;
    // Drops a queued download or aborts a running one; its `done` is not called.
    // Unknown or finished ids are ignored. Thread-safe.
    virtual void cancel(Id id) = 0;
    // Ends every download (their `done` gets ShutDown) and refuses new ones. Returns within
    // a bounded time; safe to call twice.
    virtual void shutdown() = 0;
};

// True for an absolute http or https address with a host.
bool isNetworkAddress(const QUrl& url);

}  // namespace images
