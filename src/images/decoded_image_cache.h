#pragma once
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QSize>
#include <QString>

#include <list>
#include <memory>

#include "core/memory_budget.h"
#include "images/image_decoder.h"

namespace images {

// A copy of `image` whose pixel bytes count against `budget` for as long as any copy of it
// lives, wherever that copy is held (this cache, an item on screen, the scene graph's
// texture source). The pixels are not copied. A null image is returned as it is.
QImage countedImage(QImage image, std::shared_ptr<MemoryBudget> budget);

// Decoded pictures by address and decoded-for size, the least recently shown dropped first.
// It keeps the decoded pictures alive in the process within the budget's picture share:
// when the pictures alive (here and on screen) pass the share, it drops its own until they
// fit or it holds none. Scrolling back to a row shows its pictures without decoding again.
// Thread-safe.
class DecodedImageCache {
public:
    explicit DecodedImageCache(std::shared_ptr<MemoryBudget> budget);
    // A budget of its own of `maxBytes`, with no catalogue and no floor.
    explicit DecodedImageCache(qint64 maxBytes);

    // A null image when absent; a hit counts as shown again.
    QImage find(const QString& address, QSize requested, FitMode mode);
    // Pictures larger than the whole share are not kept.
    void insert(const QString& address, QSize requested, FitMode mode, const QImage& image);
    // Drops pictures until the budget is kept (after the catalogue grew, say).
    void trim();
    // A newly decoded picture counted against the budget (countedImage), room made for it
    // first, so the pictures alive stay inside the share rather than pass it for a moment.
    // Under the cache's lock: two pictures decoded at once do not both take the last room.
    QImage admit(QImage image);
    void clear();

    qint64 bytes() const;  // held by the cache now
    qint64 maxBytes() const { return budget_->pictureShare(); }
    int count() const;
    const std::shared_ptr<MemoryBudget>& budget() const { return budget_; }

private:
    struct Entry {
        QString key;
        QImage image;
    };
    using Order = std::list<Entry>;  // most recently shown first

    static QString keyOf(const QString& address, QSize requested, FitMode mode);
    void trimLocked(qint64 incoming = 0);

    const std::shared_ptr<MemoryBudget> budget_;
    mutable QMutex mutex_;
    Order order_;
    QHash<QString, Order::iterator> entries_;
    qint64 bytes_ = 0;
};

}  // namespace images
