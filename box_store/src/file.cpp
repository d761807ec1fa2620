#include "file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace boxstore::detail {

File::~File() { close(); }

#ifdef _WIN32

namespace {
std::string lastErrorText(const char* what) {
  return std::string(what) + ": " + std::system_category().message(static_cast<int>(GetLastError()));
}
HANDLE h(void* p) { return static_cast<HANDLE>(p); }
}  // namespace

File::File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    other.handle_ = nullptr;
  }
  return *this;
}

File File::open(const std::filesystem::path& path, Mode mode, std::string& error) {
  DWORD access = mode == Mode::Read ? GENERIC_READ : GENERIC_WRITE;
  DWORD disposition = OPEN_EXISTING;
  if (mode == Mode::CreateWrite) disposition = OPEN_ALWAYS;
  if (mode == Mode::CreateTrunc) disposition = CREATE_ALWAYS;
  HANDLE handle = CreateFileW(path.c_str(), access,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  File f;
  if (handle == INVALID_HANDLE_VALUE) {
    error = lastErrorText(("cannot open " + path.string()).c_str());
    return f;
  }
  f.handle_ = handle;
  return f;
}

bool File::isOpen() const { return handle_ != nullptr; }

void File::close() {
  if (handle_) {
    CloseHandle(h(handle_));
    handle_ = nullptr;
  }
}

int64_t File::size(std::string& error) const {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(h(handle_), &size)) {
    error = lastErrorText("cannot get file size");
    return -1;
  }
  return size.QuadPart;
}

int64_t File::readAt(uint64_t offset, void* buf, size_t n, std::string& error) const {
  size_t done = 0;
  while (done < n) {
    OVERLAPPED ov{};
    uint64_t at = offset + done;
    ov.Offset = static_cast<DWORD>(at & 0xffffffffu);
    ov.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(n - done, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(h(handle_), static_cast<char*>(buf) + done, chunk, &got, &ov)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      error = lastErrorText("read failed");
      return -1;
    }
    if (got == 0) break;
    done += got;
  }
  return static_cast<int64_t>(done);
}

bool File::writeAll(const void* data, size_t n, std::string& error) {
  size_t done = 0;
  while (done < n) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(n - done, 1u << 30));
    DWORD wrote = 0;
    if (!WriteFile(h(handle_), static_cast<const char*>(data) + done, chunk, &wrote, nullptr)) {
      error = lastErrorText("write failed");
      return false;
    }
    done += wrote;
  }
  return true;
}

bool File::seek(uint64_t position, std::string& error) {
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(position);
  if (!SetFilePointerEx(h(handle_), to, nullptr, FILE_BEGIN)) {
    error = lastErrorText("seek failed");
    return false;
  }
  return true;
}

bool File::truncate(uint64_t length, std::string& error) {
  // SetEndOfFile cuts at the current position; keep the position there.
  if (!seek(length, error)) return false;
  if (!SetEndOfFile(h(handle_))) {
    error = lastErrorText("truncate failed");
    return false;
  }
  return true;
}

bool File::sync(std::string& error) {
  if (!FlushFileBuffers(h(handle_))) {
    error = lastErrorText("flush failed");
    return false;
  }
  return true;
}

bool File::tryLockExclusive(std::string& error) {
  OVERLAPPED ov{};
  if (!LockFileEx(h(handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                  MAXDWORD, &ov)) {
    DWORD code = GetLastError();
    error = code == ERROR_LOCK_VIOLATION ? "lock is held by another process"
                                         : lastErrorText("lock failed");
    return false;
  }
  return true;
}

void File::unlock() {
  if (!handle_) return;
  OVERLAPPED ov{};
  UnlockFileEx(h(handle_), 0, MAXDWORD, MAXDWORD, &ov);
}

bool replaceFile(const std::filesystem::path& from, const std::filesystem::path& to,
                 std::string& error) {
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = lastErrorText("rename failed");
    return false;
  }
  return true;
}

#else  // POSIX

namespace {
std::string errnoText(const std::string& what, int code) {
  return what + ": " + std::strerror(code);
}
}  // namespace

File::File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

File File::open(const std::filesystem::path& path, Mode mode, std::string& error) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case Mode::Read: flags |= O_RDONLY; break;
    case Mode::Write: flags |= O_WRONLY; break;
    case Mode::CreateWrite: flags |= O_WRONLY | O_CREAT; break;
    case Mode::CreateTrunc: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
  }
  File f;
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = errnoText("cannot open " + path.string(), errno);
    return f;
  }
  f.fd_ = fd;
  return f;
}

bool File::isOpen() const { return fd_ >= 0; }

void File::close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

int64_t File::size(std::string& error) const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) {
    error = errnoText("cannot get file size", errno);
    return -1;
  }
  return st.st_size;
}

int64_t File::readAt(uint64_t offset, void* buf, size_t n, std::string& error) const {
  size_t done = 0;
  while (done < n) {
    ssize_t got = ::pread(fd_, static_cast<char*>(buf) + done, n - done,
                          static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      error = errnoText("read failed", errno);
      return -1;
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<int64_t>(done);
}

bool File::writeAll(const void* data, size_t n, std::string& error) {
  size_t done = 0;
  while (done < n) {
    ssize_t wrote = ::write(fd_, static_cast<const char*>(data) + done, n - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      error = errnoText("write failed", errno);
      return false;
    }
    done += static_cast<size_t>(wrote);
  }
  return true;
}

bool File::seek(uint64_t position, std::string& error) {
  if (::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0) {
    error = errnoText("seek failed", errno);
    return false;
  }
  return true;
}

bool File::truncate(uint64_t length, std::string& error) {
  int rc;
  do {
    rc = ::ftruncate(fd_, static_cast<off_t>(length));
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    error = errnoText("truncate failed", errno);
    return false;
  }
  return true;
}

bool File::sync(std::string& error) {
  if (::fdatasync(fd_) != 0) {
    error = errnoText("sync failed", errno);
    return false;
  }
  return true;
}

bool File::tryLockExclusive(std::string& error) {
  int rc;
  do {
    rc = ::flock(fd_, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    error = errno == EWOULDBLOCK ? "lock is held by another process"
                                 : errnoText("lock failed", errno);
    return false;
  }
  return true;
}

void File::unlock() {
  if (fd_ >= 0) ::flock(fd_, LOCK_UN);
}

bool replaceFile(const std::filesystem::path& from, const std::filesystem::path& to,
                 std::string& error) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    error = errnoText("rename failed", errno);
    return false;
  }
  return true;
}

#endif

}  // namespace boxstore::detail
