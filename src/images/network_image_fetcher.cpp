#include "images/network_image_fetcher.h"

#include <QImageReader>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <deque>
#include <memory>
#include <optional>
#include <unordered_map>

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
    QByteArrayList types;
    for (const QByteArray& type : QImageReader::supportedMimeTypes())
        if (type.startsWith("image/")) types << type;
    types << "*/*;q=0.1";
    return types.join(',');
}

QString networkErrorName(QNetworkReply::NetworkError code)
{
    const char* key = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(code);
    return key ? QString::fromLatin1(key) : QString::number(int(code));
}

}  // namespace

// Everything below runs on the fetcher's thread, so it needs no locks.
class NetworkImageFetcher::Worker : public QObject {
public:
    Worker(FetchLimits limits, std::atomic<int>& running, std::atomic<int>& queued)
        : limits_(limits), running_(running), queued_(queued)
    {
    }

    void enqueue(Id id, const QUrl& url, Done done)
    {
        auto job = std::make_unique<Job>();
        job->id = id;
        job->url = url;
        job->done = std::move(done);
        waiting_.push_back(std::move(job));
        startWaiting();
    }

    void cancel(Id id)
    {
        for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
            if ((*it)->id != id) continue;
            waiting_.erase(it);
            --queued_;
            return;
        }
        auto found = active_.find(id);
        if (found == active_.end()) return;
        std::unique_ptr<Job> job = std::move(found->second);
        active_.erase(found);
        --running_;
        drop(*job);
        startLater();
    }

    // Ends every download; their callers hear ShutDown.
    void stop()
    {
        std::vector<Done> callers;
        for (auto& job : waiting_) callers.push_back(std::move(job->done));
        queued_ -= int(waiting_.size());
        waiting_.clear();
        for (auto& [id, job] : active_) {
            drop(*job);
            callers.push_back(std::move(job->done));
        }
        running_ -= int(active_.size());
        active_.clear();
        delete nam_;
        nam_ = nullptr;
        for (Done& done : callers)
            done(FetchResult{FetchOutcome::ShutDown, {}, 0, QStringLiteral("the picture loader stopped")});
    }

