#include "core/memory_budget.h"

#include <algorithm>

MemoryBudget::MemoryBudget(qint64 totalBytes, qint64 pictureFloorBytes)
    : total_(std::max<qint64>(0, totalBytes)), pictureFloor_(std::max<qint64>(0, pictureFloorBytes))
{}

void MemoryBudget::setTotalBytes(qint64 bytes)
{
    total_.store(std::max<qint64>(0, bytes), std::memory_order_relaxed);
}

void MemoryBudget::setCatalogueBytes(qint64 bytes)
{
    catalogue_.store(std::max<qint64>(0, bytes), std::memory_order_relaxed);
}

qint64 MemoryBudget::pictureShare() const
{
    return std::max(pictureFloor_, totalBytes() - catalogueBytes());
}

void MemoryBudget::addPictureBytes(qint64 bytes)
{
    const qint64 now = pictures_.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    qint64 peak = picturePeak_.load(std::memory_order_relaxed);
    while (now > peak && !picturePeak_.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}
