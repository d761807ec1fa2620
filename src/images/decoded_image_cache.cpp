#include "images/decoded_image_cache.h"

namespace images {

DecodedImageCache::DecodedImageCache(qint64 maxBytes) : maxBytes_(maxBytes), cache_(maxBytes) {}

QString DecodedImageCache::keyOf(const QString& address, QSize requested, FitMode mode)
{
    return QStringLiteral("%1x%2%3 ")
               .arg(requested.width())
               .arg(requested.height())
               .arg(mode == FitMode::Cover ? QLatin1Char('c') : QLatin1Char('f')) +
           address;
}

QImage DecodedImageCache::find(const QString& address, QSize requested, FitMode mode)
{
    QMutexLocker locker(&mutex_);
    const QImage* image = cache_.object(keyOf(address, requested, mode));
    return image ? *image : QImage();
}

void DecodedImageCache::insert(const QString& address, QSize requested, FitMode mode, const QImage& image)
{
    if (image.isNull() || image.sizeInBytes() > maxBytes_) return;
    QMutexLocker locker(&mutex_);
    cache_.insert(keyOf(address, requested, mode), new QImage(image), image.sizeInBytes());
}

void DecodedImageCache::clear()
{
    QMutexLocker locker(&mutex_);
    cache_.clear();
}

qint64 DecodedImageCache::bytes() const
{
    QMutexLocker locker(&mutex_);
    return cache_.totalCost();
}

int DecodedImageCache::count() const
{
    QMutexLocker locker(&mutex_);
    return int(cache_.count());
}

}  // namespace images
