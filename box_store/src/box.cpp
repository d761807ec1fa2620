#include "box_store/box_store.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <future>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <unordered_map>

#include "box_store/format.h"
#include "file.h"

namespace fs = std::filesystem;

namespace boxstore {

namespace {

constexpr size_t kCopyBufferSize = 64000;
// The box's own handles keep its files in place (Windows): nobody removes or
// renames the box file or the lock file of an open box. The handles are
// closed before a rewrite replaces the box file.
constexpr auto kKeep = detail::File::Sharing::KeepInPlace;
constexpr uint64_t kCompactMinSuperseded = 60;
// Values from this size on are written to the file from where they lie.
constexpr size_t kDirectValueBytes = 64 * 1024;
// Text values of this size and more are not kept in memory once their frame is in the file
// (catalogue copies of tens of MB): get() reads them back from the file.
constexpr size_t kInMemoryMaxBytes = 1 << 20;
// Rewrite when superseded / live > 15 / 100.
constexpr uint64_t kCompactRatioNum = 15;
constexpr uint64_t kCompactRatioDen = 100;
// Or when superseded bytes outweigh live ones, once there are this many.
constexpr uint64_t kCompactMinBytes = 1 << 20;
// A background rewrite copies at most this much between two looks at the
// queue, so that a put waits for one step of it at most.
constexpr uint64_t kRewriteStep = 1 << 20;

// Transparent hash, so that lookups take string views. Deliberately not
// noexcept: libstdc++ then keeps each node's hash, and walking a bucket does
// not hash every key in it again.
struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

template <class V>
using TextMap = std::unordered_map<std::string, V, StringHash, std::equal_to<>>;

// Bytes shared between the in-memory map and the writer queue, so that a
// value is copied once on put and once on get.
using Bytes = std::shared_ptr<const char[]>;

std::shared_ptr<char[]> allocBytes(size_t n)
{
#if defined(__cpp_lib_smart_ptr_for_overwrite)
    return std::make_shared_for_overwrite<char[]>(n ? n : 1);  // one allocation
#else
    return std::shared_ptr<char[]>(new char[n ? n : 1]);
#endif
}

Bytes copyBytes(std::string_view s)
{
    std::shared_ptr<char[]> out = allocBytes(s.size());
    if (!s.empty()) std::memcpy(out.get(), s.data(), s.size());
    return out;
}

// Where the latest frame of a key lies in the box file.
struct Location {
    uint64_t offset = 0;
    uint32_t length = 0;
};

struct Value {
    uint8_t type = format::kString;
    Bytes data;  // text values only; null while the value is read from the file
    size_t size = 0;
    // Where the value's frame lies: filled in while opening, and for a value left in the file.
    Location frame;
    bool inFile = false;  // a large text value whose bytes are read from the file (see get())

    bool isText() const { return type == format::kString; }
    std::string_view text() const { return {data.get(), size}; }
};

Value textValue(std::string_view text)
{
    Value v;
    v.data = copyBytes(text);
    v.size = text.size();
    return v;
}

// One queued entry: a text value, or a deletion.
struct Op {
    std::string key;
    bool deletion = false;
    Value value;
};

// One piece of work for the writer thread: entries to append, or a flush,
// and whom to tell how it went.
struct Job {
    std::vector<Op> ops;
    bool sync = false;     // force the file to the disk afterwards
    bool flush = false;    // wait for a rewrite under way, check the box file is still there
    bool rewrite = false;  // rewrite the box file without superseded frames (Box::compact)
    WriteCallback done;    // called on the writer thread once the job is done
};

// A run of frames that lie one after the other in the box file.
struct Span {
    uint64_t from = 0;
    uint64_t length = 0;
};

// A rewrite under way in the background (Box::Impl::rewriteStep).
struct Rewrite {
    detail::File out;                // the ".boxc" file
    std::vector<Location> snapshot;  // frames live when it started, in file order
    std::vector<Span> spans;         // the snapshot as runs to copy
    size_t span = 0;                 // next run to copy
    uint64_t spanDone = 0;           // bytes of it copied
    bool snapshotSynced = false;
    uint64_t tailStart = 0;   // box file size when it started
    uint64_t tailCopied = 0;  // bytes appended since then that are copied
    uint64_t written = 0;     // bytes in the ".boxc" file
    uint64_t supersededAtStart = 0;
    std::unique_ptr<char[]> buffer;
};

std::string asciiLower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Names Windows keeps for devices; "con.box" (and "con.x.box") would open the
// console there.
bool isDeviceName(const std::string& name)
{
    const std::string stem = name.substr(0, name.find('.'));
    static const char* const reserved[] = {"con", "prn", "aux", "nul", "conin$", "conout$"};
    for (const char* r : reserved)
        if (stem == r) return true;
    return stem.size() == 4 && (stem.compare(0, 3, "com") == 0 || stem.compare(0, 3, "lpt") == 0) && stem[3] >= '0' &&
           stem[3] <= '9';
}

// The name becomes part of file names in the folder, so it must be one on
// every system the boxes may move to.
std::string checkName(const std::string& name)
{
    if (name.empty()) return "Box name is empty.";
    if (name == "." || name == "..") return "Box name \"" + name + "\" is not a file name.";
    for (char c : name) {
        if (c == '/' || c == '\\') return "Box name \"" + name + "\" must not contain path separators.";
        if (static_cast<unsigned char>(c) < 0x20 || std::strchr("<>:\"|?*", c))
            return "Box name \"" + name + "\" holds a character file names cannot have.";
    }
    if (name.back() == '.' || name.back() == ' ') return "Box name \"" + name + "\" must not end in a dot or a space.";
    if (isDeviceName(name)) return "Box name \"" + name + "\" is a device name on Windows.";
    return {};
}

WriteResult refused(WriteStatus status, std::string error)
{
    return {status, std::move(error)};
}

}  // namespace

const char* writeStatusName(WriteStatus status)
{
    switch (status) {
        case WriteStatus::Ok:
            return "ok";
        case WriteStatus::KeyTooLong:
            return "key too long";
        case WriteStatus::ValueTooLarge:
            return "value too large";
        case WriteStatus::Closed:
            return "box closed";
        case WriteStatus::NotSaved:
            return "not saved";
    }
    return "?";
}

// ---------------------------------------------------------------------------

struct Box::Impl {
    std::string name;
    std::string pathText;
    fs::path folder, boxPath, compactPath, lockPath, tailPath;
    std::weak_ptr<detail::Registry> registry;

    // What get() serves. Guarded by mapMutex; puts update it at once.
    mutable std::shared_mutex mapMutex;
    // get() reads a value left in the file through readFile while holding this shared. The
    // writer holds it exclusively while it closes, replaces or reopens the box file and moves
    // the frames of such values. Taken before mapMutex.
    mutable std::shared_mutex fileMutex;
    TextMap<Value> values;
    bool closed = false;  // guarded by mapMutex

