// Key-value boxes kept in append-only files.
//
// A box is a named key-value map held in memory and mirrored in
// "<folder>/<name>.box" (see format.h for the frame layout). Every put is
// visible to get() at once; the file append runs on the box's own writer
// thread, which serialises all file work of that box in the order it was
// asked for and reports each put's own outcome to a callback. Each put's
// write stands alone: one that fails is reported and dropped, and holds no
// later one back. Rewrites that drop superseded frames run on the same
// thread in steps, between which queued puts are written. While a box is
// open, "<name>.lock" is locked exclusively so that no second process opens
// it.
//
// Nothing here throws: failures come back as values (OpenResult::error,
// WriteResult). Folder, box names and paths are UTF-8 on every system.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace boxstore {

class Box;

namespace detail {
struct Registry;
}

struct OpenResult {
    std::shared_ptr<Box> box;
    std::string error;
    explicit operator bool() const { return box != nullptr; }
};

// How far a write must get before it counts as done.
enum class Durability {
    // Handed to the operating system: survives the program being killed, not
    // necessarily a power loss.
    Buffered,
    // Also forced to the disk (fdatasync / FlushFileBuffers): survives a power
    // loss once the write is done. Costs a disk round trip; meant for the few
    // values whose loss hurts.
    Synced,
};

enum class WriteStatus {
    // From put(): stored in memory, the file write is queued. From a write's
    // callback, flush() or close(): the file holds it.
    Ok,
    KeyTooLong,     // refused, nothing stored: the key has more than 255 UTF-8 bytes
    ValueTooLarge,  // refused, nothing stored: the entry does not fit one frame
    Closed,         // refused, nothing stored: the box is closed
    // Stored in memory, but not in the file: the file write (or the sync asked
    // for) failed (disk full, file gone, I/O error; `error` says which). The
    // write is dropped; the file keeps the key's earlier value until a later
    // put of the key succeeds. flush() and close() answer NotSaved while some
    // key's latest value is missing from the file.
    NotSaved,
};

struct WriteResult {
    WriteStatus status = WriteStatus::Ok;
    std::string error;  // "" when Ok

    bool ok() const { return status == WriteStatus::Ok; }
    explicit operator bool() const { return ok(); }
    // Whether get() now returns the value (Ok or NotSaved).
    bool stored() const { return status == WriteStatus::Ok || status == WriteStatus::NotSaved; }
};

const char* writeStatusName(WriteStatus status);

// Told how one write ended: Ok once its frames are in the file (and, for
// Durability::Synced, forced to the disk), NotSaved with the reason when
// not. Called exactly once, on the box's writer thread, for every write
// that put(), putAll() or remove() did not refuse; it must return quickly
// and must not wait for the box (no flush or close from inside).
using WriteCallback = std::function<void(const WriteResult&)>;

// Figures of a box's file as of the last finished file operation; call
// flush() first for figures that include every queued put.
struct BoxStats {
    uint64_t liveEntries = 0;       // entries whose latest frame is in the file
    uint64_t supersededFrames = 0;  // frames replaced or deleted since the last rewrite
    uint64_t supersededBytes = 0;   // bytes of the file that no current value needs
    uint64_t fileSize = 0;          // append position
    uint64_t compactions = 0;       // rewrites done since the box was opened
    // Why the last rewrite failed, "" when it did not. A failed rewrite loses
    // nothing: the box file stays as it was and appends go on; the rewrite is
    // tried again once twice as many frames (or bytes) are superseded.
    std::string compactionError;
};

class Box {
public:
    ~Box();
    Box(const Box&) = delete;
    Box& operator=(const Box&) = delete;

    const std::string& name() const;
    // Full path of the box file.
    const std::string& path() const;

    // The text value stored under `key`; nothing when absent, when the stored
    // value is of another kind, or when the box is closed. Thread-safe. A text
    // value of 1 MiB or more is not kept in memory once its frame is written:
    // it is read back from the file (a frame that no longer reads back whole,
    // its checksum and key included, gives nothing).
    std::optional<std::string> get(std::string_view key) const;

