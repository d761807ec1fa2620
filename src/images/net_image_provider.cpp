#include "images/net_image_provider.h"

#include <QMetaObject>
#include <QMutex>
#include <QQuickTextureFactory>
#include <QUrl>

namespace images {

namespace {

// What the pipeline's callback and the response share. The response may be gone (the
// engine ended) when the answer comes; the callback may run on any thread.
struct Answer {
    QMutex mutex;
    QQuickImageResponse* response = nullptr;  // cleared when the response is destroyed
    bool done = false;
    ImageResult result;
};

class NetImageResponse final : public QQuickImageResponse {
    Q_OBJECT
public:
    NetImageResponse(std::shared_ptr<ImagePipeline> pipeline, const ImageRequest& request)
        : pipeline_(std::move(pipeline)), answer_(std::make_shared<Answer>())
    {
        answer_->response = this;
        ticket_ = pipeline_->request(request, [answer = answer_](ImageResult result) {
            QMutexLocker locker(&answer->mutex);
            if (answer->done) return;
            answer->done = true;
            answer->result = std::move(result);
            // `finished` is emitted on the response's own thread (the engine's picture
            // reader), after it has connected to it, even when the answer came at once.
            if (answer->response) QMetaObject::invokeMethod(answer->response, "announce", Qt::QueuedConnection);
        });
    }

    ~NetImageResponse() override
    {
        QMutexLocker locker(&answer_->mutex);
        answer_->response = nullptr;
    }

    QQuickTextureFactory* textureFactory() const override
    {
        QMutexLocker locker(&answer_->mutex);
        if (answer_->result.image.isNull()) return nullptr;
        return QQuickTextureFactory::textureFactoryForImage(answer_->result.image);
    }

    QString errorString() const override
    {
        QMutexLocker locker(&answer_->mutex);
        if (!answer_->done) return QStringLiteral("cancelled");
        return answer_->result.error;
    }

    // The engine no longer wants the picture (the item went away or changed source).
    void cancel() override
    {
        {
            QMutexLocker locker(&answer_->mutex);
            if (answer_->done) return;  // `announce` is on its way
            answer_->done = true;
            answer_->result = ImageResult{QImage(), QStringLiteral("cancelled")};
        }
        pipeline_->cancel(ticket_);
        // A cancelled response still reports `finished`, which lets the engine delete it;
        // posted, so the engine's reader is not re-entered while it cancels.
        QMetaObject::invokeMethod(this, "announce", Qt::QueuedConnection);
    }

private slots:
    void announce() { emit finished(); }

private:
    std::shared_ptr<ImagePipeline> pipeline_;
    std::shared_ptr<Answer> answer_;
    ImagePipeline::Ticket ticket_ = 0;
};

}  // namespace

NetImageProvider::NetImageProvider(std::shared_ptr<ImagePipeline> pipeline) : pipeline_(std::move(pipeline)) {}

NetImageProvider::~NetImageProvider()
{
    pipeline_->shutdown();
}

ImageRequest NetImageProvider::parseId(const QString& id, const QSize& requestedSize)
{
    ImageRequest request;
    request.size = requestedSize;
    QString encoded = id;
    // The address itself is percent-encoded whole, so a literal '?' can only be ours.
    if (const qsizetype mark = encoded.lastIndexOf(QLatin1Char('?')); mark >= 0) {
        const QStringView mode = QStringView(encoded).mid(mark + 1);
        if (mode == QLatin1String("cover"))
            request.mode = FitMode::Cover;
        else if (mode == QLatin1String("round"))
            request.mode = FitMode::Round;
        encoded.truncate(mark);
    }
    request.address = QUrl::fromPercentEncoding(encoded.toUtf8());
    return request;
}

QQuickImageResponse* NetImageProvider::requestImageResponse(const QString& id, const QSize& requestedSize)
{
    return new NetImageResponse(pipeline_, parseId(id, requestedSize));
}

}  // namespace images

#include "net_image_provider.moc"