    // Writer queue.
    mutable std::mutex queueMutex;
    std::condition_variable queueCv;
    std::deque<Job> queue;
    bool stopping = false;
    std::thread writer;

    // File state, owned by the writer thread once it runs.
    detail::File readFile, writeFile, lockFile;
    uint64_t writePos = 0;
    TextMap<Location> textIndex;
    std::unordered_map<uint32_t, Location> intIndex;
    uint64_t superseded = 0;          // frames in the file that are no key's latest
    uint64_t liveBytes = 0;           // bytes of the frames that are; the rest of writePos is superseded
    uint64_t nextCompactAt = 0;       // after a failed rewrite: superseded count to wait for
    uint64_t nextCompactBytesAt = 0;  // and superseded bytes
    bool folderSynced = true;         // false while a box file created on opening may not be durable
    // Text keys found on opening; the writer thread turns them into textIndex
    // before its first write, so that opening builds only one map.
    std::vector<std::pair<std::string, Location>> indexSeed;

    // Keys whose value in memory is not the one in the file: their last write
    // failed and none of theirs has succeeded since.
    TextMap<bool> unsaved;
    bool tailDirty = false;    // a failed write may have left bytes past writePos
    bool syncOwed = false;     // a sync failed: the next sync asked for rewrites the box instead
    bool fileMissing = false;  // the box file was removed or replaced under the handles

    // A rewrite under way in the background (see Rewrite).
    std::unique_ptr<Rewrite> rewrite;
    std::vector<Job> parkedFlushes;     // flushes waiting for the rewrite to end
    std::vector<Job> rewriteAsked;      // Box::compact calls the rewrite under way answers
    std::vector<Job> rewriteAskedNext;  // ones that came after it started: the next one answers

    // Published by the writer thread.
    mutable std::mutex statusMutex;
    std::string lastError;  // why the file is behind memory, "" when it is not
    BoxStats stats;

    ~Impl() { shutdown(); }

    void enqueue(Job job)
    {
        {
            std::lock_guard<std::mutex> lock(queueMutex);
            queue.push_back(std::move(job));
        }
        queueCv.notify_one();
    }

    // The state of the file against memory: NotSaved while some key's latest
    // value could not be written (or a sync is owed).
    WriteResult status() const
    {
        std::lock_guard<std::mutex> lock(statusMutex);
        if (lastError.empty()) return {};
        return {WriteStatus::NotSaved, lastError};
    }

    static std::string writeError(const std::string& name, const std::string& text)
    {
        return "Could not write to box " + name + ": " + text;
    }

    void publishFailure(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(statusMutex);
        lastError = text;
    }

    void clearFailureIfCaughtUp()
    {
        if (!unsaved.empty() || syncOwed || fileMissing) return;
        std::lock_guard<std::mutex> lock(statusMutex);
        lastError.clear();
    }

    void setCompactionError(std::string text)
    {
        std::lock_guard<std::mutex> lock(statusMutex);
        stats.compactionError = std::move(text);
    }

    uint64_t supersededBytes() const { return writePos > liveBytes ? writePos - liveBytes : 0; }

    void publishStats()
    {
        std::lock_guard<std::mutex> lock(statusMutex);
        stats.liveEntries = textIndex.size() + indexSeed.size() + intIndex.size();
        stats.supersededFrames = superseded;
        stats.supersededBytes = supersededBytes();
        stats.fileSize = writePos;
    }

    void run()
    {
        textIndex.reserve(indexSeed.size());
        for (auto& [key, loc] : indexSeed) textIndex.emplace(std::move(key), loc);
        std::vector<std::pair<std::string, Location>>().swap(indexSeed);
        leaveOpenedValuesInFile();
        publishStats();
        for (;;) {
            Job job;
            bool haveJob = false, stop = false;
            {
                std::unique_lock<std::mutex> lock(queueMutex);
                if (!rewrite) queueCv.wait(lock, [&] { return !queue.empty() || stopping; });
                if (!queue.empty()) {
                    job = std::move(queue.front());
                    queue.pop_front();
                    haveJob = true;
                } else if (!rewrite) {
                    break;  // stopping, nothing left
                }
                stop = stopping;
            }
            if (haveJob) {
                handle(job);
            } else if (stop) {
                // Closing: a rewrite half done is dropped; the box file is whole.
                abortRewrite({});
            } else {
                rewriteStep();
            }
        }
    }

    void handle(Job& job)
    {
        if (job.rewrite) {
            if (rewrite) {
                rewriteAskedNext.push_back(std::move(job));
                return;
            }
            rewriteAsked.push_back(std::move(job));
            startRewrite();
            return;
        }
        if (job.flush) {
            if (rewrite) {
                parkedFlushes.push_back(std::move(job));
                return;
            }
            finishFlush(job);
            return;
        }
        std::string error;
        bool written = true;
        if (!job.ops.empty()) written = appendAlone(job.ops, error);
        // A failed sync leaves the entries in the file, but perhaps not on the
        // disk: syncOwed stands for them until a rewrite has synced them.
        for (const Op& op : job.ops) {
            if (written)
                unsaved.erase(op.key);
            else
                unsaved.insert_or_assign(op.key, true);
        }
        if (written) leaveInFile(job.ops);
        const bool ok = written && (!job.sync || syncFile(error));
        WriteResult result;
        if (ok) {
            clearFailureIfCaughtUp();
        } else {
            result = {WriteStatus::NotSaved, writeError(name, error)};
            publishFailure(result.error);
        }
        publishStats();
        if (job.done) job.done(result);
        if (ok && !rewrite && shouldCompact()) startRewrite();
    }

    // A flush: everything queued before it is done (it waits for a rewrite
    // under way too). Checks that the box file is still there and syncs when
    // asked.
    void finishFlush(Job& job)
    {
        std::string error;
        bool ok = true;
        if (!fileMissing && writeFile.isOpen() && !writeFile.isFileAt(boxPath)) fileMissing = true;
        if (fileMissing) ok = restoreMissingFile(error);
        // A sync owed from a failed one is made good by any flush.
        if (ok && (job.sync || syncOwed)) ok = syncFile(error);
        if (ok) clearFailureIfCaughtUp();
        WriteResult result = ok ? status() : WriteResult{WriteStatus::NotSaved, writeError(name, error)};
        if (!ok) publishFailure(result.error);
        publishStats();
        if (job.done) job.done(result);
    }

    // The box file went away under the open handles: the read handle still
    // reaches the old file, so a rewrite from it creates the file anew.
    bool restoreMissingFile(std::string& error)
    {
        if (!compact(error)) return false;
        fileMissing = false;
        clearFailureIfCaughtUp();
        return true;
    }

