/*
 * Builds the catalogue service's plumbing and turns its network calls into replies. The
 * constructor sets up a home object on this thread, a progress relay that posts onto that object,
 * and a shared pool of worker parsers. A single-shot trim timer empties that pool a little after
 * the last list load. Request limits come from the gateway's table per kind, with test overrides
 * applied to every kind but the guide. fetchAs and fetchStream copy a gateway response into an
 * HttpReply or StreamReply. The destructor stops guide work from posting back by bumping the guide
 * generation and emptying the relay.
 */
#include "repositories/content/content_repository.h"

#include <QThreadPool>
#include <QTimer>

#include "core/future_util.h"
#include "core/heap_trim.h"
#include "models/arena.h"
#include "repositories/content/content_repository_internal.h"
#include "repositories/storage_repository.h"

using namespace tavlo;
using namespace content_internal;

// Without a gateway the program's shared one is used, so every request still has a sender.
ContentRepository::ContentRepository(StorageRepository* storage, net::NetworkGateway* gateway)
    : storage_(storage),
      gateway_(gateway ? gateway : &net::NetworkGateway::shared()),
      home_(std::make_unique<QObject>()),
      relay_(std::make_shared<ProgressRelay>()),
      parsers_(std::make_shared<Parsers>())
{
    // Progress from the network thread is queued onto home_, so it runs on this object's thread.
    relay_->home = home_.get();
    // The timer is a child of home_ and dies with it; ListLoad stops it while a list loads and
    // starts it when the last one ends.
    parserTrim_ = new QTimer(home_.get());
    parserTrim_->setSingleShot(true);
    parserTrim_->setInterval(3000);
    // The lambda captures the shared parsers and not this, so the worker can still clear them if
    // the repository is already gone.
    QObject::connect(parserTrim_, &QTimer::timeout, home_.get(), [parsers = parsers_] {
        // Their memory goes back to the system on a worker, not here, with the free pages
        // the loads (lists and guides) left in the heap.
        QThreadPool::globalInstance()->start([parsers] {
            parsers->clear();
            tavlo::releaseSpareBlocks();
            tavlo::returnFreeMemory();
        });
    });
}

void ContentRepository::watchCatalogueSave(const std::optional<QFuture<SaveResult>>& saving)
{
    // A nullopt means no write was started, so there is nothing to report.
    if (!saving) return;  // nothing was put
    CatalogueSaveEvents* events = saveEvents_.get();
    // Continued on the events object's thread, and not at all once it is gone.
    whenFinished(*saving, events, [events](const SaveResult& result) { events->report(result); });
}

ContentRepository::~ContentRepository()
{
    // A guide still being read stops at its next piece and posts nothing more.
    ++*guideGeneration_;
    // Taking the relay's mutex makes a post already under way finish first; after home is null,
    // post does nothing.
    std::lock_guard lock(relay_->mutex);
    relay_->home = nullptr;
}

StorageRepository* ContentRepository::storage() const
{
    return storage_;
}

QDateTime ContentRepository::now() const
{
    // A clock set by the tests wins over the system clock.
    return now_ ? now_() : QDateTime::currentDateTime();
}

void ContentRepository::setTimeouts(std::chrono::milliseconds idle, std::chrono::milliseconds total)
{
    idleTimeout_ = idle;
    totalTimeout_ = total;
}

net::Limits ContentRepository::limitsFor(net::RequestKind kind) const
{
    net::Limits limits = gateway_->limits(kind);
    // Guide requests ignore the idle, total and byte overrides and take guideLimits_ whole when it
    // is set. For example, setTimeouts(5 s, 30 s) changes catalogue and details requests but not
    // the guide.
    if (kind == net::RequestKind::Guide) return guideLimits_.value_or(limits);
    if (idleTimeout_) limits.idle = *idleTimeout_;
    if (totalTimeout_) limits.total = *totalTimeout_;
    if (maxReplyBytes_) limits.maxBytes = *maxReplyBytes_;
    return limits;
}

// ---------------------------------------------------------------------------------------
// HTTP

QUrl ContentRepository::playerApi(const SessionPtr& session, const QString& tail)
{
    // With a null session the address is only `tail`, which has no server.
    return QUrl((session ? session->account().playerApiUrl : QString()) + tail);
}

QCoro::Task<ContentRepository::HttpReply> ContentRepository::fetch(QUrl url)
{
    // Without a session the request has no cancel flag, so it runs even after a playlist switch.
    HttpReply reply = co_await fetchAs(net::RequestKind::CatalogueList, std::move(url), nullptr);
    co_return reply;
}

QCoro::Task<ContentRepository::HttpReply> ContentRepository::fetchAs(net::RequestKind kind, QUrl url,
                                                                     SessionPtr session)
{
    // Only web addresses (the gateway refuses anything else): a playlist URL must not make
    // the player read local files.
    net::Request request;
    request.kind = kind;
    request.url = std::move(url);
    request.limits = limitsFor(kind);
    // The session's ended flag lets the gateway drop the request once the playlist stops being
    // active.
    if (session) request.cancelled = session->endedFlag();
    net::Response response = co_await gateway_->send(std::move(request));
    HttpReply reply;
    reply.ok = response.ok();
    reply.json = response.isJson();
    reply.status = response.status;
    reply.failure = response.failure;
    reply.error = std::move(response.error);
    *reply.data = std::move(response.body);
    co_return reply;
}

QCoro::Task<ContentRepository::StreamReply> ContentRepository::fetchStream(QUrl url, StreamConsumer consumer,
                                                                           qint64 maxBytes,
                                                                           std::chrono::milliseconds idle,
                                                                           std::chrono::milliseconds total)
{
    net::Request request;
    request.kind = net::RequestKind::Guide;
    request.url = std::move(url);
    // The caller's limits are used as given; neither limitsFor nor setGuideLimits applies here.
    request.limits = net::Limits{idle, total, maxBytes};
    request.consumer = std::move(consumer);
    const net::Response response = co_await gateway_->send(std::move(request));
    StreamReply reply;
    reply.ok = response.ok();
    reply.status = response.status;
    reply.bytes = response.bytes;
    reply.error = response.error;
    co_return reply;
}
