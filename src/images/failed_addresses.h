#pragma once
#include <QHash>
#include <QMutex>
#include <QString>

#include <chrono>
#include <functional>

namespace images {

// Addresses whose picture could not be had (an HTTP error, not a picture, too large, a
// timeout, no connection), remembered for a while so a list scrolled up and down does
// not ask for them again and again. Bounded in count; thread-safe.
class FailedAddresses {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    FailedAddresses(std::chrono::milliseconds keepFor, int maxCount = 4096, Clock clock = {});

    void add(const QString& address);
    bool contains(const QString& address);
    int count();

private:
    std::chrono::steady_clock::time_point now() const;
    void dropExpiredLocked(std::chrono::steady_clock::time_point now);

    const std::chrono::milliseconds keepFor_;
    const int maxCount_;
    Clock clock_;
    QMutex mutex_;
    QHash<QString, std::chrono::steady_clock::time_point> until_;
};

}  // namespace images