    // Forces the file to the disk. After a failed sync the system may have
    // dropped the pages it could not write (Linux marks them clean), so a
    // second sync would prove nothing: the box is rewritten instead, which
    // writes every live frame anew and syncs the new file before it takes the
    // box file's place.
    bool syncFile(std::string& error)
    {
        if (!syncOwed) {
            if (writeFile.sync(error)) {
                if (!folderSynced) folderSynced = detail::syncFolder(folder, error);
                return folderSynced;
            }
            syncOwed = true;
            std::string first = error;
            error.clear();
            if (compact(error)) {
                syncOwed = false;
                return true;
            }
            error = first;
            return false;
        }
        if (!compact(error)) return false;
        syncOwed = false;
        return true;
    }

    // Appends one job's entries on their own: nothing another job left behind
    // is written with them. When the write fails, the file is cut back to its
    // last whole frame; if superseded frames take at least the room the write
    // needs, the box is rewritten without them and the write tried once more.
    bool appendAlone(const std::vector<Op>& ops, std::string& error)
    {
        if (fileMissing && !restoreMissingFile(error)) return false;
        if (!writeFile.isOpen() && !reopenFiles(error)) return false;
        if (tailDirty) {
            if (!writeFile.truncate(writePos, error) || !writeFile.seek(writePos, error)) return false;
            tailDirty = false;
        }
        if (append(ops, error)) return true;
        uint64_t need = 0;
        for (const Op& op : ops) need += format::textFrameSize(op.key, op.value.size, op.deletion);
        // A rewrite under way takes room of its own: drop it first.
        const bool hadRewrite = rewrite != nullptr;
        if (hadRewrite) abortRewrite("Dropped to make room for a write: " + error);
        std::string retryError;
        if (hadRewrite && !tailDirty && append(ops, retryError)) return true;
        if (supersededBytes() < need || tailDirty) return false;
        std::string compactError;
        if (!compact(compactError)) return false;
        retryError.clear();
        if (append(ops, retryError)) return true;
        error = retryError;
        return false;
    }

    // --- large values left in the file ----------------------------------------------
    //
    // Once its frame is in the file, a large text value is dropped from memory and get() reads
    // it back from there (Box::get). The frame of such a value is always its key's latest
    // (textIndex): a later put replaces the value in memory until that put is written too.

    // The values of this write that are large and still the ones in memory.
    void leaveInFile(const std::vector<Op>& ops)
    {
        std::vector<Bytes> dropped;  // freed after the lock is let go
        {
            std::unique_lock<std::shared_mutex> lock(mapMutex);
            for (const Op& op : ops) {
                if (op.deletion || op.value.size < kInMemoryMaxBytes) continue;
                auto it = values.find(op.key);
                auto at = textIndex.find(op.key);
                if (it == values.end() || at == textIndex.end() || it->second.data != op.value.data) continue;
                dropped.push_back(std::move(it->second.data));
                it->second.frame = at->second;
                it->second.inFile = true;
            }
        }
    }

    // The large values read while opening.
    void leaveOpenedValuesInFile()
    {
        std::vector<Bytes> dropped;  // freed after the lock is let go
        std::unique_lock<std::shared_mutex> lock(mapMutex);
        for (auto& [key, value] : values) {
            if (!value.isText() || value.inFile || !value.data || value.size < kInMemoryMaxBytes) continue;
            auto at = textIndex.find(key);
            if (at == textIndex.end() || at->second.offset != value.frame.offset) continue;
            dropped.push_back(std::move(value.data));
            value.inFile = true;
        }
    }

    // After frames moved (a rewrite): the values left in the file follow their frames.
    // Called with fileMutex held exclusively.
    void moveFileFrames()
    {
        std::unique_lock<std::shared_mutex> lock(mapMutex);
        for (auto& [key, value] : values) {
            if (!value.inFile) continue;
            auto at = textIndex.find(key);
            if (at != textIndex.end()) value.frame = at->second;
        }
    }

    // Records that a frame for a key now lies at `loc` (or that the key was
    // deleted), counting the frame it replaces.
    template <class Index, class Key>
    void record(Index& index, const Key& key, bool deletion, Location loc)
    {
        if (deletion) {
            auto it = index.find(key);
            if (it != index.end()) {
                liveBytes -= it->second.length;
                index.erase(it);
                ++superseded;
            }
            return;
        }
        auto it = index.find(key);
        if (it == index.end()) {
            index.emplace(typename Index::key_type(key), loc);
        } else {
            liveBytes -= it->second.length;
            it->second = loc;
            ++superseded;
        }
        liveBytes += loc.length;
    }

    // Appends the entries in one go. A large value is written from where it lies rather
    // than copied into the frames' buffer first (it would otherwise be in memory twice
    // while it is written). On failure the file is cut back to where it was, so that it
    // never ends in half a frame.
    bool append(const std::vector<Op>& ops, std::string& error)
    {
        if (!writeFile.isOpen()) {
            error = "the box file is not open";
            return false;
        }
        std::string buffer;
        uint64_t total = 0;
        for (const Op& op : ops)
            if (op.deletion || op.value.size < kDirectValueBytes)
                total += format::textFrameSize(op.key, op.value.size, op.deletion);
        buffer.reserve(std::max<uint64_t>(4096, total));
        std::vector<Location> frames;
        frames.reserve(ops.size());
        uint64_t written = 0;  // bytes of this append already in the file
        auto write = [&](const char* data, size_t size) {
            if (!writeFile.writeAll(data, size, error)) return false;
            written += size;
            return true;
        };
        bool ok = true;
        for (const Op& op : ops) {
            const uint64_t start = written + buffer.size();
            if (op.deletion) {
                format::appendTextFrame(buffer, op.key, nullptr);
            } else if (op.value.size < kDirectValueBytes) {
                const std::string_view v = op.value.text();
                format::appendTextFrame(buffer, op.key, &v);
            } else {
                uint32_t crc = format::appendTextFrameHead(buffer, op.key, op.value.size);
                crc = format::crc32(op.value.data.get(), op.value.size, crc);
                ok = write(buffer.data(), buffer.size()) && write(op.value.data.get(), op.value.size);
                if (!ok) break;
                buffer.clear();
                format::appendU32(buffer, crc);
            }
            frames.push_back({writePos + start, static_cast<uint32_t>(written + buffer.size() - start)});
        }
        if (ok) ok = write(buffer.data(), buffer.size());
        if (!ok) {
            std::string ignored;
            tailDirty = !writeFile.truncate(writePos, ignored) || !writeFile.seek(writePos, ignored);
            return false;
        }
        writePos += written;
        for (size_t i = 0; i < ops.size(); ++i) record(textIndex, ops[i].key, ops[i].deletion, frames[i]);
        return true;
    }

