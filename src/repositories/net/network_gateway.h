#pragma once
// The program's one way to the network. Every request — backend calls, the account login,
// catalogue lists, details, programme guides, movie-database lookups, pictures — goes
// through one gateway, which runs its transfers on one network thread with the limits of
// the request's kind (request_limits.h): an idle timeout, a total deadline and a byte cap.
// Pictures get a connection pool of their own on that thread, so a page of posters never
// holds up a catalogue request to the same server.
//
// Bodies are received into one buffer (sized up front when the server announces the
// length) and handed over as they are, UTF-8 bytes with room for a JSON parser's padding
// behind them; a streamed request hands each piece to its consumer instead and keeps
// nothing. Error texts are built from the kind of failure and codes, never from the
// address (addresses carry provider passwords).
#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QUrl>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "repositories/net/request_limits.h"

class QThread;

namespace net {

// Zero bytes a JSON parser may read past the end of a body (simdjson's SIMDJSON_PADDING):
// every buffered body has at least this much room behind its last byte.
inline constexpr qsizetype kBodyPadding = 64;

enum class Failure {
    None,
    Refused,      // not an http(s) address with a host, or a redirect elsewhere
    HttpStatus,   // answered with a status outside 2xx
    TooLarge,     // the body passed the kind's cap
    IdleTimeout,  // no byte for the kind's idle time
    Deadline,     // not finished within the kind's total time
    Connection,   // name lookup, refused or reset connection, TLS, …
    Cancelled,    // the work it was made for no longer wants it
    Stopped,      // a streamed body's consumer asked to stop
    ShutDown,     // the gateway stopped first
};

struct Response {
    Failure failure = Failure::None;
    int status = 0;          // HTTP status; 0 when none arrived
    QByteArray body;         // the whole body (not for streamed requests); capacity >= size + kBodyPadding
    QByteArray contentType;  // as the server labelled the body
    qint64 bytes = 0;        // body bytes received
    QString error;           // "" when ok

    bool ok() const { return failure == Failure::None; }
    // The server labelled the body as JSON.
    bool isJson() const { return contentType.toLower().contains("json"); }
};

// A streamed body goes here piece by piece, on the network thread; answering false stops
// the transfer (Failure::Stopped).
using Consumer = std::function<bool(const char* data, qsizetype size)>;
// Set by the owner of the work a request belongs to; the request then ends as cancelled.
using CancelFlag = std::shared_ptr<const std::atomic<bool>>;

struct Request {
    RequestKind kind = RequestKind::Details;
    QUrl url;
    QByteArray method = "GET";  // "GET" or "POST"
    QByteArray body;            // sent with POST
    QList<QPair<QByteArray, QByteArray>> headers;
    std::optional<Limits> limits;  // instead of the kind's row of the table
    Consumer consumer;             // set: the body is streamed to it and not kept
    CancelFlag cancelled;
};

class NetworkGateway {
public:
    using Id = quint64;
    // Called once for every request that was not cancelled by id: on the network thread,
    // or at once on the calling thread for a request refused before it started.
    using Done = std::function<void(Response)>;

    NetworkGateway();
    ~NetworkGateway();
    NetworkGateway(const NetworkGateway&) = delete;
    NetworkGateway& operator=(const NetworkGateway&) = delete;

    // The program's gateway, started on first use and stopped with the application object.
    static NetworkGateway& shared();

    // Starts a request; thread-safe. The id is never 0.
    Id start(Request request, Done done);
    // Aborts a request (or forgets it before it started); its Done is not called.
    void cancel(Id id);
    // One request, awaited on the calling thread.
    QCoro::Task<Response> send(Request request);

    // The limits a kind gets unless the request brings its own: the table's row, or what
    // setLimits put in its place (tests, diagnosis).
    Limits limits(RequestKind kind) const;
    void setLimits(RequestKind kind, Limits limits);
    void resetLimits();

    // Ends every request (their Done gets ShutDown) and refuses new ones. Bounded in time;
    // safe to call twice.
    void shutdown();

    int running() const { return running_.load(); }

    class Worker;

private:
    Limits effectiveLimits(const Request& request) const;

    QThread* thread_ = nullptr;
    Worker* worker_ = nullptr;  // lives on thread_
    QMutex postMutex_;          // posting and stopping never interleave
    std::atomic<Id> nextId_{0};
    std::atomic<bool> stopped_{false};
    std::atomic<int> running_{0};
    mutable QMutex limitsMutex_;
    std::array<std::optional<Limits>, kRequestKinds> overrides_;
};

// The text of a failure, without any address: "<kind>: no data for 15000 ms".
QString failureText(RequestKind kind, Failure failure, const Limits& limits, int status = 0,
                    const QString& detail = QString());

}  // namespace net
