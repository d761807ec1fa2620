/*
 * Routes each request through the decoded memory cache, the failure memory, the disk cache on a
 * worker, and finally one shared download per address, whose bytes are decoded on a worker for
 * each waiting request. A ticket lives in waiters_ from request until answer, cancel or shutdown.
 * Every stage looks it up again under mutex_ and stops quietly when it is gone, which is how a
 * cancel reaches work already queued. downloads_ groups tickets by address and keeps the fetch id
 * for the last cancel. Callbacks are called outside the mutex.
 */
#include "images/image_pipeline.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QImageReader>
#include <QUrl>

namespace images {

namespace {
const QString kStopped = QStringLiteral("the picture loader stopped");

// A cheap look at the first bytes: is there a decoder for this?
bool looksLikePicture(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).canRead();
}
}  // namespace

// settings_ is declared and initialized first, so the members after it read it once it has been
// moved in. A null fetcher or budget is replaced by a default one.
ImagePipeline::ImagePipeline(ImagePipelineSettings settings, std::unique_ptr<ImageFetcher> fetcher)
    : settings_(std::move(settings)),
      fetcher_(fetcher ? std::move(fetcher) : std::make_unique<NetworkImageFetcher>(settings_.fetch)),
      memory_(settings_.budget ? settings_.budget : std::make_shared<MemoryBudget>(settings_.memoryCacheBytes, 0)),
      disk_(settings_.cacheFolder, settings_.diskCacheBytes),
      failed_(settings_.failureMemory, 4096, settings_.clock)
{
    pool_.setObjectName(QStringLiteral("image-workers"));
    pool_.setMaxThreadCount(std::max(1, settings_.decodeThreads));
    // Decoding gives way to the UI and render threads, so scrolling stays smooth.
    pool_.setThreadPriority(QThread::LowPriority);
}

// Pending callers are answered and workers are waited for before the members they use are
// destroyed.
ImagePipeline::~ImagePipeline()
{
    shutdown();
}

QString ImagePipeline::normalizedAddress(const QString& address)
{
    QUrl url(address.trimmed());
    if (!isNetworkAddress(url)) return QString();
    url.setFragment(QString());  // never sent to the server
    return url.toString(QUrl::FullyEncoded);
}

// The flag is checked and the task started under one lock, so nothing is queued after shutdown()
// has set stopped_. On false the task is dropped.
bool ImagePipeline::runOnWorker(std::function<void()> work)
{
    QMutexLocker locker(&mutex_);
    if (stopped_) return false;
    pool_.start(std::move(work));
    return true;
}

ImagePipeline::Ticket ImagePipeline::request(const ImageRequest& request, Callback done)
{
    // Tickets start at 1. Requests answered at once never enter waiters_, so a cancel of their
    // ticket does nothing.
    const Ticket ticket = ++nextTicket_;
    ImageRequest wanted = request;
    wanted.address = normalizedAddress(request.address);
    if (wanted.address.isEmpty()) {
        done(ImageResult{QImage(), QStringLiteral("not an http or https address")});
        return ticket;
    }
    if (QImage hit = memory_.find(wanted.address, wanted.size, wanted.mode); !hit.isNull()) {
        ++memoryHits_;
        done(ImageResult{std::move(hit), QString()});
        return ticket;
    }
    // Checked after the memory cache, so a picture still held decoded is shown even if a later
    // fetch of it failed.
    if (failed_.contains(wanted.address)) {
        done(ImageResult{QImage(), QStringLiteral("this picture failed a short while ago")});
        return ticket;
    }
    {
        QMutexLocker locker(&mutex_);
        if (!stopped_) {
            waiters_.insert(ticket, Waiter{wanted, std::move(done)});
            pool_.start([this, ticket] { lookUpDisk(ticket); });
            return ticket;
        }
    }
    done(ImageResult{QImage(), kStopped});
    return ticket;
}

// The disk read and the decode run without the lock. The second check skips the decode for a
// ticket cancelled during the read.
void ImagePipeline::lookUpDisk(Ticket ticket)
{
    ImageRequest wanted;
    {
        QMutexLocker locker(&mutex_);
        auto it = waiters_.find(ticket);
        if (it == waiters_.end()) return;
        wanted = it->request;
    }
    if (std::optional<QByteArray> bytes = disk_.read(wanted.address)) {
        {
            QMutexLocker locker(&mutex_);
            if (!waiters_.contains(ticket)) return;
        }
        DecodeResult decoded = decodeImage(*bytes, wanted.size, wanted.mode, settings_.decode);
        if (decoded.ok()) {
            ++diskHits_;
            decoded.image = counted(std::move(decoded.image));
            memory_.insert(wanted.address, wanted.size, wanted.mode, decoded.image);
            answer(ticket, ImageResult{std::move(decoded.image), QString()});
            return;
        }
        // A damaged file (or one this build cannot read) is fetched again.
        disk_.remove(wanted.address);
    }
    download(ticket, wanted.address);
}

// A ticket joins an existing download of its address, so many requests for one address make one
// fetch. fetch() is called unlocked because the fetcher may answer on another thread at once.
void ImagePipeline::download(Ticket ticket, const QString& address)
{
    auto started = std::make_shared<Download>();
    {
        QMutexLocker locker(&mutex_);
        if (!waiters_.contains(ticket)) return;
        if (auto it = downloads_.find(address); it != downloads_.end()) {
            (*it)->waiters << ticket;
            return;
        }
        started->waiters << ticket;
        downloads_.insert(address, started);
    }
    ++fetchesStarted_;
    const ImageFetcher::Id id = fetcher_->fetch(QUrl(address), [this, address, started](FetchResult result) {
        // On the fetcher's thread: decoding and the disk belong to the workers. When the
        // pipeline has stopped, shutdown() answers the waiters.
        runOnWorker([this, address, started, result = std::move(result)]() mutable {
            downloaded(address, started, std::move(result));
        });
    });
    // The id is known only after fetch returns, and cancel may have run meanwhile. If the download
    // is still registered, the id is stored for a later cancel; if cancel emptied and removed it,
    // the fetch is aborted here.
    bool abandoned = false;
    {
        QMutexLocker locker(&mutex_);
        if (downloads_.value(address) == started)
            started->fetchId = id;
        else
            abandoned = started->waiters.isEmpty();  // everyone left before the id was known
    }
    if (abandoned) fetcher_->cancel(id);
}

