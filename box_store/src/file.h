// Minimal platform file layer of the box store: plain handles with explicit
// positions, whole-buffer reads and writes, truncation and an exclusive
// advisory lock. POSIX and Win32 implementations live in file.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace boxstore::detail {

class File {
 public:
  enum class Mode {
    Read,          // existing file, read only
    Write,         // existing file, write only, position 0
    CreateWrite,   // created when missing, write only, not truncated
    CreateTrunc,   // created or emptied, write only
  };

  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens `path`; on failure returns a closed File and sets `error`.
  static File open(const std::filesystem::path& path, Mode mode, std::string& error);

  bool isOpen() const;
  void close();

  // Size of the file, or -1 on error.
  int64_t size(std::string& error) const;

  // Reads up to `n` bytes at `offset` (looping over short reads); returns the
  // number of bytes read (less than n only at end of file) or -1 on error.
  int64_t readAt(uint64_t offset, void* buf, size_t n, std::string& error) const;

  // Writes all of `n` bytes at the current position, advancing it.
  bool writeAll(const void* data, size_t n, std::string& error);

  bool seek(uint64_t position, std::string& error);
  bool truncate(uint64_t length, std::string& error);
  bool sync(std::string& error);

  // Takes an exclusive lock without waiting; false when another holder has it.
  bool tryLockExclusive(std::string& error);
  void unlock();

 private:
#ifdef _WIN32
  void* handle_ = nullptr;  // HANDLE
#else
  int fd_ = -1;
#endif
};

// Moves `from` over `to`, replacing it.
bool replaceFile(const std::filesystem::path& from, const std::filesystem::path& to,
                 std::string& error);

}  // namespace boxstore::detail
