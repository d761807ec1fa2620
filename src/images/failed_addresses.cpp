/*
 * Keeps each failed address with the time it stops counting, under a mutex. add stamps now plus
 * keepFor and contains reports whether that time is still ahead, erasing a stale entry it meets.
 * When the map is full and the address is new, add drops expired entries, then the one expiring
 * soonest. A set clock replaces steady_clock, so expiry can be driven by hand.
 */
#include "images/failed_addresses.h"

#include <algorithm>

namespace images {

FailedAddresses::FailedAddresses(std::chrono::milliseconds keepFor, int maxCount, Clock clock)
    : keepFor_(keepFor), maxCount_(std::max(1, maxCount)), clock_(std::move(clock))
{}

std::chrono::steady_clock::time_point FailedAddresses::now() const
{
    return clock_ ? clock_() : std::chrono::steady_clock::now();
}

void FailedAddresses::dropExpiredLocked(std::chrono::steady_clock::time_point now)
{
    for (auto it = until_.begin(); it != until_.end();) it = it.value() <= now ? until_.erase(it) : std::next(it);
}

void FailedAddresses::add(const QString& address)
{
    // A zero or negative keepFor turns remembering off.
    if (keepFor_.count() <= 0) return;
    const auto t = now();
    QMutexLocker locker(&mutex_);
    if (until_.size() >= maxCount_ && !until_.contains(address)) {
        dropExpiredLocked(t);
        // Still full: the entry closest to expiring makes room.
        if (until_.size() >= maxCount_) until_.erase(std::min_element(until_.begin(), until_.end()));
    }
    until_.insert(address, t + keepFor_);
}

bool FailedAddresses::contains(const QString& address)
{
    const auto t = now();
    QMutexLocker locker(&mutex_);
    auto it = until_.find(address);
    if (it == until_.end()) return false;
    // An expired entry is erased here, so count no longer includes it.
    if (it.value() > t) return true;
    until_.erase(it);
    return false;
}

int FailedAddresses::count()
{
    QMutexLocker locker(&mutex_);
    return int(until_.size());
}

}  // namespace images
