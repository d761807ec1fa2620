#include "images/decoded_image_cache.h"

#include <QColorSpace>

namespace images {

namespace {

// Keeps the decoded pixels alive behind a read-only view of them; freed with the view's last
// copy, on whatever thread lets go of it.
struct CountedPixels {
    QImage pixels;
    std::shared_ptr<MemoryBudget> budget;
};

void releasePixels(void* info)
{
    auto* counted = static_cast<CountedPixels*>(info);
    counted->budget->removePictureBytes(counted->pixels.sizeInBytes());
    delete counted;
}

}  // namespace

QImage countedImage(QImage image, std::shared_ptr<MemoryBudget> budget)
{
    if (image.isNull() || !budget) return image;
    auto* counted = new CountedPixels{std::move(image), std::move(budget)};
    const QImage& pixels = counted->pixels;
    // Built on the const bits, so a copy that wants to change the pixels detaches instead of
    // writing into memory the budget already counts.
    QImage view(pixels.constBits(), pixels.width(), pixels.height(), pixels.bytesPerLine(), pixels.format(),
                releasePixels, counted);
    if (view.isNull()) {
        QImage original = std::move(counted->pixels);
        delete counted;
        return original;
    }
    view.setColorSpace(pixels.colorSpace());
    view.setDevicePixelRatio(pixels.devicePixelRatio());
    counted->budget->addPictureBytes(pixels.sizeInBytes());
    return view;
}

DecodedImageCache::DecodedImageCache(std::shared_ptr<MemoryBudget> budget) : budget_(std::move(budget)) {}

DecodedImageCache::DecodedImageCache(qint64 maxBytes) : budget_(std::make_shared<MemoryBudget>(maxBytes, 0)) {}

QString DecodedImageCache::keyOf(const QString& address, QSize requested, FitMode mode)
{
    return QStringLiteral("%1x%2%3 ")
               .arg(requested.width())
               .arg(requested.height())
               .arg(mode == FitMode::Cover   ? QLatin1Char('c')
                    : mode == FitMode::Round ? QLatin1Char('r')
                                             : QLatin1Char('f')) +
           address;
}

QImage DecodedImageCache::find(const QString& address, QSize requested, FitMode mode)
{
    QMutexLocker locker(&mutex_);
    auto it = entries_.constFind(keyOf(address, requested, mode));
    if (it == entries_.constEnd()) return QImage();
    order_.splice(order_.begin(), order_, *it);
    return (*it)->image;
}

void DecodedImageCache::insert(const QString& address, QSize requested, FitMode mode, const QImage& image)
{
    if (image.isNull() || image.sizeInBytes() > budget_->pictureShare()) return;
    const QString key = keyOf(address, requested, mode);
    QMutexLocker locker(&mutex_);
    if (auto it = entries_.find(key); it != entries_.end()) {
        bytes_ -= (*it)->image.sizeInBytes();
        order_.erase(*it);
        entries_.erase(it);
    }
    order_.push_front(Entry{key, image});
    entries_.insert(key, order_.begin());
    bytes_ += image.sizeInBytes();
    trimLocked();
}

void DecodedImageCache::trim()
{
    QMutexLocker locker(&mutex_);
    trimLocked();
}

QImage DecodedImageCache::admit(QImage image)
{
    QMutexLocker locker(&mutex_);
    // A picture larger than the whole share will not be kept: the others stay.
    if (image.sizeInBytes() <= budget_->pictureShare()) trimLocked(image.sizeInBytes());
    return countedImage(std::move(image), budget_);
}

void DecodedImageCache::trimLocked(qint64 incoming)
{
    // Dropping a picture that is also on screen frees nothing yet, but it is then freed as
    // soon as its item lets go instead of lingering here.
    const qint64 share = budget_->pictureShare() - incoming;
    while (!order_.empty() && (bytes_ > share || budget_->pictureBytes() > share)) {
        Entry& last = order_.back();
        bytes_ -= last.image.sizeInBytes();
        entries_.remove(last.key);
        order_.pop_back();  // releases the pixels when nothing else holds them
    }
}

void DecodedImageCache::clear()
{
    Order dropped;
    {
        QMutexLocker locker(&mutex_);
        dropped.swap(order_);
        entries_.clear();
        bytes_ = 0;
    }
}

qint64 DecodedImageCache::bytes() const
{
    QMutexLocker locker(&mutex_);
    return bytes_;
}

int DecodedImageCache::count() const
{
    QMutexLocker locker(&mutex_);
    return int(entries_.size());
}

}  // namespace images
