// Test control: faults injected into matching requests, the log of requests
// received, and the interruptible wait that delays and hangs use.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace provsim {

class JsonValue;

enum class FaultMode {
    Delay,
    Hang,
    Status,
    Malformed,
    Truncated,
    Cut,
    CutAfter,
    Trickle,
    WrongShape,
    Empty,
    BadEnvelope
};

std::string_view faultModeName(FaultMode m);
std::optional<FaultMode> faultModeFromName(std::string_view name);

inline constexpr int kMaxHoldMs = 120000;  // no delay or hang outlasts this

struct Fault {
    int64_t id = 0;
    std::string match;   // substring of path+query; empty matches every request
    std::string method;  // empty: any method
    FaultMode mode = FaultMode::Status;
    int ms = 0;
    int status = 500;
    int times = 1;  // requests left to affect; -1: until cleared
    int hits = 0;
};

class FaultTable {
public:
    // Parses {"match", "mode", "ms", "status", "times", "method"}; error text on failure.
    static std::string parse(const JsonValue& given, Fault& out);

    int64_t add(Fault f);
    // The first fault that matches and still has uses left, counted as used.
    std::optional<Fault> take(std::string_view target, std::string_view method);
    void clear();
    std::string toJson() const;

private:
    mutable std::mutex mutex_;
    std::vector<Fault> faults_;
    int64_t nextId_ = 1;
};

struct LogEntry {
    int64_t seq = 0;
    int64_t timeMs = 0;
    std::string method;
    std::string target;
    std::string range;
    std::string userAgent;  // the request's User-Agent and Referer headers ("" when absent)
    std::string referer;
    int status = 0;  // 0 while the request is still being answered
    std::string fault;
    std::string envelope;  // decoded backend payload (JSON text), if any
    std::string note;      // why a backend request was refused, if it was
};

class RequestLog {
public:
    explicit RequestLog(size_t capacity = 20000) : capacity_(capacity) {}

    int64_t begin(std::string method, std::string target, std::string range, std::string userAgent = {},
                  std::string referer = {});
    void finish(int64_t seq, int status, std::string_view fault, std::string envelope, std::string note);
    // Replaces the note of an entry (how a stream sent after the status ended).
    void annotate(int64_t seq, std::string note);
    // Entries with seq > since whose target contains match, as a JSON array.
    std::string toJson(int64_t since, std::string_view match) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::deque<LogEntry> entries_;
    size_t capacity_;
    int64_t nextSeq_ = 1;
};

// Sleeps that end early when the simulator is reset or stopped.
class Waiter {
public:
    // Waits up to ms; false when woken early.
    bool waitFor(int ms);
    // The count of wake-ups so far; a wait given it ends at once if another came since.
    uint64_t generation() const;
    // Waits up to ms unless woken since `generation`; false when woken (or stopped).
    bool waitFor(int ms, uint64_t generation);
    bool wokenSince(uint64_t generation) const;
    void wakeAll();
    void stop();
    bool stopped() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    uint64_t generation_ = 0;
    bool stopped_ = false;
};

}  // namespace provsim