// Runs on a worker. The download is removed only if it is still the registered one, since a cancel
// and a new request may have replaced it. Failures other than ShutDown enter the failure memory,
// so repeats fail at once.
void ImagePipeline::downloaded(const QString& address, const std::shared_ptr<Download>& download, FetchResult result)
{
    QList<std::pair<Ticket, ImageRequest>> waiting;
    {
        QMutexLocker locker(&mutex_);
        if (downloads_.value(address) == download) downloads_.remove(address);
        for (Ticket ticket : std::as_const(download->waiters))
            if (auto it = waiters_.find(ticket); it != waiters_.end()) waiting.append({ticket, it->request});
    }
    if (!result.ok()) {
        if (result.outcome != FetchOutcome::ShutDown) failed_.add(address);
        for (const auto& [ticket, wanted] : waiting) answer(ticket, ImageResult{QImage(), result.error});
        return;
    }
    if (waiting.isEmpty()) {
        // Nobody waits any more, but the bytes came: keep them for the next time.
        if (looksLikePicture(result.body)) disk_.write(address, result.body);
        return;
    }
    QList<std::pair<Ticket, QImage>> decoded;
    // Waiters with equal size and mode share one decode: 100x100 Fit, 100x100 Fit and 200x200
    // Cover decode twice. decoded[i] pairs with waiting[i] because both are filled in the same
    // order.
    for (const auto& [ticket, wanted] : waiting) {
        QImage image;
        for (int i = 0; i < decoded.size() && image.isNull(); ++i)
            if (waiting[i].second.size == wanted.size && waiting[i].second.mode == wanted.mode)
                image = decoded[i].second;
        if (image.isNull()) {
            DecodeResult d = decodeImage(result.body, wanted.size, wanted.mode, settings_.decode);
            if (!d.ok()) {
                failed_.add(address);
                for (const auto& [t, w] : waiting) answer(t, ImageResult{QImage(), d.error});
                return;
            }
            image = counted(std::move(d.image));
            memory_.insert(address, wanted.size, wanted.mode, image);
        }
        decoded.append({ticket, image});
    }
    // Stored before anyone hears of it, so the next request finds it on disk.
    disk_.write(address, result.body);
    for (auto& [ticket, image] : decoded) answer(ticket, ImageResult{std::move(image), QString()});
}

// The waiter is removed before its callback runs, so each ticket is answered at most once however
// the paths race.
void ImagePipeline::answer(Ticket ticket, ImageResult result)
{
    Callback done;
    {
        QMutexLocker locker(&mutex_);
        auto it = waiters_.find(ticket);
        if (it == waiters_.end()) return;
        done = std::move(it->done);
        waiters_.erase(it);
    }
    done(std::move(result));
}

// The fetch is aborted only when no ticket is left on it. A fetchId of 0 means fetch() has not
// returned yet, and download() then aborts it.
void ImagePipeline::cancel(Ticket ticket)
{
    ImageFetcher::Id stop = 0;
    {
        QMutexLocker locker(&mutex_);
        auto it = waiters_.find(ticket);
        if (it == waiters_.end()) return;
        const QString address = it->request.address;
        waiters_.erase(it);
        if (auto d = downloads_.find(address); d != downloads_.end()) {
            (*d)->waiters.removeOne(ticket);
            if ((*d)->waiters.isEmpty()) {
                stop = (*d)->fetchId;
                downloads_.erase(d);
            }
        }
    }
    if (stop) fetcher_->cancel(stop);
}

// stopped_ is set first, so the fetcher's ShutDown answers find runOnWorker refusing and queue
// nothing. The remaining waiters then get the stop error outside the lock.
void ImagePipeline::shutdown()
{
    {
        QMutexLocker locker(&mutex_);
        if (stopped_) return;
        stopped_ = true;
    }
    fetcher_->shutdown();
    pool_.clear();
    // Work already running ends by itself: one disk read or one bounded decode.
    pool_.waitForDone(10000);
    QHash<Ticket, Waiter> rest;
    {
        QMutexLocker locker(&mutex_);
        rest.swap(waiters_);
        downloads_.clear();
    }
    for (Waiter& waiter : rest) waiter.done(ImageResult{QImage(), kStopped});
}

// pending and downloads come from one locked read. The other figures are read separately, so
// together they are not a single snapshot.
ImagePipeline::Stats ImagePipeline::stats()
{
    Stats s;
    {
        QMutexLocker locker(&mutex_);
        s.pending = int(waiters_.size());
        s.downloads = int(downloads_.size());
    }
    s.fetchesStarted = fetchesStarted_;
    s.memoryHits = memoryHits_;
    s.diskHits = diskHits_;
    s.memoryBytes = memory_.bytes();
    s.decodedBytes = memory_.budget()->pictureBytes();
    s.decodedPeakBytes = memory_.budget()->picturePeakBytes();
    s.decodedShare = memory_.budget()->pictureShare();
    s.diskBytes = disk_.totalBytes();
    return s;
}

}  // namespace images