    // Rewrite when many frames are superseded (more than 60, and above 15 per
    // 100 live entries), or when superseded bytes outweigh the live ones: a
    // few large values replaced again and again would otherwise grow the file
    // without many frames being counted.
    bool shouldCompact() const
    {
        const uint64_t live = textIndex.size() + intIndex.size();
        const bool byFrames = superseded > kCompactMinSuperseded && superseded >= nextCompactAt &&
                              superseded * kCompactRatioDen > live * kCompactRatioNum;
        const uint64_t dead = supersededBytes();
        const bool byBytes = dead > liveBytes && dead >= kCompactMinBytes && dead >= nextCompactBytesAt;
        return byFrames || byBytes;
    }

    bool reopenFiles(std::string& error)
    {
        readFile = detail::File::open(boxPath, detail::File::Mode::Read, error, kKeep);
        if (!readFile.isOpen()) return false;
        writeFile = detail::File::open(boxPath, detail::File::Mode::Write, error, kKeep);
        if (!writeFile.isOpen()) return false;
        int64_t size = writeFile.size(error);
        if (size < 0) return false;
        writePos = static_cast<uint64_t>(size);
        return writeFile.seek(writePos, error);
    }

    // --- rewriting --------------------------------------------------------------
    //
    // A rewrite copies the frames that are live when it starts (the snapshot),
    // byte for byte in their file order, into the ".boxc" file, a step of at
    // most kRewriteStep bytes at a time. Between steps the writer serves its
    // queue: puts go on being appended to the box file and are reported as
    // usual. Once the snapshot is copied (and synced), the frames appended
    // since the rewrite started are copied after it the same way, and when the
    // copy has caught up with the box file, the ".boxc" file is synced and put
    // in the box file's place. Until that rename the box file stays whole and
    // holds everything reported written; from it on the new file does. A
    // frame of the snapshot that a put superseded meanwhile is copied too and
    // stays superseded in the new file, where the later frame follows it.

    void startRewrite()
    {
        setCompactionError({});
        auto r = std::make_unique<Rewrite>();
        std::string error;
        r->out = detail::File::open(compactPath, detail::File::Mode::CreateTrunc, error);
        if (!r->out.isOpen()) {
            failRewrite(error);
            answerRewriteAsked({WriteStatus::NotSaved, "Could not compact box " + name + ": " + error});
            return;
        }
        r->snapshot.reserve(textIndex.size() + intIndex.size());
        for (const auto& [key, loc] : textIndex) r->snapshot.push_back(loc);
        for (const auto& [key, loc] : intIndex) r->snapshot.push_back(loc);
        std::sort(r->snapshot.begin(), r->snapshot.end(),
                  [](const Location& a, const Location& b) { return a.offset < b.offset; });
        // Frames that follow each other in the box file are copied as one span.
        for (const Location& loc : r->snapshot) {
            if (!r->spans.empty() && r->spans.back().from + r->spans.back().length == loc.offset)
                r->spans.back().length += loc.length;
            else
                r->spans.push_back({loc.offset, loc.length});
        }
        r->tailStart = writePos;
        r->supersededAtStart = superseded;
        r->buffer.reset(new char[kCopyBufferSize]);
        rewrite = std::move(r);
    }

    // Copies up to one step of bytes; finishes the rewrite when the copy has
    // caught up with the box file.
    void rewriteStep()
    {
        Rewrite& r = *rewrite;
        std::string error;
        uint64_t budget = kRewriteStep;
        while (budget > 0 && r.span < r.spans.size()) {
            Span& s = r.spans[r.span];
            const uint64_t n = std::min(budget, s.length - r.spanDone);
            if (!copyBytes(s.from + r.spanDone, n, error)) return failRewrite(error);
            r.spanDone += n;
            budget -= n;
            if (r.spanDone == s.length) {
                ++r.span;
                r.spanDone = 0;
            }
        }
        if (r.span < r.spans.size()) return;
        if (!r.snapshotSynced) {
            // The bulk of the copy reaches the disk now, so that the last step,
            // which holds the queue, syncs little.
            if (!r.out.sync(error)) return failRewrite(error);
            r.snapshotSynced = true;
            return;
        }
        // The frames appended since the rewrite started.
        const uint64_t tailEnd = writePos;
        const uint64_t tailFrom = r.tailStart + r.tailCopied;
        if (tailFrom < tailEnd) {
            const uint64_t n = std::min<uint64_t>(kRewriteStep, tailEnd - tailFrom);
            if (!copyBytes(tailFrom, n, error)) return failRewrite(error);
            r.tailCopied += n;
            if (r.tailStart + r.tailCopied < writePos) return;
        }
        finishRewrite();
    }

    bool copyBytes(uint64_t from, uint64_t n, std::string& error)
    {
        Rewrite& r = *rewrite;
        while (n > 0) {
            const size_t chunk = static_cast<size_t>(std::min<uint64_t>(n, kCopyBufferSize));
            const int64_t got = readFile.readAt(from, r.buffer.get(), chunk, error);
            if (got < 0) return false;
            if (static_cast<size_t>(got) != chunk) {
                error = "Unexpected EOF.";
                return false;
            }
            if (!r.out.writeAll(r.buffer.get(), chunk, error)) return false;
            r.written += chunk;
            from += chunk;
            n -= chunk;
        }
        return true;
    }

    void finishRewrite()
    {
        Rewrite& r = *rewrite;
        std::string error;
        if (!r.out.sync(error)) return failRewrite(error);
        r.out.close();
        std::unique_lock<std::shared_mutex> fileLock(fileMutex);
        // Windows cannot replace a file this process holds open.
        readFile.close();
        writeFile.close();
        if (!detail::replaceFile(compactPath, boxPath, error)) {
            std::string reopenError;
            if (!reopenFiles(reopenError)) error += "; reopening failed: " + reopenError;
            fileLock.unlock();
            return failRewrite(error);
        }
        std::string syncError;
        const bool renameDurable = detail::syncFolder(folder, syncError);
        const bool reopened = reopenFiles(error);
        // New offsets: a frame of the snapshot moved to where it was copied; a
        // frame appended since the rewrite started moved by the same amount as
        // the whole tail.
        std::vector<uint64_t> newOffsets(r.snapshot.size());
        uint64_t at = 0;
        for (size_t i = 0; i < r.snapshot.size(); ++i) {
            newOffsets[i] = at;
            at += r.snapshot[i].length;
        }
        const uint64_t snapshotBytes = at;
        auto move = [&](Location& loc) {
            if (loc.offset >= r.tailStart) {
                loc.offset = snapshotBytes + (loc.offset - r.tailStart);
                return;
            }
            auto it = std::lower_bound(r.snapshot.begin(), r.snapshot.end(), loc.offset,
                                       [](const Location& a, uint64_t o) { return a.offset < o; });
            loc.offset = newOffsets[static_cast<size_t>(it - r.snapshot.begin())];
        };
        for (auto& [key, loc] : textIndex) move(loc);
        for (auto& [key, loc] : intIndex) move(loc);
        moveFileFrames();
        fileLock.unlock();
        // What was superseded while the copy ran is in the new file too.
        superseded -= r.supersededAtStart;
        if (!reopened) {
            setCompactionError("Could not compact box " + name + ": " + error);
            publishFailure(writeError(name, "the box file could not be reopened after a rewrite: " + error));
        } else {
            writePos = snapshotBytes + r.tailCopied;
        }
        nextCompactAt = 0;
        nextCompactBytesAt = 0;
        {
            std::lock_guard<std::mutex> lock(statusMutex);
            ++stats.compactions;
            if (!renameDurable) stats.compactionError = "Rewrite of box " + name + " not synced: " + syncError;
        }
        rewrite.reset();
        publishStats();
        answerRewriteAsked(reopened
                               ? WriteResult{}
                               : WriteResult{WriteStatus::NotSaved, "Could not compact box " + name + ": " + error});
        releaseParkedFlushes();
    }

