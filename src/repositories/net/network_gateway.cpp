/*
 * Runs HTTP and HTTPS transfers on one dedicated thread, while the gateway's public methods may be
 * called from any thread. start refuses non-network addresses, raises running_ and posts the
 * request to the Worker through invokeMethod; cancel and shutdown post the same way under
 * postMutex_. The Worker keeps each transfer as a Job in jobs_ by id and drives its QNetworkReply
 * with an idle timer and a total deadline. It either streams the body to a consumer or gathers it
 * into one padded buffer, then answers the Done callback through complete. A cancelled id is
 * dropped without an answer, and shutdown answers every pending job with ShutDown. send wraps
 * start in a QPromise so callers can await the Response.
 */
#include "repositories/net/network_gateway.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QElapsedTimer>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "core/logging.h"

namespace net {

namespace {

// Only absolute URLs with a host and an http or https scheme pass; the scheme check ignores case.
// The initial address and every redirect target go through it.
bool isNetworkAddress(const QUrl& url)
{
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// Falls back to the number when the value has no enum key.
QString networkErrorName(QNetworkReply::NetworkError code)
{
    const char* key = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(code);
    return key ? QString::fromLatin1(key) : QString::number(int(code));
}

// A streamed body is handed on in pieces of at most this size; Qt buffers a few ahead.
constexpr qint64 kStreamPiece = qint64(256) * 1024;
// Past this count Qt reports TooManyRedirectsError, which complete maps to Refused.
constexpr int kMaxRedirects = 5;

}  // namespace

// Builds kindName(kind), then ": ", then the reason; only None returns an empty text with no
// prefix. limits and status are read only by their own cases. For example, TooLarge with maxBytes
// 1048576 ends in ": larger than 1048576 bytes".
QString failureText(RequestKind kind, Failure failure, const Limits& limits, int status, const QString& detail)
{
    QString text;
    switch (failure) {
        case Failure::None:
            return QString();
        case Failure::Refused:
            text = detail.isEmpty() ? QStringLiteral("not an http or https address") : detail;
            break;
        case Failure::HttpStatus:
            text = QStringLiteral("HTTP %1").arg(status);
            break;
        case Failure::TooLarge:
            text = QStringLiteral("larger than %1 bytes").arg(limits.maxBytes);
            break;
        case Failure::IdleTimeout:
            text = QStringLiteral("no data for %1 ms").arg(limits.idle.count());
            break;
        case Failure::Deadline:
            text = QStringLiteral("not complete after %1 ms").arg(limits.total.count());
            break;
        case Failure::Connection:
            text = QStringLiteral("connection failed (%1)").arg(detail);
            break;
        case Failure::Cancelled:
            text = QStringLiteral("no longer wanted");
            break;
        case Failure::Stopped:
            text = QStringLiteral("stopped by its reader");
            break;
        case Failure::ShutDown:
            text = QStringLiteral("the network gateway stopped");
            break;
    }
    return kindName(kind) + QStringLiteral(": ") + text;
}

// Everything below runs on the gateway's thread, so it needs no locks.
class NetworkGateway::Worker : public QObject {
public:
    // running_ is the gateway's counter; the worker lowers it once as each job leaves jobs_.
    explicit Worker(std::atomic<int>& running) : running_(running) {}

