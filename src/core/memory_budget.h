#pragma once
// One memory budget for what the program keeps in memory that grows with use: the
// catalogue's records and the decoded pictures. The catalogue is what the user asked for,
// so it is only reported here, never dropped; pictures can be decoded again, so they get
// what the catalogue leaves (never less than a floor that holds a few screens of posters)
// and make room by forgetting the least recently shown. Thread-safe.
#include <QtGlobal>

#include <atomic>
#include <memory>

class MemoryBudget {
public:
    static constexpr qint64 kMiB = 1024 * 1024;
    static constexpr qint64 kDefaultBytes = 96 * kMiB;
    static constexpr qint64 kPictureFloorBytes = 16 * kMiB;

    explicit MemoryBudget(qint64 totalBytes = kDefaultBytes, qint64 pictureFloorBytes = kPictureFloorBytes);

    qint64 totalBytes() const { return total_.load(std::memory_order_relaxed); }
    void setTotalBytes(qint64 bytes);

    // What the records of the loaded catalogue take now (0 when none is loaded).
    qint64 catalogueBytes() const { return catalogue_.load(std::memory_order_relaxed); }
    void setCatalogueBytes(qint64 bytes);

    // What decoded pictures may hold: the budget less the catalogue, at least the floor.
    qint64 pictureShare() const;

    // Decoded picture bytes alive now, wherever they are held (a cache, an item on screen,
    // a texture waiting to be made), and the most there were at once.
    qint64 pictureBytes() const { return pictures_.load(std::memory_order_relaxed); }
    qint64 picturePeakBytes() const { return picturePeak_.load(std::memory_order_relaxed); }
    void addPictureBytes(qint64 bytes);
    void removePictureBytes(qint64 bytes) { pictures_.fetch_sub(bytes, std::memory_order_relaxed); }
    void resetPicturePeak() { picturePeak_.store(pictureBytes(), std::memory_order_relaxed); }

private:
    std::atomic<qint64> total_;
    const qint64 pictureFloor_;
    std::atomic<qint64> catalogue_{0};
    std::atomic<qint64> pictures_{0};
    std::atomic<qint64> picturePeak_{0};
};