    // Tells the Box::compact callers the outcome of the rewrite that just
    // ended, and starts the one that those who asked later wait for.
    void answerRewriteAsked(const WriteResult& result)
    {
        std::vector<Job> asked;
        asked.swap(rewriteAsked);
        for (Job& job : asked)
            if (job.done) job.done(result);
        if (!rewriteAskedNext.empty() && !rewrite) {
            rewriteAsked.swap(rewriteAskedNext);
            startRewrite();
        }
    }

    // Drops the rewrite under way: the box file was never touched.
    void abortRewrite(const std::string& why)
    {
        if (!rewrite) return;
        rewrite->out.close();
        std::string ignored;
        detail::removeFile(compactPath, ignored);
        rewrite.reset();
        if (!why.empty()) setCompactionError("Could not compact box " + name + ": " + why);
        answerRewriteAsked({WriteStatus::NotSaved,
                            "Could not compact box " + name + ": " + (why.empty() ? std::string("dropped") : why)});
        releaseParkedFlushes();
    }

    // A failed rewrite loses nothing: the box file is as before and appends go
    // on. The next try waits until twice as much is superseded.
    void failRewrite(const std::string& error)
    {
        abortRewrite(error);
        setCompactionError("Could not compact box " + name + ": " + error);
        nextCompactAt = superseded * 2;
        nextCompactBytesAt = supersededBytes() * 2;
    }

    void releaseParkedFlushes()
    {
        if (rewrite) return;  // the next rewrite started at once: they wait for it too
        std::vector<Job> parked;
        parked.swap(parkedFlushes);
        for (Job& job : parked) finishFlush(job);
    }

    // Rewrites the box file at once, holding the queue (after a failed sync,
    // for a box file gone, or to make room for a write). Drops a rewrite under
    // way first. On failure the box file is as before, and open unless
    // reopening it failed too.
    bool compact(std::string& error)
    {
        abortRewrite({});
        std::vector<Location*> live;
        live.reserve(textIndex.size() + intIndex.size());
        for (auto& [key, loc] : textIndex) live.push_back(&loc);
        for (auto& [key, loc] : intIndex) live.push_back(&loc);
        std::sort(live.begin(), live.end(), [](const Location* a, const Location* b) { return a->offset < b->offset; });

        detail::File out = detail::File::open(compactPath, detail::File::Mode::CreateTrunc, error);
        if (!out.isOpen()) return false;
        std::unique_ptr<char[]> readBuf(new char[kCopyBufferSize]);
        std::unique_ptr<char[]> writeBuf(new char[kCopyBufferSize]);
        size_t writeFill = 0;
        uint64_t newSize = 0;
        std::vector<uint64_t> newOffsets;
        newOffsets.reserve(live.size());
        auto flushWrite = [&]() -> bool {
            if (writeFill == 0) return true;
            if (!out.writeAll(writeBuf.get(), writeFill, error)) return false;
            writeFill = 0;
            return true;
        };
        // Frames that follow each other in the box file are read together.
        auto copySpan = [&](uint64_t from, uint64_t left) -> bool {
            while (left > 0) {
                const size_t chunk = static_cast<size_t>(std::min<uint64_t>(left, kCopyBufferSize));
                const int64_t got = readFile.readAt(from, readBuf.get(), chunk, error);
                if (got < 0) return false;
                if (static_cast<size_t>(got) != chunk) {
                    error = "Unexpected EOF.";
                    return false;
                }
                if (writeFill + chunk > kCopyBufferSize && !flushWrite()) return false;
                std::memcpy(writeBuf.get() + writeFill, readBuf.get(), chunk);
                writeFill += chunk;
                from += chunk;
                left -= chunk;
            }
            return true;
        };
        uint64_t spanStart = 0, spanEnd = 0;
        bool copied = true;
        for (Location* frame : live) {
            if (frame->offset != spanEnd) {
                if (!(copied = copySpan(spanStart, spanEnd - spanStart))) break;
                spanStart = frame->offset;
            }
            spanEnd = frame->offset + frame->length;
            newOffsets.push_back(newSize);
            newSize += frame->length;
        }
        if (copied) copied = copySpan(spanStart, spanEnd - spanStart);
        // The rewrite reaches the disk before it replaces the box file, so that
        // a power loss leaves one or the other whole.
        if (!copied || !flushWrite() || !out.sync(error)) {
            out.close();
            std::string ignored;
            detail::removeFile(compactPath, ignored);
            return false;
        }
        out.close();

        std::unique_lock<std::shared_mutex> fileLock(fileMutex);
        // Windows cannot replace a file this process holds open.
        readFile.close();
        writeFile.close();
        if (!detail::replaceFile(compactPath, boxPath, error)) {
            std::string reopenError, ignored;
            detail::removeFile(compactPath, ignored);
            if (!reopenFiles(reopenError)) error += "; reopening failed: " + reopenError;
            return false;
        }
        // The new name must survive a power loss too (POSIX; Windows wrote the
        // rename through). Not fatal: the file is in place either way.
        std::string syncError;
        const bool renameDurable = detail::syncFolder(folder, syncError);
        if (!reopenFiles(error)) return false;
        for (size_t i = 0; i < live.size(); ++i) live[i]->offset = newOffsets[i];
        moveFileFrames();
        fileLock.unlock();
        superseded = 0;
        tailDirty = false;
        nextCompactAt = 0;
        nextCompactBytesAt = 0;
        std::lock_guard<std::mutex> lock(statusMutex);
        ++stats.compactions;
        if (!renameDurable) stats.compactionError = "Rewrite of box " + name + " not synced: " + syncError;
        return true;
    }

    void startWriter()
    {
        publishStats();
        writer = std::thread([this] { run(); });
    }