    // The job goes into jobs_ first, so complete can find it even on the already-cancelled path
    // that never opens a reply.
    void start(Id id, Request request, Limits limits, Done done)
    {
        auto job = std::make_unique<Job>();
        job->id = id;
        job->kind = request.kind;
        job->limits = limits;
        job->done = std::move(done);
        job->consumer = std::move(request.consumer);
        job->cancelled = std::move(request.cancelled);
        Job& started = *job;
        jobs_.emplace(id, std::move(job));
        // A caller that cancelled before the post arrived gets Cancelled, with a null reply that
        // complete knows to skip.
        if (started.cancelled && started.cancelled->load()) {
            started.forced = Failure::Cancelled;
            complete(id, nullptr);
            return;
        }

        QNetworkRequest wire(request.url);
        // With this policy Qt waits for redirectAllowed, which the redirected handler below emits
        // only after checking the target.
        wire.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
        wire.setMaximumRedirectsAllowed(kMaxRedirects);
        for (const auto& [name, value] : request.headers) wire.setRawHeader(name, value);
        QNetworkAccessManager* manager = managerFor(request.kind);
        // Any method other than "POST" is sent as a GET.
        QNetworkReply* reply = request.method == "POST" ? manager->post(wire, request.body) : manager->get(wire);
        started.reply = reply;
        // Qt holds at most this much ahead of us: a body is never kept twice, in Qt's buffer
        // and in ours, beyond a few pieces (when this thread falls behind the socket).
        reply->setReadBufferSize(kStreamPiece * 4);

        // Both timers are children of the reply, so they go when the reply is deleted.
        started.idle = new QTimer(reply);
        started.idle->setSingleShot(true);
        started.idle->setInterval(limits.idle);
        connect(started.idle, &QTimer::timeout, this, [this, id] {
            Job* job = find(id);
            if (!job) return;
            // If the caller's cancel flag was raised by the time the line went quiet, the report
            // is Cancelled rather than IdleTimeout.
            cut(id, wanted(*job) ? Failure::IdleTimeout : Failure::Cancelled);
        });
        started.deadline = new QTimer(reply);
        started.deadline->setSingleShot(true);
        connect(started.deadline, &QTimer::timeout, this, [this, id] { cut(id, Failure::Deadline); });
        // Headers, data and redirects restart the idle timer; the deadline is never restarted, so
        // it bounds the whole transfer, redirects included.
        started.idle->start();
        started.deadline->start(limits.total);

        connect(reply, &QNetworkReply::redirected, this, [this, id](const QUrl& target) {
            Job* job = find(id);
            if (!job) return;
            if (!isNetworkAddress(target)) {
                cut(id, Failure::Refused, QStringLiteral("redirected to a non-http address"));
                return;
            }
            job->idle->start();
            emit job->reply->redirectAllowed();
        });
        connect(reply, &QNetworkReply::metaDataChanged, this, [this, id] { onHeaders(id); });
        connect(reply, &QNetworkReply::readyRead, this, [this, id] { onData(id); });
        connect(reply, &QNetworkReply::finished, this, [this, id] { onFinished(id); });
    }

    void cancel(Id id)
    {
        // Unknown or already finished ids are ignored, and the caller of a cancelled job is never
        // answered.
        auto found = jobs_.find(id);
        if (found == jobs_.end()) return;
        std::unique_ptr<Job> job = std::move(found->second);
        jobs_.erase(found);
        --running_;
        drop(*job);
    }

    void stop()
    {
        // Callers are gathered first and answered only after jobs_ is empty and the managers are
        // deleted. Limits{} is passed because the ShutDown text ignores limits.
        std::vector<std::pair<Done, RequestKind>> callers;
        for (auto& [id, job] : jobs_) {
            drop(*job);
            callers.emplace_back(std::move(job->done), job->kind);
        }
        running_ -= int(jobs_.size());
        jobs_.clear();
        delete general_;
        delete pictures_;
        general_ = pictures_ = nullptr;
        for (auto& [done, kind] : callers) {
            Response r;
            r.failure = Failure::ShutDown;
            r.error = failureText(kind, Failure::ShutDown, Limits{});
            done(std::move(r));
        }
    }

private:
    // bytes counts what was taken so far, streamed or buffered; forced is set once by cut and the
    // first reason wins.
    struct Job {
        Id id = 0;
        RequestKind kind = RequestKind::Details;
        Limits limits;
        Done done;
        Consumer consumer;
        CancelFlag cancelled;
        QNetworkReply* reply = nullptr;
        QTimer* idle = nullptr;
        QTimer* deadline = nullptr;
        QByteArray body;
        qint64 bytes = 0;
        std::optional<Failure> forced;  // why the transfer was cut short
        QString forcedDetail;
    };

    // Pictures get their own manager; every other kind shares general_. Both are created on first
    // use as children of the worker.
    QNetworkAccessManager* managerFor(RequestKind kind)
    {
        QNetworkAccessManager*& manager = kind == RequestKind::Picture ? pictures_ : general_;
        if (!manager) manager = new QNetworkAccessManager(this);
        return manager;
    }

    Job* find(Id id)
    {
        auto it = jobs_.find(id);
        return it == jobs_.end() ? nullptr : it->second.get();
    }

    // A job without a flag is always wanted.
    static bool wanted(const Job& job) { return !job.cancelled || !job.cancelled->load(); }