    // Stores a text value. Visible to get() at once; the file append happens
    // on the writer thread (with Durability::Synced the writer also syncs the
    // file after it), which then calls `done` with this write's own outcome.
    // The result here tells a refusal (nothing stored, `done` not called) from
    // a value stored and queued (Ok).
    WriteResult put(std::string_view key, std::string_view value, Durability durability = Durability::Buffered,
                    WriteCallback done = {});

    // put() without a copy: the box keeps `size` bytes at `bytes` as the value, sharing them
    // with the caller, who must not change them afterwards. For large values made elsewhere
    // (a reply body), so that the box's copy is the only one.
    WriteResult putShared(std::string_view key, std::shared_ptr<const char[]> bytes, size_t size,
                          Durability durability = Durability::Buffered, WriteCallback done = {});

    // Stores many entries with one file write. Refuses all of them when any
    // one would be refused by put().
    WriteResult putAll(const std::vector<std::pair<std::string, std::string>>& entries,
                       Durability durability = Durability::Buffered, WriteCallback done = {});

    // Removes `key`, appending a deletion frame when it was present. Refused
    // when the key is too long or the box is closed.
    WriteResult remove(std::string_view key, Durability durability = Durability::Buffered, WriteCallback done = {});

    // Asks for a rewrite of the box file without its superseded frames (a
    // value replaced must not stay readable in the file, say). The rewrite
    // runs in the background like the ones the store starts itself; `done`
    // hears Ok once a rewrite that started after every write queued before
    // this call has replaced the box file, NotSaved when it failed.
    WriteResult compact(WriteCallback done = {});

    // Text keys present, in no particular order.
    std::vector<std::string> keys() const;

    // Waits until every put queued so far has been written and a rewrite
    // under way has ended, checks that the box file is still the one written
    // to (it is put back from the open handle when it was removed or
    // replaced), and with Durability::Synced forces the file to the disk. Ok
    // when the file holds the latest value of every key; NotSaved, with the
    // reason, when some write failed and no later put of its key succeeded.
    // After close(): the outcome of the close. Meant for exit and tests: it
    // blocks the calling thread.
    WriteResult flush(Durability durability = Durability::Buffered);

    // The failure that keeps the file behind memory, "" when there is none.
    std::string lastWriteError() const;

    BoxStats stats() const;

    // Writes what is queued (a rewrite under way is dropped), releases the
    // files and the lock, and removes the box from its store. Reads and writes
    // are refused afterwards; opening the box again reads the file anew.
    // NotSaved when some key's latest value is not in the file.
    WriteResult close();

    bool isClosed() const;

private:
    friend struct detail::Registry;
    struct Impl;
    explicit Box(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Registry of open boxes. One process-wide instance serves the program;
// separate instances are independent (a box open in one cannot be opened in
// another: its lock is held).
class BoxStore {
public:
    BoxStore();
    ~BoxStore();  // closes every box still open
    BoxStore(const BoxStore&) = delete;
    BoxStore& operator=(const BoxStore&) = delete;

    static BoxStore& instance();

    // Folder used by open(name). A trailing separator is ignored.
    void setFolder(std::string folder);
    std::string folder() const;

    // Opens the box `name` (lower-cased) in the default folder, or hands back
    // the box of that name when it is already open. The folder is created
    // when missing. Names must be plain file names on every system: no
    // separators, none of the characters Windows refuses (<>:"|?* and control
    // characters), no trailing dot or space, not "." or "..", and not a
    // Windows device name (con, nul, com1, ...).
    //
    // A damaged box (a frame that fails its checks) is cut at the first bad
    // frame; the bytes cut off are kept beside it in "<name>.box.tail", which
    // the next recovery of that box replaces.
    OpenResult open(std::string name);
    OpenResult open(std::string name, std::string folder);

    // Closes every open box; queued writes reach the disk first. NotSaved,
    // with one line per box, when some box's file could not be brought up to
    // date.
    WriteResult closeAll();

private:
    std::shared_ptr<detail::Registry> registry_;
};

}  // namespace boxstore