    // Stops the writer after it has drained the queue and releases the files.
    void shutdown()
    {
        {
            std::lock_guard<std::mutex> lock(queueMutex);
            stopping = true;
        }
        queueCv.notify_all();
        if (writer.joinable()) writer.join();
        std::unique_lock<std::shared_mutex> fileLock(fileMutex);
        readFile.close();
        fileLock.unlock();
        writeFile.close();
        if (lockFile.isOpen()) {
            lockFile.unlock();
            lockFile.close();
        }
    }
};

// ---------------------------------------------------------------------------

namespace detail {

struct Registry {
    mutable std::mutex mutex;
    std::string folder;
    std::unordered_map<std::string, std::shared_ptr<Box>> open;

    static std::shared_ptr<Box> makeBox(std::unique_ptr<Box::Impl> impl)
    {
        return std::shared_ptr<Box>(new Box(std::move(impl)));
    }

    void forget(const std::string& name, const Box* box)
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = open.find(name);
        if (it != open.end() && it->second.get() == box) open.erase(it);
    }

    OpenResult openBox(const std::shared_ptr<Registry>& self, std::string name, std::string folderText);
    static bool loadBox(Box::Impl& impl, format::WalkSummary& summary, std::string& error);
    static bool keepTail(Box::Impl& impl, uint64_t from, std::string& error);
};

// Copies the bytes of the box file from `from` to its end into the tail
// file, replacing an earlier one, before recovery cuts them off: the store
// cannot read them, but a person looking into a damaged box may.
bool Registry::keepTail(Box::Impl& impl, uint64_t from, std::string& error)
{
    const int64_t size = impl.readFile.size(error);
    if (size < 0) return false;
    File out = File::open(impl.tailPath, File::Mode::CreateTrunc, error);
    if (!out.isOpen()) return false;
    std::unique_ptr<char[]> buffer(new char[kCopyBufferSize]);
    for (uint64_t at = from; at < static_cast<uint64_t>(size);) {
        const size_t chunk = static_cast<size_t>(std::min<uint64_t>(kCopyBufferSize, size - at));
        const int64_t got = impl.readFile.readAt(at, buffer.get(), chunk, error);
        if (got < 0) return false;
        if (got == 0) break;
        if (!out.writeAll(buffer.get(), static_cast<size_t>(got), error)) return false;
        at += static_cast<uint64_t>(got);
    }
    return out.sync(error);
}

// Reads the box file and rebuilds the in-memory state from its frames.
//
// The file is read in pieces of up to 1 MiB, each a fresh allocation, and the
// values of the frames in a piece point into it: no value is copied, and
// opening costs little more than reading and checksumming the file. A piece
// is freed once no value in it is current any more. A frame of 64 KiB or more
// is read into an allocation of its own, so that large values, which are the
// ones worth freeing when replaced, never keep other bytes alive. False, with
// `error` set, when the file cannot be read.
bool Registry::loadBox(Box::Impl& impl, format::WalkSummary& summary, std::string& error)
{
    constexpr size_t kPieceSize = 1 << 20;
    constexpr size_t kOwnBufferFrom = 64 << 10;
    const int64_t signedSize = impl.readFile.size(error);
    if (signedSize < 0) return false;
    const auto fileSize = static_cast<uint64_t>(signedSize);

    std::shared_ptr<char[]> piece;
    uint64_t pieceStart = 0;  // file offset of piece[0]
    size_t pieceLength = 0;
    uint64_t offset = 0;
    bool readFailed = false;

    // Makes the `need` bytes from `offset` available in the piece, starting a
    // new piece when they are not; false when the file ends (or fails) first.
    auto ensure = [&](size_t need) -> bool {
        if (offset + need <= pieceStart + pieceLength) return true;
        const size_t keep =
            offset < pieceStart + pieceLength ? static_cast<size_t>(pieceStart + pieceLength - offset) : 0;
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kPieceSize - keep, fileSize - (offset + keep)));
        std::shared_ptr<char[]> next = allocBytes(keep + want);
        if (keep) std::memcpy(next.get(), piece.get() + (offset - pieceStart), keep);
        piece = std::move(next);
        pieceStart = offset;
        pieceLength = keep;
        const int64_t got = impl.readFile.readAt(offset + keep, piece.get() + keep, want, error);
        if (got < 0) {
            readFailed = true;
            return false;
        }
        pieceLength += static_cast<size_t>(got);
        return offset + need <= pieceStart + pieceLength;
    };

    auto apply = [&](const format::FrameView& f, const std::shared_ptr<char[]>& frameStorage) {
        const Location loc{f.offset, f.length};
        if (f.keyType == format::kKeyTypeInt) {
            impl.record(impl.intIndex, f.intKey, f.deletion, loc);
            return;
        }
        // The value map doubles as the frame index while opening.
        if (f.deletion) {
            auto it = impl.values.find(f.textKey);
            if (it != impl.values.end()) {
                impl.values.erase(it);
                ++impl.superseded;
            }
            return;
        }
        auto [it, inserted] = impl.values.try_emplace(std::string(f.textKey));
        if (!inserted) ++impl.superseded;
        Value& value = it->second;
        value.type = f.valueType;
        value.frame = loc;
        value.size = 0;
        value.data.reset();
        if (value.isText()) {
            value.size = f.value.size();
            value.data = Bytes(frameStorage, f.value.data());
        }
    };

    // Most boxes hold many small values; start with room for a value per KiB.
    impl.values.reserve(static_cast<size_t>(std::min<uint64_t>(fileSize / 1024, 1 << 20)));
    summary = {};
    format::FrameView frame;
    for (;;) {
        if (offset == fileSize) {
            summary.stop = format::FrameStatus::End;
            break;
        }
        if (!ensure(4)) {
            summary.stop = format::FrameStatus::Truncated;
            break;
        }
        const uint32_t length = format::loadU32(piece.get() + (offset - pieceStart));
        if (length < format::kMinFrameLength) {
            summary.stop = format::FrameStatus::BadLength;
            break;
        }
        if (fileSize - offset < length) {
            summary.stop = format::FrameStatus::Truncated;
            break;
        }
        std::shared_ptr<char[]> own;
        const std::shared_ptr<char[]>* storage = &piece;
        std::string_view bytes;
        if (length < kOwnBufferFrom) {
            if (!ensure(length)) {
                summary.stop = format::FrameStatus::Truncated;
                break;
            }
            bytes = std::string_view(piece.get() + (offset - pieceStart), length);
        } else {
            own = allocBytes(length);
            storage = &own;
            const int64_t got = impl.readFile.readAt(offset, own.get(), length, error);
            if (got < 0) {
                readFailed = true;
                break;
            }
            if (static_cast<uint64_t>(got) != length) {
                summary.stop = format::FrameStatus::Truncated;
                break;
            }
            bytes = std::string_view(own.get(), length);
        }
        const format::FrameStatus status = format::readFrame(bytes, 0, frame);
        if (status != format::FrameStatus::Ok) {
            summary.stop = status;
            break;
        }
        frame.offset = offset;
        apply(frame, *storage);
        ++summary.frames;
        offset += length;
    }
    if (readFailed) return false;
    summary.clean = summary.stop == format::FrameStatus::End;
    summary.goodEnd = offset;
    impl.indexSeed.reserve(impl.values.size());
    for (const auto& [key, value] : impl.values) {
        impl.indexSeed.emplace_back(key, value.frame);
        impl.liveBytes += value.frame.length;
    }
    return true;
}