    static int statusOf(QNetworkReply* reply)
    {
        // toInt gives 0 when no HTTP status arrived, as on a connection failure; complete then
        // falls to its last branches.
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

    // Ends a transfer for a reason of ours; `finished` then reports that reason.
    void cut(Id id, Failure failure, const QString& detail = QString())
    {
        // abort makes Qt emit finished, and onFinished reaches complete, which reports the forced
        // reason ahead of anything the reply says.
        Job* job = find(id);
        if (!job || job->forced) return;
        job->forced = failure;
        job->forcedDetail = detail;
        job->reply->abort();
    }

    void onHeaders(Id id)
    {
        Job* job = find(id);
        if (!job || job->forced) return;
        job->idle->start();
        const int status = statusOf(job->reply);
        // Content-Length is checked only on a 2xx, because a redirect's or an error page's length
        // says nothing about the body.
        if (status < 200 || status >= 300) return;  // a redirect or an error page: not the body
        const QVariant length = job->reply->header(QNetworkRequest::ContentLengthHeader);
        if (!length.isValid()) return;
        const qint64 announced = length.toLongLong();
        if (announced > job->limits.maxBytes) {
            cut(id, Failure::TooLarge);
            return;
        }
        // The whole body in one buffer, with the parser's padding behind it.
        if (!job->consumer && announced > 0) job->body.reserve(qsizetype(announced) + kBodyPadding);
    }

    void onData(Id id)
    {
        Job* job = find(id);
        if (!job) return;
        QNetworkReply* reply = job->reply;
        if (job->forced) {
            // After a cut, arriving bytes are skipped so Qt's buffer does not fill while the abort
            // completes.
            reply->skip(reply->bytesAvailable());
            return;
        }
        job->idle->start();
        if (!wanted(*job)) {
            cut(id, Failure::Cancelled);
            return;
        }
        const int status = statusOf(reply);
        // Status 0 (no headers yet) is not skipped here; its data is read as body.
        if (status >= 300) {
            // An error page is not what was asked for: it is read past, not kept.
            reply->skip(reply->bytesAvailable());
            return;
        }
        if (job->consumer) {
            while (reply->bytesAvailable() > 0) {
                const QByteArray piece = reply->read(kStreamPiece);
                if (piece.isEmpty()) break;
                job->bytes += piece.size();
                // The cap is checked before the piece is handed on, so the consumer never receives
                // bytes past maxBytes.
                if (job->bytes > job->limits.maxBytes) {
                    cut(id, Failure::TooLarge);
                    return;
                }
                // A consumer that returns false ends the transfer as Stopped.
                if (!job->consumer(piece.constData(), piece.size())) {
                    cut(id, Failure::Stopped);
                    return;
                }
            }
            return;
        }
        if (!appendAvailable(*job)) cut(id, Failure::TooLarge);
    }

    // Reads what the reply holds straight into the body buffer. False past the cap.
    static bool appendAvailable(Job& job)
    {
        QNetworkReply* reply = job.reply;
        for (qint64 available = reply->bytesAvailable(); available > 0; available = reply->bytesAvailable()) {
            const qsizetype old = job.body.size();
            const qint64 wantedSize = qint64(old) + available;
            if (wantedSize > job.limits.maxBytes) return false;
            // Example: capacity 1000 and wantedSize 1200 reserve max(1200 + padding, 1500), but
            // never more than maxBytes + padding.
            if (wantedSize + kBodyPadding > job.body.capacity()) {
                // Without an announced length the buffer grows by half at a time.
                const qsizetype grown = std::max<qsizetype>(qsizetype(wantedSize) + kBodyPadding,
                                                            job.body.capacity() + job.body.capacity() / 2);
                job.body.reserve(std::min<qsizetype>(grown, qsizetype(job.limits.maxBytes) + kBodyPadding));
            }
            job.body.resize(qsizetype(wantedSize));
            // Reads straight into the tail just sized, then trims to what was really read; a
            // negative result counts as 0 and ends the loop.
            const qint64 got = reply->read(job.body.data() + old, available);
            job.body.resize(old + qsizetype(std::max<qint64>(got, 0)));
            job.bytes = job.body.size();
            if (got <= 0) break;
        }
        return true;
    }

    void onFinished(Id id)
    {
        Job* job = find(id);
        if (!job) return;
        complete(id, job->reply);
    }

    // Answers the job's caller and forgets the job. `reply` is null when none was started.
    void complete(Id id, QNetworkReply* reply)
    {
        // The job leaves jobs_ first, so a timer or signal arriving later for this id finds
        // nothing.
        auto found = jobs_.find(id);
        if (found == jobs_.end()) return;
        std::unique_ptr<Job> job = std::move(found->second);
        jobs_.erase(found);
        --running_;

        Response out;
        if (reply) {
            job->idle->stop();
            job->deadline->stop();
            // Disconnected so no further signal from this reply reaches the worker.
            reply->disconnect(this);
            out.status = statusOf(reply);
            out.contentType = reply->rawHeader("Content-Type");
        }
        QString detail = job->forcedDetail;
        // Checked in order: our own cut, then the caller's cancel, then success, then HTTP error,
        // then an unfollowed 3xx, then redirect-related Qt errors, then any other connection
        // error. For example, a 404 gives "HTTP 404".
        if (job->forced) {
            out.failure = *job->forced;
        } else if (!wanted(*job)) {
            out.failure = Failure::Cancelled;
        } else if (reply->error() == QNetworkReply::NoError && out.status >= 200 && out.status < 300) {
            // Bytes that arrived together with finished are picked up by this last read.
            if (!job->consumer && !appendAvailable(*job)) out.failure = Failure::TooLarge;
        } else if (out.status >= 400) {
            out.failure = Failure::HttpStatus;
        } else if (out.status >= 300) {
            // A redirect Qt would not follow (another scheme, no target, too many).
            out.failure = Failure::Refused;
            detail = QStringLiteral("redirect not followed (HTTP %1)").arg(out.status);
        } else if (reply->error() == QNetworkReply::InsecureRedirectError ||
                   reply->error() == QNetworkReply::ProtocolUnknownError ||
                   reply->error() == QNetworkReply::TooManyRedirectsError) {
            out.failure = Failure::Refused;
            detail = QStringLiteral("redirect not followed (%1)").arg(networkErrorName(reply->error()));
        } else {
            out.failure = Failure::Connection;
            detail = networkErrorName(reply->error());
        }
        out.bytes = job->bytes;
        if (out.ok()) {
            if (!job->consumer) {
                // A buffered body is handed over with at least kBodyPadding spare capacity behind
                // its size; a streamed job's body stays empty.
                if (job->body.capacity() < job->body.size() + kBodyPadding)
                    job->body.reserve(job->body.size() + kBodyPadding);
                out.body = std::move(job->body);
            }
        } else {
            out.error = failureText(job->kind, out.failure, job->limits, out.status, detail);
        }
        job->body = QByteArray();
        // deleteLater, because this may run inside the reply's own finished signal.
        if (reply) reply->deleteLater();
        // The caller is answered last, after the job is gone and the counter is lowered.
        job->done(std::move(out));
    }

    // Forgets a transfer without telling its caller.
    void drop(Job& job)
    {
        // A null reply means no transfer was ever started, so there is nothing to stop.
        if (!job.reply) return;
        job.reply->disconnect(this);
        job.idle->stop();
        job.deadline->stop();
        job.reply->abort();
        job.reply->deleteLater();
    }

    std::atomic<int>& running_;
    QNetworkAccessManager* general_ = nullptr;
    QNetworkAccessManager* pictures_ = nullptr;
    std::unordered_map<Id, std::unique_ptr<Job>> jobs_;
};

NetworkGateway::NetworkGateway()
{
    // The thread has no parent; shutdown deletes it once it has ended.
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("network-gateway"));
    worker_ = new Worker(running_);
    worker_->moveToThread(thread_);
    thread_->start();
}

NetworkGateway::~NetworkGateway()
{
    shutdown();
}

NetworkGateway& NetworkGateway::shared()
{
    static NetworkGateway* gateway = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        // The gateway is never deleted, so calls made after shutdown still reach a live object.
        gateway = new NetworkGateway;
        // Its thread must end while the application object still exists; the object itself
        // is left to the process's end, so late callers get ShutDown rather than a crash.
        qAddPostRoutine([] { gateway->shutdown(); });
    });
    return *gateway;
}

