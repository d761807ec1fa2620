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

struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

template <class V>
using TextMap = std::unordered_map<std::string, V, StringHash, std::equal_to<>>;

struct Value {
  uint8_t type = format::kString;
  std::shared_ptr<const std::string> text;  // set for text values only
};

// Where the latest frame of a key lies in the box file.
struct Location {
  uint64_t offset = 0;
  uint32_t length = 0;
};

// One queued entry: a text value, or a deletion when `value` is null.
struct Op {
  std::string key;
  std::shared_ptr<const std::string> value;
};

std::string asciiLower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string checkName(const std::string& name) {
  if (name.empty()) return "Box name is empty.";
  if (name == "." || name == "..") return "Box name \"" + name + "\" is not a file name.";
  for (char c : name)
    if (c == '/' || c == '\\' || c == '\0' || c == ':')
      return "Box name \"" + name + "\" must not contain path separators.";
  return {};
}

}  // namespace

// ---------------------------------------------------------------------------

struct Box::Impl {
  Box* owner = nullptr;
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
    stats.liveEntries = textIndex.size() + intIndex.size();
    stats.supersededFrames = superseded;
    stats.fileSize = writePos;
  }

  void run() {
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
    for (const Op& op : ops)
      total += format::textFrameSize(op.key, op.value ? op.value->size() : 0, !op.value);
    buffer.reserve(std::max<uint64_t>(4096, total));
    std::vector<Location> frames;
    frames.reserve(ops.size());
    for (const Op& op : ops) {
      const size_t start = buffer.size();
      if (op.value) {
        std::string_view v(*op.value);
        format::appendTextFrame(buffer, op.key, &v);
      } else {
        format::appendTextFrame(buffer, op.key, nullptr);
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
    for (size_t i = 0; i < ops.size(); ++i) record(textIndex, ops[i].key, !ops[i].value, frames[i]);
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
    for (const Live& frame : live) {
      uint64_t from = frame.loc->offset;
      uint64_t left = frame.loc->length;
      while (left > 0) {
        const size_t chunk = static_cast<size_t>(std::min<uint64_t>(left, kCopyBufferSize));
        const int64_t got = readFile.readAt(from, readBuf.get(), chunk, error);
        if (got < 0 || static_cast<size_t>(got) != chunk) {
          out.close();
          setError(got < 0 ? "Could not compact box: " + error
                           : "Could not compact box: Unexpected EOF.");
          return;
        }
        if (writeFill + chunk > kCopyBufferSize && !flushWrite()) {
          out.close();
          setError("Could not compact box: " + error);
          return;
        }
        std::memcpy(writeBuf.get() + writeFill, readBuf.get(), chunk);
        writeFill += chunk;
        from += chunk;
        left -= chunk;
      }
      newOffsets.push_back(newSize);
      newSize += frame.loc->length;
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

// Reads the whole box file and rebuilds the in-memory state from its frames.
// False, with `error` set, when the file cannot be read.
bool Registry::loadBox(Box::Impl& impl, format::WalkSummary& summary, std::string& error) {
  const int64_t size = impl.readFile.size(error);
  if (size < 0) return false;
  std::unique_ptr<char[]> data(new char[static_cast<size_t>(size) + 1]);
  const int64_t got = impl.readFile.readAt(0, data.get(), static_cast<size_t>(size), error);
  if (got < 0) return false;
  std::string_view bytes(data.get(), static_cast<size_t>(got));

  summary = format::walk(bytes, [&](const format::FrameView& f) {
    const Location loc{f.offset, f.length};
    if (f.keyType == format::kKeyTypeInt) {
      impl.record(impl.intIndex, f.intKey, f.deletion, loc);
      return;
    }
    impl.record(impl.textIndex, f.textKey, f.deletion, loc);
    if (f.deletion) {
      auto it = impl.values.find(f.textKey);
      if (it != impl.values.end()) impl.values.erase(it);
      return;
    }
    Value value;
    value.type = f.valueType;
    if (f.valueType == format::kString) value.text = std::make_shared<const std::string>(f.value);
    auto it = impl.values.find(f.textKey);
    if (it == impl.values.end())
      impl.values.emplace(std::string(f.textKey), std::move(value));
    else
      it->second = std::move(value);
  });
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
  Box::Impl* raw = impl.get();
  result.box = makeBox(std::move(impl));
  raw->owner = result.box.get();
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
  std::shared_ptr<const std::string> text;
  {
    std::shared_lock<std::shared_mutex> lock(impl_->mapMutex);
    auto it = impl_->values.find(key);
    if (it == impl_->values.end() || !it->second.text) return std::nullopt;
    text = it->second.text;
  }
  return *text;
}

bool Box::put(std::string_view key, std::string_view value) {
  if (!format::textFrameFits(key, value.size())) return false;
  auto text = std::make_shared<const std::string>(value);
  std::unique_lock<std::shared_mutex> lock(impl_->mapMutex);
  if (impl_->closed) return false;
  auto it = impl_->values.find(key);
  if (it == impl_->values.end())
    impl_->values.emplace(std::string(key), Value{format::kString, text});
  else
    it->second = Value{format::kString, text};
  std::vector<Op> ops;
  ops.push_back(Op{std::string(key), std::move(text)});
  impl_->enqueueLocked(std::move(ops));
  return true;
}

bool Box::putAll(const std::vector<std::pair<std::string, std::string>>& entries) {
  for (const auto& [key, value] : entries)
    if (!format::textFrameFits(key, value.size())) return false;
  std::vector<Op> ops;
  ops.reserve(entries.size());
  for (const auto& [key, value] : entries)
    ops.push_back(Op{key, std::make_shared<const std::string>(value)});
  std::unique_lock<std::shared_mutex> lock(impl_->mapMutex);
  if (impl_->closed) return false;
  if (ops.empty()) return true;
  for (const Op& op : ops) impl_->values[op.key] = Value{format::kString, op.value};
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
  ops.push_back(Op{std::string(key), nullptr});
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
