/*
 * Holds three pieces of shared test state, each behind its own mutex: a table of injected faults,
 * a bounded log of requests, and an interruptible wait. Faults are checked by FaultTable::parse,
 * stored by add with a fresh id, and used by take, which hands back the first matching fault and
 * counts down its remaining uses. A request is logged by begin when it arrives and completed later
 * through the returned sequence number by finish or annotate; both tables serialise themselves
 * with toJson. Waiter ends sleeps early: wakeAll bumps a generation counter that every current
 * sleeper watches, and stop ends current and future waits for good.
 */
#include "control.h"

#include <algorithm>
#include <chrono>

#include "json.h"

namespace provsim {

namespace {

// One row per FaultMode with its control-JSON name; both name lookups scan kModes, so a new mode
// needs a row here and a mention in the error text of parse.
struct ModeName {
    FaultMode mode;
    std::string_view name;
};

constexpr ModeName kModes[] = {
    {FaultMode::Delay, "delay"},
    {FaultMode::Hang, "hang"},
    {FaultMode::Status, "status"},
    {FaultMode::Malformed, "malformed"},
    {FaultMode::Truncated, "truncated"},
    {FaultMode::Cut, "cut"},
    {FaultMode::CutAfter, "cut-after"},
    {FaultMode::Trickle, "trickle"},
    {FaultMode::WrongShape, "wrong-shape"},
    {FaultMode::Empty, "empty"},
    {FaultMode::BadEnvelope, "bad-envelope"},
};

// Wall-clock milliseconds since the Unix epoch, used to timestamp log entries.
int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// An absent member leaves out untouched and succeeds, so callers preset defaults first; a number
// is truncated to int; a string must parse completely, so "250" gives 250 while "250ms" fails
// because stoi used only 3 of 5 characters; any other type fails.
bool readInt(const JsonValue* v, int& out)
{
    if (!v) return true;
    if (v->isNumber()) {
        out = static_cast<int>(v->asNumber());
        return true;
    }
    if (v->isString()) {
        try {
            size_t used = 0;
            out = std::stoi(v->asString(), &used);
            return used == v->asString().size();
        } catch (...) {
            return false;
        }
    }
    return false;
}

}  // namespace

// Returns "?" for a value that has no row in kModes.
std::string_view faultModeName(FaultMode m)
{
    for (const auto& e : kModes) {
        if (e.mode == m) return e.name;
    }
    return "?";
}

std::optional<FaultMode> faultModeFromName(std::string_view name)
{
    for (const auto& e : kModes) {
        if (e.name == name) return e.mode;
    }
    return std::nullopt;
}

// Fills f field by field and returns the first problem as text; an empty result means success. The
// ms default depends on the mode, so mode must be read first.
std::string FaultTable::parse(const JsonValue& body, Fault& f)
{
    if (!body.isObject()) return "a fault must be a JSON object";
    const JsonValue* mode = body.find("mode");
    if (!mode || !mode->isString()) return "mode (text) is required";
    auto m = faultModeFromName(mode->asString());
    if (!m) {
        return "unknown mode '" + mode->asString() +
               "' (delay, hang, status, malformed, truncated, cut, cut-after, trickle, wrong-shape, empty, "
               "bad-envelope)";
    }
    f.mode = *m;
    if (const JsonValue* match = body.find("match")) {
        if (!match->isString()) return "match must be text";
        f.match = match->asString();
    }
    if (const JsonValue* method = body.find("method")) {
        if (!method->isString()) return "method must be text";
        f.method = method->asString();
    }
    // Without "ms", a hang holds for the maximum and every other mode for one second.
    f.ms = f.mode == FaultMode::Hang ? kMaxHoldMs : 1000;
    if (!readInt(body.find("ms"), f.ms) || f.ms < 0) return "ms must be a whole number of milliseconds";
    // A cut-after fault holds nothing; its time may be as long as a stream runs.
    if (f.mode != FaultMode::CutAfter) f.ms = std::min(f.ms, kMaxHoldMs);
    // Absent "status" and "times" keep the Fault defaults (500 and 1), because readInt leaves them
    // unchanged.
    if (!readInt(body.find("status"), f.status) || f.status < 100 || f.status > 599) {
        return "status must be an HTTP status between 100 and 599";
    }
    // -1 means until cleared; 0 and anything below -1 are rejected.
    if (!readInt(body.find("times"), f.times) || f.times == 0 || f.times < -1) {
        return "times must be a positive count or -1";
    }
    return {};
}

// The id is taken under the lock so concurrent adds never share one; hits is zeroed so any count
// in the given Fault is dropped.
int64_t FaultTable::add(Fault f)
{
    std::lock_guard lock(mutex_);
    f.id = nextId_++;
    f.hits = 0;
    faults_.push_back(f);
    return f.id;
}

// Faults are tried in insertion order, so an earlier broad fault shadows a later specific one. The
// copy is taken after hits is raised but before times is lowered; with times 2, the first take
// returns times 2 and leaves 1, and the second returns 1 and erases the fault. A fault with -1
// never reaches the erase because of the times > 0 test. The function returns right after erase,
// so the invalidated iterator is never touched.
std::optional<Fault> FaultTable::take(std::string_view target, std::string_view method)
{
    std::lock_guard lock(mutex_);
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (!it->method.empty() && it->method != method) continue;
        if (!it->match.empty() && target.find(it->match) == std::string_view::npos) continue;
        ++it->hits;
        Fault used = *it;
        if (it->times > 0 && --it->times == 0) faults_.erase(it);
        return used;
    }
    return std::nullopt;
}

void FaultTable::clear()
{
    std::lock_guard lock(mutex_);
    faults_.clear();
}