Limits NetworkGateway::limits(RequestKind kind) const
{
    QMutexLocker locker(&limitsMutex_);
    // A per-kind override set by setLimits takes precedence over defaultLimits.
    return overrides_[int(kind)].value_or(defaultLimits(kind));
}

void NetworkGateway::setLimits(RequestKind kind, Limits limits)
{
    QMutexLocker locker(&limitsMutex_);
    overrides_[int(kind)] = limits;
}

void NetworkGateway::resetLimits()
{
    QMutexLocker locker(&limitsMutex_);
    overrides_.fill(std::nullopt);
}

Limits NetworkGateway::effectiveLimits(const Request& request) const
{
    // Limits given in the request itself take precedence over the gateway's limits for its kind.
    return request.limits ? *request.limits : limits(request.kind);
}

NetworkGateway::Id NetworkGateway::start(Request request, Done done)
{
    // Every call gets an id, even one answered at once; refused and shut-down requests call done
    // on the caller's own thread before start returns.
    const Id id = ++nextId_;
    const Limits limits = effectiveLimits(request);
    if (lcNetwork().isInfoEnabled()) {
        // Every request in the log: kind, address (the log redacts credentials), outcome,
        // bytes and time.
        const QString what = kindName(request.kind) + QLatin1Char(' ') + request.url.toString();
        qCInfo(lcNetwork).noquote() << what << "started";
        // The clock is held by shared_ptr because the wrapping lambda is copied into the posted
        // job.
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        done = [what, clock, done = std::move(done)](Response response) {
            if (response.ok())
                qCInfo(lcNetwork).noquote().nospace() << what << " finished: status " << response.status << ", "
                                                      << response.bytes << " bytes, " << clock->elapsed() << " ms";
            else
                qCWarning(lcNetwork).noquote().nospace() << what << " failed: status " << response.status << ", "
                                                         << response.error << ", " << clock->elapsed() << " ms";
            done(std::move(response));
        };
    }
    // A refused address is answered before running_ is raised, so it is never counted.
    if (!isNetworkAddress(request.url)) {
        Response refused;
        refused.failure = Failure::Refused;
        refused.error = failureText(request.kind, Failure::Refused, limits);
        done(std::move(refused));
        return id;
    }
    {
        QMutexLocker locker(&postMutex_);
        // Checking stopped_ under the same lock that shutdown takes means nothing is posted after
        // the stop has been posted.
        if (!stopped_) {
            // Raised before the post; the worker lowers it when the job leaves jobs_, whether
            // completed, cancelled or stopped.
            ++running_;
            QMetaObject::invokeMethod(
                worker_, [w = worker_, id, request = std::move(request), limits, done = std::move(done)]() mutable {
                    w->start(id, std::move(request), limits, std::move(done));
                });
            return id;
        }
    }
    Response stopped;
    stopped.failure = Failure::ShutDown;
    stopped.error = failureText(request.kind, Failure::ShutDown, limits);
    done(std::move(stopped));
    return id;
}

