// Key-value boxes kept in append-only files.
//
// A box is a named key-value map held in memory and mirrored in
// "<folder>/<name>.box" (see format.h for the frame layout). Every put is
// visible to get() at once; the file append runs on the box's own writer
// thread, which serialises all file work of that box (appends and rewrites)
// in the order it was asked for. While a box is open, "<name>.lock" is locked
// exclusively so that no second process opens it.
//
// Nothing here throws: failures come back as values (OpenResult::error,
// false from put, Box::lastWriteError).
#pragma once

#include <cstdint>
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

// Figures of a box's file as of the last finished file operation; call
// flush() first for figures that include every queued put.
struct BoxStats {
  uint64_t liveEntries = 0;       // entries whose latest frame is in the file
  uint64_t supersededFrames = 0;  // frames replaced or deleted since the last rewrite
  uint64_t fileSize = 0;          // append position
  uint64_t compactions = 0;       // rewrites done since the box was opened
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
  // value is of another kind, or when the box is closed. Thread-safe.
  std::optional<std::string> get(std::string_view key) const;

  // Stores a text value. Visible to get() at once; the file append happens
  // on the writer thread. False when refused: key longer than 255 UTF-8
  // bytes, value too large for one frame, or box closed.
  bool put(std::string_view key, std::string_view value);

  // Stores many entries with one file write. Refuses all of them (false) when
  // any one would be refused by put().
  bool putAll(const std::vector<std::pair<std::string, std::string>>& entries);

  // Removes `key`, appending a deletion frame when it was present. False when
  // refused (key too long, box closed).
  bool remove(std::string_view key);

  // Text keys present, in no particular order.
  std::vector<std::string> keys() const;

  // Waits until every put queued so far has been written (or has failed).
  void flush();

  // Last failure of the writer thread, "" if none.
  std::string lastWriteError() const;

  BoxStats stats() const;

  // Writes what is queued, releases the files and the lock, and removes the
  // box from its store. Reads and writes fail afterwards; opening the box
  // again reads the file anew.
  void close();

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
  // when missing. Names must be plain file names (no separators, not "." or
  // "..").
  OpenResult open(std::string name);
  OpenResult open(std::string name, std::string folder);

  // Closes every open box; queued writes reach the disk first.
  void closeAll();

 private:
  std::shared_ptr<detail::Registry> registry_;
};

}  // namespace boxstore