private:
    // A list scrolled fast cancels many downloads at once; the free slots go to what is
    // still wanted once the cancellations already posted have been seen.
    void startLater()
    {
        if (startPosted_) return;
        startPosted_ = true;
        QMetaObject::invokeMethod(this, [this] {
            startPosted_ = false;
            startWaiting();
        }, Qt::QueuedConnection);
    }

    struct Job {
        Id id;
        QUrl url;
        Done done;
        QNetworkReply* reply = nullptr;
        QTimer* idle = nullptr;
        QTimer* deadline = nullptr;
        QByteArray body;
        std::optional<FetchResult> forced;  // why the download was cut short
    };

    void startWaiting()
    {
        while (int(active_.size()) < limits_.maxConcurrent && !waiting_.empty()) {
            std::unique_ptr<Job> job = std::move(waiting_.front());
            waiting_.pop_front();
            --queued_;
            ++running_;
            Job& started = *job;
            active_.emplace(job->id, std::move(job));
            start(started);
        }
    }

    void start(Job& job)
    {
        if (!nam_) nam_ = new QNetworkAccessManager(this);
        QNetworkRequest request(job.url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
        request.setMaximumRedirectsAllowed(limits_.maxRedirects);
        request.setRawHeader("Accept", accept_);
        QNetworkReply* reply = nam_->get(request);
        job.reply = reply;
        const Id id = job.id;

        job.idle = new QTimer(reply);
        job.idle->setSingleShot(true);
        job.idle->setInterval(limits_.idle);
        connect(job.idle, &QTimer::timeout, this, [this, id] {
            cut(id, FetchOutcome::TimedOut, QStringLiteral("no data for %1 ms").arg(limits_.idle.count()));
        });
        job.deadline = new QTimer(reply);
        job.deadline->setSingleShot(true);
        connect(job.deadline, &QTimer::timeout, this, [this, id] {
            cut(id, FetchOutcome::TimedOut, QStringLiteral("not complete after %1 ms").arg(limits_.total.count()));
        });
        job.idle->start();
        job.deadline->start(limits_.total);

        connect(reply, &QNetworkReply::redirected, this, [this, id](const QUrl& target) {
            Job* job = find(id);
            if (!job) return;
            if (!isNetworkAddress(target)) {
                cut(id, FetchOutcome::Refused, QStringLiteral("redirected to a non-http address"));
                return;
            }
            job->idle->start();
            emit job->reply->redirectAllowed();
        });
        connect(reply, &QNetworkReply::metaDataChanged, this, [this, id] {
            Job* job = find(id);
            if (!job) return;
            job->idle->start();
            const QVariant length = job->reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > limits_.maxBytes)
                cut(id, FetchOutcome::TooLarge, tooLarge());
        });
        connect(reply, &QNetworkReply::readyRead, this, [this, id] {
            Job* job = find(id);
            if (!job) return;
            job->idle->start();
            job->body += job->reply->readAll();
            if (job->body.size() > limits_.maxBytes) cut(id, FetchOutcome::TooLarge, tooLarge());
        });
        connect(reply, &QNetworkReply::finished, this, [this, id] { finish(id); });
    }

    QString tooLarge() const { return QStringLiteral("larger than %1 bytes").arg(limits_.maxBytes); }

    Job* find(Id id)
    {
        auto it = active_.find(id);
        return it == active_.end() ? nullptr : it->second.get();
    }

    // Stops a download for a reason of ours; `finished` then reports that reason.
    void cut(Id id, FetchOutcome outcome, const QString& error, int status = 0)
    {
        Job* job = find(id);
        if (!job || job->forced) return;
        job->forced = FetchResult{outcome, {}, status, error};
        job->reply->abort();
    }

    // Forgets a download without telling its caller.
    void drop(Job& job)
    {
        if (!job.reply) return;
        job.reply->disconnect(this);
        job.idle->stop();
        job.deadline->stop();
        job.reply->abort();
        job.reply->deleteLater();
    }

    void finish(Id id)
    {
        auto found = active_.find(id);
        if (found == active_.end()) return;
        std::unique_ptr<Job> job = std::move(found->second);
        active_.erase(found);
        --running_;
        QNetworkReply* reply = job->reply;
        job->idle->stop();
        job->deadline->stop();
        reply->disconnect(this);

        FetchResult result;
        result.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (job->forced) {
            result = *job->forced;
        } else if (reply->error() == QNetworkReply::NoError && result.httpStatus >= 200 && result.httpStatus < 300) {
            job->body += reply->readAll();
            if (job->body.size() > limits_.maxBytes) {
                result.outcome = FetchOutcome::TooLarge;
                result.error = tooLarge();
            } else {
                result.outcome = FetchOutcome::Ok;
                result.body = std::move(job->body);
            }
        } else if (result.httpStatus >= 300 && result.httpStatus < 400) {
            // A redirect QNAM would not follow (another scheme, no target).
            result.outcome = FetchOutcome::Refused;
            result.error = QStringLiteral("redirect not followed (HTTP %1)").arg(result.httpStatus);
        } else if (result.httpStatus >= 400) {
            result.outcome = FetchOutcome::HttpStatus;
            result.error = QStringLiteral("HTTP %1").arg(result.httpStatus);
        } else if (reply->error() == QNetworkReply::InsecureRedirectError ||
                   reply->error() == QNetworkReply::ProtocolUnknownError) {
            result.outcome = FetchOutcome::Refused;
            result.error = networkErrorName(reply->error());
        } else {
            result.outcome = FetchOutcome::NetworkError;
            result.error = networkErrorName(reply->error());
        }
        reply->deleteLater();
        startLater();
        job->done(std::move(result));
    }

    FetchLimits limits_;
    std::atomic<int>& running_;
    std::atomic<int>& queued_;
    const QByteArray accept_ = acceptHeader();
    QNetworkAccessManager* nam_ = nullptr;
    bool startPosted_ = false;
    std::deque<std::unique_ptr<Job>> waiting_;
    std::unordered_map<Id, std::unique_ptr<Job>> active_;
};

NetworkImageFetcher::NetworkImageFetcher(FetchLimits limits) : limits_(limits)
{
    if (limits_.maxConcurrent < 1) limits_.maxConcurrent = 1;
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("image-network"));
    worker_ = new Worker(limits_, running_, queued_);
    worker_->moveToThread(thread_);
    thread_->start();
}

NetworkImageFetcher::~NetworkImageFetcher() { shutdown(); }

ImageFetcher::Id NetworkImageFetcher::fetch(const QUrl& url, Done done)
{
    const Id id = ++nextId_;
    if (!isNetworkAddress(url)) {
        done(FetchResult{FetchOutcome::Refused, {}, 0, QStringLiteral("not an http or https address")});
        return id;
    }
    {
        QMutexLocker locker(&postMutex_);
        if (!stopped_) {
            ++queued_;
            QMetaObject::invokeMethod(worker_, [w = worker_, id, url, done = std::move(done)]() mutable {
                w->enqueue(id, url, std::move(done));
            });
            return id;
        }
    }
    done(FetchResult{FetchOutcome::ShutDown, {}, 0, QStringLiteral("the picture loader stopped")});
    return id;
}

void NetworkImageFetcher::cancel(Id id)
{
    QMutexLocker locker(&postMutex_);
    if (stopped_) return;
    QMetaObject::invokeMethod(worker_, [w = worker_, id] { w->cancel(id); });
}

void NetworkImageFetcher::shutdown()
{
    {
        QMutexLocker locker(&postMutex_);
        if (stopped_.exchange(true)) return;
        QMetaObject::invokeMethod(worker_, [w = worker_] {
            w->stop();
            delete w;
            QThread::currentThread()->quit();
        });
    }
    worker_ = nullptr;
    // The thread only runs its event loop, so it ends at once; should it not, it is left
    // running rather than holding up the program's exit (a running QThread must not be
    // destroyed).
    if (thread_->wait(QDeadlineTimer(5000))) delete thread_;
    thread_ = nullptr;
}

}  // namespace images
