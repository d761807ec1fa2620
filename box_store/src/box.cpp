#include "box_store/box_store.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "box_store/format.h"
#include "file.h"

namespace fs = std::filesystem;

namespace boxstore {

namespace {

constexpr size_t kCopyBufferSize = 64000;
constexpr uint64_t kCompactMinSuperseded = 60;
// Rewrite when superseded / live > 15 / 100.
constexpr uint64_t kCompactRatioNum = 15;
constexpr uint64_t kCompactRatioDen = 100;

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

std::shared_ptr<char[]> allocBytes(size_t n) {
#if defined(__cpp_lib_smart_ptr_for_overwrite)
  return std::make_shared_for_overwrite<char[]>(n ? n : 1);  // one allocation
#else
  return std::shared_ptr<char[]>(new char[n ? n : 1]);
#endif
}

Bytes copyBytes(std::string_view s) {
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
  Bytes data;        // text values only
  size_t size = 0;
  Location frame;    // filled in while opening only

  bool isText() const { return type == format::kString; }
  std::string_view text() const { return {data.get(), size}; }
};

Value textValue(std::string_view text) {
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

std::string asciiLower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string checkName(const std::string& name) {
  if (name.empty()) return "Box name is empty.";
  if (name == "." || name == "..") return "Box name \"" + name + "\" is not a file name.";
  // The name becomes part of file names in the folder: no separators, and no
  // colon (a drive or stream name on Windows).
  for (char c : name)
    if (c == '/' || c == '\\' || c == '\0' || c == ':')
      return "Box name \"" + name + "\" must not contain path separators.";
  return {};
}

}  // namespace

// ---------------------------------------------------------------------------

struct Box::Impl {
  std::string name;
  std::string pathText;
  fs::path boxPath, compactPath, lockPath;
  std::weak_ptr<detail::Registry> registry;

  // What get() serves. Guarded by mapMutex; puts update it at once.
  mutable std::shared_mutex mapMutex;
  TextMap<Value> values;
  bool closed = false;  // guarded by mapMutex

  // Writer queue.
  mutable std::mutex queueMutex;
  std::condition_variable queueCv;
  std::condition_variable doneCv;
  std::deque<std::vector<Op>> queue;
  uint64_t enqueued = 0;
  uint64_t done = 0;
  bool stopping = false;
  std::thread writer;

  // File state, owned by the writer thread once it runs.
  detail::File readFile, writeFile, lockFile;
  uint64_t writePos = 0;
  TextMap<Location> textIndex;
  std::unordered_map<uint32_t, Location> intIndex;
  uint64_t superseded = 0;
  // Text keys found on opening; the writer thread turns them into textIndex
  // before its first write, so that opening builds only one map.
  std::vector<std::pair<std::string, Location>> indexSeed;

  // Published by the writer thread.
  mutable std::mutex statusMutex;
  std::string lastError;
  BoxStats stats;

  ~Impl() { shutdown(); }

  void enqueueLocked(std::vector<Op> ops) {
    {
      std::lock_guard<std::mutex> lock(queueMutex);
      queue.push_back(std::move(ops));
      ++enqueued;
    }
    queueCv.notify_one();
  }

  void setError(std::string text) {
    std::lock_guard<std::mutex> lock(statusMutex);
    lastError = std::move(text);
  }

  void publishStats() {
    std::lock_guard<std::mutex> lock(statusMutex);
    stats.liveEntries = textIndex.size() + indexSeed.size() + intIndex.size();
    stats.supersededFrames = superseded;
    stats.fileSize = writePos;
  }

  void run() {
    textIndex.reserve(indexSeed.size());
    for (auto& [key, loc] : indexSeed) textIndex.emplace(std::move(key), loc);
    std::vector<std::pair<std::string, Location>>().swap(indexSeed);
    for (;;) {
      std::vector<Op> ops;
      {
        std::unique_lock<std::mutex> lock(queueMutex);
        queueCv.wait(lock, [&] { return !queue.empty() || stopping; });
        if (queue.empty()) break;
        ops = std::move(queue.front());
        queue.pop_front();
      }
      append(ops);
      {
        std::lock_guard<std::mutex> lock(queueMutex);
        ++done;
      }
      doneCv.notify_all();
    }
  }