OpenResult Registry::openBox(const std::shared_ptr<Registry>& self, std::string rawName, std::string folderText)
{
    OpenResult result;
    std::string name = asciiLower(std::move(rawName));
    if (std::string bad = checkName(name); !bad.empty()) {
        result.error = bad;
        return result;
    }

    std::lock_guard<std::mutex> lock(mutex);
    if (auto it = open.find(name); it != open.end()) {
        result.box = it->second;
        return result;
    }
    if (folderText.empty()) folderText = folder;
    if (folderText.empty()) {
        result.error = "No folder set for box " + name + ".";
        return result;
    }

    fs::path dir = pathFromUtf8(folderText);
    if (!dir.has_filename() && dir.has_parent_path() && dir != dir.root_path())
        dir = dir.parent_path();  // drop a trailing separator
    std::string error;
    if (!createFolders(dir, error)) {
        result.error = "Could not create folder for box " + name + ": " + error;
        return result;
    }

    auto impl = std::make_unique<Box::Impl>();
    impl->name = name;
    impl->folder = dir;
    const fs::path stem = dir / pathFromUtf8(name);
    impl->boxPath = fs::path(stem) += ".box";
    impl->compactPath = fs::path(stem) += ".boxc";
    impl->lockPath = fs::path(stem) += ".lock";
    impl->tailPath = fs::path(stem) += ".box.tail";
    impl->pathText = utf8Path(impl->boxPath);
    impl->registry = self;

    // Take the lock before touching the box's files, so that a box open in
    // another process (perhaps in the middle of a rewrite) is left alone.
    impl->lockFile = File::open(impl->lockPath, File::Mode::CreateWrite, error, kKeep);
    if (!impl->lockFile.isOpen()) {
        result.error = "Could not open lock file of box " + name + ": " + error;
        return result;
    }
    if (!impl->lockFile.tryLockExclusive(error)) {
        impl->lockFile.close();
        result.error =
            "Box " + name + " is already open in another process (" + utf8Path(impl->lockPath) + ": " + error + ").";
        return result;
    }

    // Settle what an interrupted rewrite may have left.
    const bool hasBox = pathExists(impl->boxPath);
    const bool hasCompact = pathExists(impl->compactPath);
    if (hasBox && hasCompact) {
        std::string ignored;  // a leftover that stays is emptied by the next rewrite
        removeFile(impl->compactPath, ignored);
    } else if (!hasBox && hasCompact) {
        if (!replaceFile(impl->compactPath, impl->boxPath, error)) {
            result.error = "Could not restore box " + name + ": " + error;
            return result;
        }
        impl->folderSynced = false;
        std::fputs("Restoring compacted file.\n", stderr);
    } else if (!hasBox) {
        File created = File::open(impl->boxPath, File::Mode::CreateWrite, error);
        if (!created.isOpen()) {
            result.error = "Could not create box " + name + ": " + error;
            return result;
        }
        impl->folderSynced = false;
    }

    impl->readFile = File::open(impl->boxPath, File::Mode::Read, error, kKeep);
    if (impl->readFile.isOpen()) impl->writeFile = File::open(impl->boxPath, File::Mode::Write, error, kKeep);
    if (!impl->writeFile.isOpen()) {
        result.error = "Could not open box " + name + ": " + error;
        return result;
    }

    format::WalkSummary summary;
    if (!loadBox(*impl, summary, error)) {
        result.error = "Could not read box " + name + ": " + error;
        return result;
    }
    if (!summary.clean) {
        std::fputs("Recovering corrupted box.\n", stderr);
        if (!keepTail(*impl, summary.goodEnd, error))
            std::fputs(("Could not keep the bytes cut off: " + error + "\n").c_str(), stderr);
        if (!impl->writeFile.truncate(summary.goodEnd, error)) {
            result.error = "Could not repair box " + name + ": " + error;
            return result;
        }
    }
    impl->writePos = summary.goodEnd;
    if (!impl->writeFile.seek(impl->writePos, error)) {
        result.error = "Could not open box " + name + ": " + error;
        return result;
    }

    impl->startWriter();
    result.box = makeBox(std::move(impl));
    open.emplace(name, result.box);
    return result;
}

}  // namespace detail

// ---------------------------------------------------------------------------

