#pragma once
#include <QCache>
#include <QImage>
#include <QMutex>
#include <QSize>
#include <QString>

#include "images/image_decoder.h"

namespace images {

// Decoded pictures by address and decoded-for size, bounded by their bytes; the least
// recently used go first. Scrolling back to a row shows its pictures without decoding
// again. Thread-safe.
class DecodedImageCache {
public:
    explicit DecodedImageCache(qint64 maxBytes);

    // A null image when absent.
    QImage find(const QString& address, QSize requested, FitMode mode);
    void insert(const QString& address, QSize requested, FitMode mode, const QImage& image);
    void clear();

    qint64 bytes() const;  // held now
    qint64 maxBytes() const { return maxBytes_; }
    int count() const;

private:
    static QString keyOf(const QString& address, QSize requested, FitMode mode);

    const qint64 maxBytes_;
    mutable QMutex mutex_;
    QCache<QString, QImage> cache_;  // cost: bytes
};

}  // namespace images