void NetworkGateway::cancel(Id id)
{
    QMutexLocker locker(&postMutex_);
    if (stopped_) return;
    // If the job has already completed, the worker simply finds no such id.
    QMetaObject::invokeMethod(worker_, [w = worker_, id] { w->cancel(id); });
}

QCoro::Task<Response> NetworkGateway::send(Request request)
{
    // Done may run on the worker thread or right away inside start; the promise hands the single
    // Response over to the awaiting coroutine either way.
    auto promise = std::make_shared<QPromise<Response>>();
    QFuture<Response> future = promise->future();
    promise->start();
    start(std::move(request), [promise](Response response) {
        promise->addResult(std::move(response));
        promise->finish();
    });
    Response response = co_await future;
    co_return response;
}

void NetworkGateway::shutdown()
{
    {
        QMutexLocker locker(&postMutex_);
        // exchange makes shutdown run once, whether from the destructor or the post routine.
        if (stopped_.exchange(true)) return;
        // The worker answers its pending callers, deletes itself on its own thread and then ends
        // that thread's event loop.
        QMetaObject::invokeMethod(worker_, [w = worker_] {
            w->stop();
            delete w;
            QThread::currentThread()->quit();
        });
    }
    // Nulled so no later path can reach the worker after it deletes itself.
    worker_ = nullptr;
    // The thread only runs its event loop, so it ends at once; should it not, it is left
    // running rather than holding up the program's exit (a running QThread must not be
    // destroyed).
    if (thread_->wait(QDeadlineTimer(5000))) delete thread_;
    thread_ = nullptr;
}

}  // namespace net