Box::Box(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Box::~Box()
{
    close();
}

const std::string& Box::name() const
{
    return impl_->name;
}
const std::string& Box::path() const
{
    return impl_->pathText;
}

std::optional<std::string> Box::get(std::string_view key) const
{
    Value value;
    {
        std::shared_lock<std::shared_mutex> lock(impl_->mapMutex);
        auto it = impl_->values.find(key);
        if (it == impl_->values.end() || !it->second.isText()) return std::nullopt;
        value = it->second;
    }
    if (!value.inFile) return std::string(value.text());
    // A large value read back from its frame, which the writer neither moves nor closes the
    // file under while the file lock is held. A frame that no longer reads back whole (the
    // file damaged or gone under the box) gives nothing rather than other bytes.
    std::shared_lock<std::shared_mutex> fileLock(impl_->fileMutex);
    {
        std::shared_lock<std::shared_mutex> lock(impl_->mapMutex);
        auto it = impl_->values.find(key);
        if (it == impl_->values.end() || !it->second.isText()) return std::nullopt;
        value = it->second;
    }
    if (!value.inFile) return std::string(value.text());
    std::string frame(value.frame.length, '\0');
    std::string error;
    const int64_t got = impl_->readFile.readAt(value.frame.offset, frame.data(), frame.size(), error);
    fileLock.unlock();
    format::FrameView view;
    if (got != int64_t(frame.size()) || format::readFrame(frame, 0, view) != format::FrameStatus::Ok ||
        view.keyType != format::kKeyTypeText || view.textKey != key || view.deletion ||
        view.valueType != format::kString || view.value.size() != value.size)
        return std::nullopt;
    const size_t from = size_t(view.value.data() - frame.data());
    frame.erase(0, from);
    frame.resize(value.size);
    return frame;
}

namespace {
WriteResult checkEntry(std::string_view key, size_t valueBytes)
{
    if (key.size() > format::kMaxTextKeyBytes)
        return refused(WriteStatus::KeyTooLong, "Key of " + std::to_string(key.size()) + " bytes; at most 255 fit.");
    if (!format::textFrameFits(key, valueBytes))
        return refused(WriteStatus::ValueTooLarge,
                       "Value of " + std::to_string(valueBytes) + " bytes does not fit one frame.");
    return {};
}
WriteResult closedBox(const std::string& name)
{
    return refused(WriteStatus::Closed, "Box " + name + " is closed.");
}
}  // namespace

WriteResult Box::put(std::string_view key, std::string_view value, Durability durability, WriteCallback done)
{
    if (WriteResult bad = checkEntry(key, value.size()); !bad) return bad;
    return putShared(key, copyBytes(value), value.size(), durability, std::move(done));
}

WriteResult Box::putShared(std::string_view key, std::shared_ptr<const char[]> bytes, size_t size,
                           Durability durability, WriteCallback done)
{
    if (WriteResult bad = checkEntry(key, size); !bad) return bad;
    Value text;
    text.data = bytes && size ? std::move(bytes) : copyBytes({});
    text.size = size;
    Job job;
    job.ops.push_back(Op{std::string(key), false, text});
    job.sync = durability == Durability::Synced;
    job.done = std::move(done);
    // A value replaced here may be the last owner of a large buffer: it is freed after the
    // lock is let go, so that readers and other puts never wait for that.
    Value replaced;
    {
        std::unique_lock<std::shared_mutex> lock(impl_->mapMutex);
        if (impl_->closed) return closedBox(impl_->name);
        auto it = impl_->values.find(key);
        if (it == impl_->values.end()) {
            impl_->values.emplace(std::string(key), text);
        } else {
            replaced = std::move(it->second);
            it->second = text;
        }
        impl_->enqueue(std::move(job));
    }
    return {};
}

WriteResult Box::putAll(const std::vector<std::pair<std::string, std::string>>& entries, Durability durability,
                        WriteCallback done)
{
    for (const auto& [key, value] : entries)
        if (WriteResult bad = checkEntry(key, value.size()); !bad) return bad;
    Job job;
    job.ops.reserve(entries.size());
    for (const auto& [key, value] : entries) job.ops.push_back(Op{key, false, textValue(value)});
    job.sync = durability == Durability::Synced;
    job.done = std::move(done);
    std::vector<Value> replaced;  // freed after the lock, as in put()
    replaced.reserve(job.ops.size());
    {
        std::unique_lock<std::shared_mutex> lock(impl_->mapMutex);
        if (impl_->closed) return closedBox(impl_->name);
        for (const Op& op : job.ops) {
            Value& slot = impl_->values[op.key];
            replaced.push_back(std::move(slot));
            slot = op.value;
        }
        // Even with nothing to write, `done` hears back in queue order.
        if (!job.ops.empty() || job.done) impl_->enqueue(std::move(job));
    }
    return {};
}

WriteResult Box::remove(std::string_view key, Durability durability, WriteCallback done)
{
    if (WriteResult bad = checkEntry(key, 0); !bad) return bad;
    Job job;
    job.sync = durability == Durability::Synced;
    job.done = std::move(done);
    Value removed;  // freed after the lock, as in put()
    {
        std::unique_lock<std::shared_mutex> lock(impl_->mapMutex);
        if (impl_->closed) return closedBox(impl_->name);
        auto it = impl_->values.find(key);
        if (it != impl_->values.end()) {
            removed = std::move(it->second);
            impl_->values.erase(it);
            job.ops.push_back(Op{std::string(key), true, Value{}});
        }
        if (!job.ops.empty() || job.done) impl_->enqueue(std::move(job));
    }
    return {};
}

WriteResult Box::compact(WriteCallback done)
{
    Job job;
    job.rewrite = true;
    job.done = std::move(done);
    std::shared_lock<std::shared_mutex> lock(impl_->mapMutex);
    if (impl_->closed) return closedBox(impl_->name);
    impl_->enqueue(std::move(job));
    return {};
}

std::vector<std::string> Box::keys() const
{
    std::shared_lock<std::shared_mutex> lock(impl_->mapMutex);
    std::vector<std::string> out;
    out.reserve(impl_->values.size());
    for (const auto& [key, value] : impl_->values) out.push_back(key);
    return out;
}

WriteResult Box::flush(Durability durability)
{
    auto promise = std::make_shared<std::promise<WriteResult>>();
    std::future<WriteResult> result = promise->get_future();
    {
        // Under the map lock, so that close() cannot stop the writer between
        // the check and the queueing.
        std::shared_lock<std::shared_mutex> lock(impl_->mapMutex);
        if (impl_->closed) return impl_->status();
        Job job;
        job.sync = durability == Durability::Synced;
        job.flush = true;
        job.done = [promise](const WriteResult& r) { promise->set_value(r); };
        impl_->enqueue(std::move(job));
    }
    return result.get();
}

std::string Box::lastWriteError() const
{
    std::lock_guard<std::mutex> lock(impl_->statusMutex);
    return impl_->lastError;
}

BoxStats Box::stats() const
{
    std::lock_guard<std::mutex> lock(impl_->statusMutex);
    return impl_->stats;
}

bool Box::isClosed() const
{
    std::shared_lock<std::shared_mutex> lock(impl_->mapMutex);
    return impl_->closed;
}

WriteResult Box::close()
{
    {
        std::unique_lock<std::shared_mutex> lock(impl_->mapMutex);
        if (impl_->closed) return impl_->status();
        impl_->closed = true;
    }
    impl_->shutdown();
    {
        std::unique_lock<std::shared_mutex> lock(impl_->mapMutex);
        TextMap<Value>().swap(impl_->values);
    }
    if (auto registry = impl_->registry.lock()) registry->forget(impl_->name, this);
    return impl_->status();
}

// ---------------------------------------------------------------------------

BoxStore::BoxStore() : registry_(std::make_shared<detail::Registry>()) {}

BoxStore::~BoxStore()
{
    closeAll();
}

BoxStore& BoxStore::instance()
{
    // Destroyed at normal process exit, which closes the boxes still open so
    // that their queued writes reach the disk.
    static BoxStore store;
    return store;
}

void BoxStore::setFolder(std::string folder)
{
    std::lock_guard<std::mutex> lock(registry_->mutex);
    registry_->folder = std::move(folder);
}

std::string BoxStore::folder() const
{
    std::lock_guard<std::mutex> lock(registry_->mutex);
    return registry_->folder;
}

OpenResult BoxStore::open(std::string name)
{
    return open(std::move(name), std::string());
}

OpenResult BoxStore::open(std::string name, std::string folder)
{
    return registry_->openBox(registry_, std::move(name), std::move(folder));
}

WriteResult BoxStore::closeAll()
{
    std::unordered_map<std::string, std::shared_ptr<Box>> boxes;
    {
        std::lock_guard<std::mutex> lock(registry_->mutex);
        boxes.swap(registry_->open);
    }
    WriteResult all;
    for (auto& [name, box] : boxes) {
        const WriteResult closed = box->close();
        if (closed) continue;
        all.status = WriteStatus::NotSaved;
        all.error += (all.error.empty() ? "" : "\n") + closed.error;
    }
    return all;
}

}  // namespace boxstore