  // Records that a frame for a key now lies at `loc` (or that the key was
  // deleted), counting the frame it replaces.
  template <class Index, class Key>
  void record(Index& index, const Key& key, bool deletion, Location loc) {
    if (deletion) {
      auto it = index.find(key);
      if (it != index.end()) {
        index.erase(it);
        ++superseded;
      }
      return;
    }
    auto it = index.find(key);
    if (it == index.end()) {
      index.emplace(typename Index::key_type(key), loc);
    } else {
      it->second = loc;
      ++superseded;
    }
  }

  void append(const std::vector<Op>& ops) {
    std::string buffer;
    uint64_t total = 0;
    for (const Op& op : ops) total += format::textFrameSize(op.key, op.value.size, op.deletion);
    buffer.reserve(std::max<uint64_t>(4096, total));
    std::vector<Location> frames;
    frames.reserve(ops.size());
    for (const Op& op : ops) {
      const size_t start = buffer.size();
      if (op.deletion) {
        format::appendTextFrame(buffer, op.key, nullptr);
      } else {
        const std::string_view v = op.value.text();
        format::appendTextFrame(buffer, op.key, &v);
      }
      frames.push_back({writePos + start, static_cast<uint32_t>(buffer.size() - start)});
    }

    std::string error;
    if (!writeFile.writeAll(buffer.data(), buffer.size(), error)) {
      // Leave the file as it was before this write.
      std::string ignored;
      writeFile.truncate(writePos, ignored);
      writeFile.seek(writePos, ignored);
      setError("Could not write to box " + name + ": " + error);
      return;
    }
    writePos += buffer.size();
    for (size_t i = 0; i < ops.size(); ++i) record(textIndex, ops[i].key, ops[i].deletion, frames[i]);
    if (shouldCompact()) compact();
    publishStats();
  }

  bool shouldCompact() const {
    const uint64_t live = textIndex.size() + intIndex.size();
    return superseded > kCompactMinSuperseded &&
           superseded * kCompactRatioDen > live * kCompactRatioNum;
  }

  bool reopenFiles(std::string& error) {
    readFile = detail::File::open(boxPath, detail::File::Mode::Read, error);
    if (!readFile.isOpen()) return false;
    writeFile = detail::File::open(boxPath, detail::File::Mode::Write, error);
    if (!writeFile.isOpen()) return false;
    int64_t size = writeFile.size(error);
    if (size < 0) return false;
    writePos = static_cast<uint64_t>(size);
    return writeFile.seek(writePos, error);
  }

  // Rewrites the box file with only the latest frame of every key, copying the
  // frames byte for byte in their file order.
  void compact() {
    struct Live {
      Location* loc;
    };
    std::vector<Live> live;
    live.reserve(textIndex.size() + intIndex.size());
    for (auto& [key, loc] : textIndex) live.push_back({&loc});
    for (auto& [key, loc] : intIndex) live.push_back({&loc});
    std::sort(live.begin(), live.end(),
              [](const Live& a, const Live& b) { return a.loc->offset < b.loc->offset; });

    std::string error;
    detail::File out = detail::File::open(compactPath, detail::File::Mode::CreateTrunc, error);
    if (!out.isOpen()) {
      setError("Could not compact box: " + error);
      return;
    }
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
    for (const Live& frame : live) {
      if (frame.loc->offset != spanEnd) {
        if (!(copied = copySpan(spanStart, spanEnd - spanStart))) break;
        spanStart = frame.loc->offset;
      }
      spanEnd = frame.loc->offset + frame.loc->length;
      newOffsets.push_back(newSize);
      newSize += frame.loc->length;
    }
    if (copied) copied = copySpan(spanStart, spanEnd - spanStart);
    if (!copied) {
      out.close();
      setError("Could not compact box: " + error);
      return;
    }
    if (!flushWrite() || !out.sync(error)) {
      out.close();
      setError("Could not compact box: " + error);
      return;
    }
    out.close();

    readFile.close();
    writeFile.close();
    if (!detail::replaceFile(compactPath, boxPath, error)) {
      setError("Could not compact box: " + error);
      std::string reopenError;
      if (!reopenFiles(reopenError)) setError("Could not reopen box " + name + ": " + reopenError);
      return;
    }
    if (!reopenFiles(error)) {
      setError("Could not reopen box " + name + " after compaction: " + error);
      return;
    }
    for (size_t i = 0; i < live.size(); ++i) live[i].loc->offset = newOffsets[i];
    superseded = 0;
    std::lock_guard<std::mutex> lock(statusMutex);
    ++stats.compactions;
  }

  void startWriter() {
    publishStats();
    writer = std::thread([this] { run(); });
  }