// Only faults still in the table appear, with their remaining times and hits; spent faults were
// erased by take.
std::string FaultTable::toJson() const
{
    std::lock_guard lock(mutex_);
    std::string out;
    JsonWriter w(out);
    w.beginArray();
    for (const auto& f : faults_) {
        w.beginObject();
        w.member("id", f.id).member("match", f.match).member("method", f.method);
        w.member("mode", faultModeName(f.mode)).member("ms", f.ms).member("status", f.status);
        w.member("times", f.times).member("hits", f.hits);
        w.endObject();
    }
    w.endArray();
    return out;
}

// Sequence numbers rise by one per entry and are not reused, even after clear, so a poller passing
// the last seq it saw still gets only newer entries. The oldest entries are dropped once capacity
// is exceeded; the returned seq is the handle for finish and annotate.
int64_t RequestLog::begin(std::string method, std::string target, std::string range, std::string userAgent,
                          std::string referer)
{
    std::lock_guard lock(mutex_);
    LogEntry e;
    e.seq = nextSeq_++;
    e.timeMs = nowMs();
    e.method = std::move(method);
    e.target = std::move(target);
    e.range = std::move(range);
    e.userAgent = std::move(userAgent);
    e.referer = std::move(referer);
    entries_.push_back(std::move(e));
    while (entries_.size() > capacity_) entries_.pop_front();
    return entries_.back().seq;
}

void RequestLog::finish(int64_t seq, int status, std::string_view fault, std::string envelope, std::string note)
{
    std::lock_guard lock(mutex_);
    // Each begin appends seq+1 and eviction happens only at the front, so an entry sits at seq
    // minus the front seq; with front 101 and seq 105 that is position 4. An entry already evicted
    // or cleared is ignored, and the seq comparison at that position guards the arithmetic.
    if (entries_.empty() || seq < entries_.front().seq) return;
    size_t pos = static_cast<size_t>(seq - entries_.front().seq);
    if (pos >= entries_.size() || entries_[pos].seq != seq) return;
    LogEntry& e = entries_[pos];
    e.status = status;
    e.fault = std::string(fault);
    e.envelope = std::move(envelope);
    e.note = std::move(note);
}

// The same position lookup as finish, but only the note is replaced and the status is kept.
void RequestLog::annotate(int64_t seq, std::string note)
{
    std::lock_guard lock(mutex_);
    if (entries_.empty() || seq < entries_.front().seq) return;
    size_t pos = static_cast<size_t>(seq - entries_.front().seq);
    if (pos >= entries_.size() || entries_[pos].seq != seq) return;
    entries_[pos].note = std::move(note);
}

// Entries with seq at or below since are skipped. Empty texts become null, and the envelope is
// spliced in raw, so it must already be JSON text.
std::string RequestLog::toJson(int64_t since, std::string_view match) const
{
    std::lock_guard lock(mutex_);
    std::string out;
    JsonWriter w(out);
    w.beginArray();
    for (const auto& e : entries_) {
        if (e.seq <= since) continue;
        if (!match.empty() && e.target.find(match) == std::string::npos) continue;
        w.beginObject();
        w.member("seq", e.seq).member("time_ms", e.timeMs).member("method", e.method).member("target", e.target);
        // Without a query, find gives npos and substr keeps the whole target as the path.
        auto q = e.target.find('?');
        w.member("path", e.target.substr(0, q));
        w.member("status", e.status);
        w.key("fault");
        if (e.fault.empty())
            w.null();
        else
            w.value(e.fault);
        w.key("range");
        if (e.range.empty())
            w.null();
        else
            w.value(e.range);
        w.key("user_agent");
        if (e.userAgent.empty())
            w.null();
        else
            w.value(e.userAgent);
        w.key("referer");
        if (e.referer.empty())
            w.null();
        else
            w.value(e.referer);
        w.key("envelope");
        if (e.envelope.empty())
            w.null();
        else
            w.raw(e.envelope);
        if (!e.note.empty()) w.member("note", e.note);
        w.endObject();
    }
    w.endArray();
    return out;
}

void RequestLog::clear()
{
    std::lock_guard lock(mutex_);
    entries_.clear();
}

// The generation is captured on entry, so only a wakeAll issued after the call began ends the wait
// early. It returns true when the full time passes and false when woken, stopped, or already
// stopped. The predicate also covers spurious wake-ups.
bool Waiter::waitFor(int ms)
{
    std::unique_lock lock(mutex_);
    if (stopped_) return false;
    const uint64_t gen = generation_;
    bool woken = cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopped_ || generation_ != gen; });
    return !woken;
}

// A caller that holds in several steps takes this once and passes it to the two-argument waitFor
// or to wokenSince, so a wakeAll between steps is not lost.
uint64_t Waiter::generation() const
{
    std::lock_guard lock(mutex_);
    return generation_;
}

// Unlike the one-argument form, this returns false at once if any wakeAll has happened since gen.
bool Waiter::waitFor(int ms, uint64_t gen)
{
    std::unique_lock lock(mutex_);
    if (stopped_ || generation_ != gen) return false;
    bool woken = cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopped_ || generation_ != gen; });
    return !woken;
}

bool Waiter::wokenSince(uint64_t gen) const
{
    std::lock_guard lock(mutex_);
    return stopped_ || generation_ != gen;
}

// The increment is made under the lock so a waiter testing its predicate sees it; the Waiter stays
// usable afterwards, unlike after stop.
void Waiter::wakeAll()
{
    {
        std::lock_guard lock(mutex_);
        ++generation_;
    }
    cv_.notify_all();
}

// Nothing resets stopped_, so every later wait returns false immediately.
void Waiter::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    cv_.notify_all();
}

bool Waiter::stopped() const
{
    std::lock_guard lock(mutex_);
    return stopped_;
}

}  // namespace provsim
