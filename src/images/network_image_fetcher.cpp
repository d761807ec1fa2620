/*
 * Downloads pictures through a network gateway with a cap on simultaneous downloads. fetch appends
 * a request to the shared State's waiting queue. pump moves waiting entries into the active map up
 * to maxConcurrent and starts them on the gateway. finished takes the caller's Done out, maps the
 * gateway failure to a FetchOutcome and starts the next waiting download before answering. cancel
 * and shutdown remove entries from the same two containers under one mutex, so an entry leaves
 * exactly once and its Done runs at most once. Gateway calls and Done calls are made with the
 * mutex released.
 */
#include "images/network_image_fetcher.h"

#include <QImageReader>
#include <QMutex>

#include <deque>
#include <unordered_map>
#include <vector>

namespace images {

bool isNetworkAddress(const QUrl& url)
{
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

namespace {

// Servers that choose a format by the Accept header are offered what the decoders read.
QByteArray acceptHeader()
{
    // Lists only the image/ types the installed Qt image readers report, then a wildcard weighted
    // 0.1, so a server that has none of them can still answer with something.
    QByteArrayList types;
    for (const QByteArray& type : QImageReader::supportedMimeTypes())
        if (type.startsWith("image/")) types << type;
    types << "*/*;q=0.1";
    return types.join(',');
}

// IdleTimeout and Deadline both become TimedOut; Connection, Cancelled and Stopped merge into
// NetworkError.
FetchOutcome outcomeOf(net::Failure failure)
{
    switch (failure) {
        case net::Failure::None:
            return FetchOutcome::Ok;
        case net::Failure::HttpStatus:
            return FetchOutcome::HttpStatus;
        case net::Failure::TooLarge:
            return FetchOutcome::TooLarge;
        case net::Failure::IdleTimeout:
        case net::Failure::Deadline:
            return FetchOutcome::TimedOut;
        case net::Failure::Refused:
            return FetchOutcome::Refused;
        case net::Failure::ShutDown:
            return FetchOutcome::ShutDown;
        case net::Failure::Connection:
        case net::Failure::Cancelled:
        case net::Failure::Stopped:
            return FetchOutcome::NetworkError;
    }
    // Reached only for a value outside the listed enumerators.
    return FetchOutcome::NetworkError;
}

FetchResult stoppedResult()
{
    return FetchResult{FetchOutcome::ShutDown, {}, 0, QStringLiteral("the picture loader stopped")};
}

}  // namespace

// Shared with the gateway's callbacks, so a download that ends after the fetcher is gone
// finds it still there. Gateway calls are made outside the lock: a refused request is
// answered at once, on the calling thread.
struct NetworkImageFetcher::State {
    FetchLimits limits;
    net::NetworkGateway* gateway = nullptr;
    QByteArray accept = acceptHeader();

    QMutex mutex;
    bool stopped = false;
    struct Waiting {
        Id id;
        QUrl url;
        Done done;
    };
    std::deque<Waiting> waiting;
    struct Active {
        net::NetworkGateway::Id request = 0;  // 0 until the gateway has it
        Done done;
    };
    std::unordered_map<Id, Active> active;
    // Pre-incremented in fetch, so the first id handed out is 1.
    std::atomic<Id> nextId{0};
    // Atomic so running() and queued() can read the counts without taking the mutex.
    std::atomic<int> running{0};
    std::atomic<int> queued{0};

    // Starts waiting downloads while there are free slots.
    static void pump(const std::shared_ptr<State>& self)
    {
        std::vector<std::pair<Id, QUrl>> starting;
        {
            QMutexLocker locker(&self->mutex);
            // With the limit at 6 and 6 entries active nothing moves; the constructor keeps the
            // limit at least 1 so the loop can start something.
            while (!self->stopped && int(self->active.size()) < self->limits.maxConcurrent && !self->waiting.empty()) {
                Waiting next = std::move(self->waiting.front());
                self->waiting.pop_front();
                --self->queued;
                ++self->running;
                // Entered with request 0 before the gateway call, so a cancel arriving in between
                // still finds and erases it.
                self->active.emplace(next.id, Active{0, std::move(next.done)});
                starting.emplace_back(next.id, next.url);
            }
        }
        for (auto& [id, url] : starting) {
            net::Request request;
            request.kind = net::RequestKind::Picture;
            request.url = url;
            request.headers = {{"Accept", self->accept}};
            request.limits = net::Limits{self->limits.idle, self->limits.total, self->limits.maxBytes};
            // The callback holds only a weak pointer, so a download in flight does not keep State
            // alive; if State is gone the response is dropped.
            std::weak_ptr<State> weak = self;
            const net::NetworkGateway::Id requestId =
                self->gateway->start(std::move(request), [weak, id = id](net::Response response) {
                    if (auto state = weak.lock()) State::finished(state, id, std::move(response));
                });
            // The entry is missing if cancel removed it while start ran or the request already
            // finished synchronously; either way gone becomes true.
            bool gone = false;
            {
                QMutexLocker locker(&self->mutex);
                auto found = self->active.find(id);
                if (found != self->active.end())
                    found->second.request = requestId;
                else
                    gone = true;
            }
            // Cancelled while it was being started (a finished one is ignored by the gateway).
            if (gone) self->gateway->cancel(requestId);
        }
    }

    // Takes the caller's Done out and frees the slot under the lock, then starts the next waiting
    // download and only then answers, so the callback may call fetch or cancel without
    // deadlocking. An id no longer active (cancelled or shut down) is ignored.
    static void finished(const std::shared_ptr<State>& self, Id id, net::Response response)
    {
        Done done;
        {
            QMutexLocker locker(&self->mutex);
            auto found = self->active.find(id);
            if (found == self->active.end()) return;  // cancelled meanwhile
            done = std::move(found->second.done);
            self->active.erase(found);
            --self->running;
        }
        FetchResult result;
        result.outcome = outcomeOf(response.failure);
        result.httpStatus = response.status;
        result.error = response.error;
        // The body is kept only on success; a failed result carries just the status and error
        // text.
        if (result.ok()) result.body = std::move(response.body);
        pump(self);
        done(std::move(result));
    }
};

NetworkImageFetcher::NetworkImageFetcher(FetchLimits limits, net::NetworkGateway* gateway)
    : state_(std::make_shared<State>())
{
    // A limit of 0 or below would let pump never start anything, so it becomes 1.
    if (limits.maxConcurrent < 1) limits.maxConcurrent = 1;
    state_->limits = limits;
    state_->gateway = gateway ? gateway : &net::NetworkGateway::shared();
}

NetworkImageFetcher::~NetworkImageFetcher()
{
    // Answers every waiting or active caller with ShutDown before the fetcher goes.
    shutdown();
}

int NetworkImageFetcher::running() const
{
    return state_->running.load();
}
int NetworkImageFetcher::queued() const
{
    return state_->queued.load();
}

ImageFetcher::Id NetworkImageFetcher::fetch(const QUrl& url, Done done)
{
    // An id is consumed even for a refused or stopped request, so ids stay unique.
    const Id id = ++state_->nextId;
    if (!isNetworkAddress(url)) {
        done(FetchResult{FetchOutcome::Refused, {}, 0, QStringLiteral("not an http or https address")});
        return id;
    }
    {
        QMutexLocker locker(&state_->mutex);
        if (!state_->stopped) {
            ++state_->queued;
            state_->waiting.push_back(State::Waiting{id, url, std::move(done)});
            // Cleared after the move so the check below tests an explicit null rather than a
            // moved-from std::function; a non-null done means the fetcher was already stopped.
            done = nullptr;
        }
    }
    if (done) {
        done(stoppedResult());
        return id;
    }
    State::pump(state_);
    return id;
}

// A waiting entry is dropped; an active one is erased and its gateway request cancelled. The
// caller's Done is never called either way, and an unknown id does nothing.
void NetworkImageFetcher::cancel(Id id)
{
    net::NetworkGateway::Id request = 0;
    {
        QMutexLocker locker(&state_->mutex);
        for (auto it = state_->waiting.begin(); it != state_->waiting.end(); ++it) {
            if (it->id != id) continue;
            state_->waiting.erase(it);
            --state_->queued;
            return;
        }
        auto found = state_->active.find(id);
        if (found == state_->active.end()) return;
        request = found->second.request;
        state_->active.erase(found);
        --state_->running;
    }
    // request is 0 when pump has not yet recorded the gateway id; pump then finds the entry gone
    // and cancels it itself.
    if (request) state_->gateway->cancel(request);
    // Fills the slot just freed from the queue.
    State::pump(state_);
}

// A repeat call returns at once because stopped is checked first.
void NetworkImageFetcher::shutdown()
{
    std::vector<Done> callers;
    std::vector<net::NetworkGateway::Id> requests;
    {
        QMutexLocker locker(&state_->mutex);
        if (state_->stopped) return;
        state_->stopped = true;
        for (auto& waiting : state_->waiting) callers.push_back(std::move(waiting.done));
        state_->queued -= int(state_->waiting.size());
        state_->waiting.clear();
        for (auto& [id, active] : state_->active) {
            if (active.request) requests.push_back(active.request);
            callers.push_back(std::move(active.done));
        }
        state_->running -= int(state_->active.size());
        state_->active.clear();
    }
    for (net::NetworkGateway::Id request : requests) state_->gateway->cancel(request);
    // Callers are answered after the gateway cancels, outside the lock, each with the same
    // ShutDown result.
    for (Done& done : callers) done(stoppedResult());
}

}  // namespace images