  // Stops the writer after it has drained the queue and releases the files.
  void shutdown() {
    {
      std::lock_guard<std::mutex> lock(queueMutex);
      stopping = true;
    }
    queueCv.notify_all();
    if (writer.joinable()) writer.join();
    readFile.close();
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

  static std::shared_ptr<Box> makeBox(std::unique_ptr<Box::Impl> impl) {
    return std::shared_ptr<Box>(new Box(std::move(impl)));
  }

  void forget(const std::string& name, const Box* box) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = open.find(name);
    if (it != open.end() && it->second.get() == box) open.erase(it);
  }

  OpenResult openBox(const std::shared_ptr<Registry>& self, std::string name,
                     std::string folderText);
  static bool loadBox(Box::Impl& impl, format::WalkSummary& summary, std::string& error);
};

// Reads the box file and rebuilds the in-memory state from its frames.
//
// The file is read in pieces of up to 1 MiB, each a fresh allocation, and the
// values of the frames in a piece point into it: no value is copied, and
// opening costs little more than reading and checksumming the file. A piece
// is freed once no value in it is current any more. A frame of 64 KiB or more
// is read into an allocation of its own, so that large values, which are the
// ones worth freeing when replaced, never keep other bytes alive. False, with
// `error` set, when the file cannot be read.
bool Registry::loadBox(Box::Impl& impl, format::WalkSummary& summary, std::string& error) {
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
    const size_t keep = offset < pieceStart + pieceLength
                            ? static_cast<size_t>(pieceStart + pieceLength - offset)
                            : 0;
    const size_t want =
        static_cast<size_t>(std::min<uint64_t>(kPieceSize - keep, fileSize - (offset + keep)));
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
  for (const auto& [key, value] : impl.values) impl.indexSeed.emplace_back(key, value.frame);
  return true;
}

OpenResult Registry::openBox(const std::shared_ptr<Registry>& self, std::string rawName,
                             std::string folderText) {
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

  fs::path dir = fs::path(folderText);
  if (!dir.has_filename() && dir.has_parent_path() && dir != dir.root_path())
    dir = dir.parent_path();  // drop a trailing separator
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    result.error = "Could not create folder " + dir.string() + ": " + ec.message();
    return result;
  }

  auto impl = std::make_unique<Box::Impl>();
  impl->name = name;
  impl->boxPath = dir / (name + ".box");
  impl->compactPath = dir / (name + ".boxc");
  impl->lockPath = dir / (name + ".lock");
  impl->pathText = impl->boxPath.string();
  impl->registry = self;

  // Take the lock before touching the box's files, so that a box open in
  // another process (perhaps in the middle of a rewrite) is left alone.
  std::string error;
  impl->lockFile = File::open(impl->lockPath, File::Mode::CreateWrite, error);
  if (!impl->lockFile.isOpen()) {
    result.error = "Could not open lock file of box " + name + ": " + error;
    return result;
  }
  if (!impl->lockFile.tryLockExclusive(error)) {
    impl->lockFile.close();
    result.error = "Box " + name + " is already open in another process (" +
                   impl->lockPath.string() + ": " + error + ").";
    return result;
  }

  // Settle what an interrupted rewrite may have left.
  const bool hasBox = fs::exists(impl->boxPath, ec);
  const bool hasCompact = fs::exists(impl->compactPath, ec);
  if (hasBox && hasCompact) {
    fs::remove(impl->compactPath, ec);
  } else if (!hasBox && hasCompact) {
    if (!replaceFile(impl->compactPath, impl->boxPath, error)) {
      result.error = "Could not restore box " + name + ": " + error;
      return result;
    }
    std::fputs("Restoring compacted file.\n", stderr);
  } else if (!hasBox) {
    File created = File::open(impl->boxPath, File::Mode::CreateWrite, error);
    if (!created.isOpen()) {
      result.error = "Could not create box " + name + ": " + error;
      return result;
    }
  }

  impl->readFile = File::open(impl->boxPath, File::Mode::Read, error);
  if (impl->readFile.isOpen())
    impl->writeFile = File::open(impl->boxPath, File::Mode::Write, error);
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

Box::~Box() { close(); }

const std::string& Box::name() const { return impl_->name; }
const std::string& Box::path() const { return impl_->pathText; }

std::optional<std::string> Box::get(std::string_view key) const {
  Value value;
  {
    std::shared_lock<std::shared_mutex> lock(impl_->mapMutex);
    auto it = impl_->values.find(key);
    if (it == impl_->values.end() || !it->second.isText()) return std::nullopt;
    value = it->second;
  }
  return std::string(value.text());
}

bool Box::put(std::string_view key, std::string_view value) {
  if (!format::textFrameFits(key, value.size())) return false;
  const Value text = textValue(value);
  std::unique_lock<std::shared_mutex> lock(impl_->mapMutex);
  if (impl_->closed) return false;
  auto it = impl_->values.find(key);
  if (it == impl_->values.end())
    impl_->values.emplace(std::string(key), text);
  else
    it->second = text;
  std::vector<Op> ops;
  ops.push_back(Op{std::string(key), false, text});
  impl_->enqueueLocked(std::move(ops));
  return true;
}

bool Box::putAll(const std::vector<std::pair<std::string, std::string>>& entries) {
  for (const auto& [key, value] : entries)
    if (!format::textFrameFits(key, value.size())) return false;
  std::vector<Op> ops;
  ops.reserve(entries.size());
  for (const auto& [key, value] : entries)
    ops.push_back(Op{key, false, textValue(value)});
  std::unique_lock<std::shared_mutex> lock(impl_->mapMutex);
  if (impl_->closed) return false;
  if (ops.empty()) return true;
  for (const Op& op : ops) impl_->values[op.key] = op.value;
  impl_->enqueueLocked(std::move(ops));
  return true;
}

bool Box::remove(std::string_view key) {
  if (key.size() > format::kMaxTextKeyBytes) return false;
  std::unique_lock<std::shared_mutex> lock(impl_->mapMutex);
  if (impl_->closed) return false;
  auto it = impl_->values.find(key);
  if (it == impl_->values.end()) return true;
  impl_->values.erase(it);
  std::vector<Op> ops;
  ops.push_back(Op{std::string(key), true, Value{}});
  impl_->enqueueLocked(std::move(ops));
  return true;
}

std::vector<std::string> Box::keys() const {
  std::shared_lock<std::shared_mutex> lock(impl_->mapMutex);
  std::vector<std::string> out;
  out.reserve(impl_->values.size());
  for (const auto& [key, value] : impl_->values) out.push_back(key);
  return out;
}

void Box::flush() {
  std::unique_lock<std::mutex> lock(impl_->queueMutex);
  const uint64_t target = impl_->enqueued;
  impl_->doneCv.wait(lock, [&] { return impl_->done >= target; });
}

std::string Box::lastWriteError() const {
  std::lock_guard<std::mutex> lock(impl_->statusMutex);
  return impl_->lastError;
}

BoxStats Box::stats() const {
  std::lock_guard<std::mutex> lock(impl_->statusMutex);
  return impl_->stats;
}

bool Box::isClosed() const {
  std::shared_lock<std::shared_mutex> lock(impl_->mapMutex);
  return impl_->closed;
}

void Box::close() {
  {
    std::unique_lock<std::shared_mutex> lock(impl_->mapMutex);
    if (impl_->closed) return;
    impl_->closed = true;
  }
  impl_->shutdown();
  {
    std::unique_lock<std::shared_mutex> lock(impl_->mapMutex);
    TextMap<Value>().swap(impl_->values);
  }
  if (auto registry = impl_->registry.lock()) registry->forget(impl_->name, this);
}

// ---------------------------------------------------------------------------

BoxStore::BoxStore() : registry_(std::make_shared<detail::Registry>()) {}

BoxStore::~BoxStore() { closeAll(); }

BoxStore& BoxStore::instance() {
  // Destroyed at normal process exit, which closes the boxes still open so
  // that their queued writes reach the disk.
  static BoxStore store;
  return store;
}

void BoxStore::setFolder(std::string folder) {
  std::lock_guard<std::mutex> lock(registry_->mutex);
  registry_->folder = std::move(folder);
}

std::string BoxStore::folder() const {
  std::lock_guard<std::mutex> lock(registry_->mutex);
  return registry_->folder;
}

OpenResult BoxStore::open(std::string name) { return open(std::move(name), std::string()); }

OpenResult BoxStore::open(std::string name, std::string folder) {
  return registry_->openBox(registry_, std::move(name), std::move(folder));
}

void BoxStore::closeAll() {
  std::unordered_map<std::string, std::shared_ptr<Box>> boxes;
  {
    std::lock_guard<std::mutex> lock(registry_->mutex);
    boxes.swap(registry_->open);
  }
  for (auto& [name, box] : boxes) box->close();
}

}  // namespace boxstore
