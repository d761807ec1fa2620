/*
 * Wraps the platform's file calls, Win32 handles or POSIX descriptors chosen at compile time,
 * behind one move-only File type and a few free path functions, reporting failures as text in an
 * error string argument. Opening for writing, writes, truncation, sync and renames, and on POSIX
 * folder sync, first ask the optional hook through injectedFault, so a test can make them fail
 * before the system is touched. The hook lives in one static slot guarded by a mutex, with an
 * atomic flag so the usual no-hook path takes no lock. A File owns its handle alone: moves hand it
 * over and leave the source closed, and the destructor closes it. On Windows every path is
 * rewritten into absolute, prefixed form before each call.
 */
#include "file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <vector>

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

namespace fs = std::filesystem;

namespace boxstore {

// Values outside the listed enumerators, such as a cast integer, fall through to "?".
const char* fileOpName(FileOp op)
{
    switch (op) {
        case FileOp::Create:
            return "create";
        case FileOp::Write:
            return "write";
        case FileOp::Sync:
            return "sync";
        case FileOp::Truncate:
            return "truncate";
        case FileOp::Rename:
            return "rename";
    }
    return "?";
}

namespace {
// True only while a non-empty hook is installed; it lets injectedFault return at once without
// taking the mutex.
std::atomic<bool> hookSet{false};
std::mutex hookMutex;
// A function-local static, so the hook object is built on first use rather than during static
// initialisation.
FaultHook& hookSlot()
{
    static FaultHook hook;
    return hook;
}
}  // namespace

// Installing an empty hook clears the flag and turns injection off again; slot and flag are both
// written under the lock, so two concurrent setters cannot leave the flag describing the other's
// hook.
void setFaultHook(FaultHook hook)
{
    std::lock_guard<std::mutex> lock(hookMutex);
    hookSlot() = std::move(hook);
    hookSet.store(static_cast<bool>(hookSlot()), std::memory_order_release);
}

namespace detail {

// True only when a hook is set and answers with non-empty text; that text goes into `error`, which
// each caller then prefixes with its own message. An empty answer lets the operation go ahead.
bool injectedFault(FileOp op, std::string& error)
{
    if (!hookSet.load(std::memory_order_acquire)) return false;
    std::string answer;
    {
        std::lock_guard<std::mutex> lock(hookMutex);
        // Checked again under the lock because another thread may clear the hook after the flag
        // was read. The hook runs with the non-recursive mutex held, so a hook that calls
        // setFaultHook would lock it twice.
        if (hookSlot()) answer = hookSlot()(op);
    }
    if (answer.empty()) return false;
    error = answer;
    return true;
}

// Copies the bytes into a u8string so the path constructor reads them as UTF-8 whatever the narrow
// code page is.
fs::path pathFromUtf8(std::string_view text)
{
    return fs::path(std::u8string(text.begin(), text.end()));
}

// Inverse of pathFromUtf8: the path's UTF-8 form copied byte for byte into a plain std::string.
std::string utf8Path(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

File::~File()
{
    close();
}

#ifdef _WIN32

namespace {

// Two passes: the first call, with no buffer, returns the byte count needed and the second fills a
// string of that size; a count of zero or less gives an empty string. Because `length` is
// explicit, no terminating null is produced.
std::string utf8(const wchar_t* text, int length)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(std::max(n, 0)), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), n, nullptr, nullptr);
    return out;
}

// The system's text for an error code, as UTF-8 (the narrow message
// functions answer in the ANSI code page).
std::string errorText(DWORD code)
{
    wchar_t* buffer = nullptr;
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // With ALLOCATE_BUFFER the system allocates the text itself, hence the pointer-to-pointer cast
    // and the LocalFree; when it knows no text, the code number stands alone.
    std::string text = n ? utf8(buffer, static_cast<int>(n)) : "error " + std::to_string(code);
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    // System text ends in a line break, which is stripped above so that text and code end up on
    // one line.
    return text + " (" + std::to_string(code) + ")";
}

// Reads GetLastError, so it must run before any other Win32 call can replace the thread's last
// error.
std::string lastErrorText(const std::string& what)
{
    return what + ": " + errorText(GetLastError());
}

// handle_ is declared as void* in the header, which does not include windows.h; this gives it back
// its HANDLE type.
HANDLE h(void* p)
{
    return static_cast<HANDLE>(p);
}

// The form of `path` handed to the Win32 calls. Absolute paths get the
// "\\?\" prefix, which lifts the 260-character limit; since that prefix also
// turns off the usual clean-up of names, the path is made absolute and
// normalised first ("/" becomes "\", "." and ".." are resolved).
std::wstring winPath(const fs::path& path)
{
    const std::wstring& in = path.native();
    if (in.rfind(L"\\\\?\\", 0) == 0 || in.rfind(L"\\\\.\\", 0) == 0) return in;
    // The first call, with no buffer, returns the size needed including the terminating null; on
    // failure the path is used as given.
    DWORD n = GetFullPathNameW(in.c_str(), 0, nullptr, nullptr);
    if (n == 0) return in;
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(in.c_str(), n, full.data(), nullptr);
    // A result not smaller than the buffer means the buffer was too small, for instance because
    // the current folder changed between the calls; the input is then used as is.
    if (n == 0 || n >= full.size()) return in;
    full.resize(n);
    // \\server\share\x becomes \\?\UNC\server\share\x, the two leading backslashes giving way to
    // the UNC prefix.
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share
    // Drive paths such as C:\a get the plain prefix; any other full form is returned unprefixed.
    if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return L"\\\\?\\" + full;
    return full;
}

// Path text for error messages, in UTF-8 to match the rest of the store's text.
std::string shown(const fs::path& path)
{
    return utf8Path(path);
}

}  // namespace

// The source is left with a null handle so its destructor closes nothing.
File::File(File&& other) noexcept : handle_(other.handle_)
{
    other.handle_ = nullptr;
}

File& File::operator=(File&& other) noexcept
{
    // Without the self-check, close() would shut the very handle that is about to be kept.
    if (this != &other) {
        close();
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

// Only writing modes consult the hook, so opening for reading is never made to fail.
File File::open(const fs::path& path, Mode mode, std::string& error, Sharing sharing)
{
    File f;
    if (mode != Mode::Read && injectedFault(FileOp::Create, error)) {
        error = "cannot open " + shown(path) + ": " + error;
        return f;
    }
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    // Read and write sharing are always granted; All also lets other handles rename or delete the
    // file while this one is open.
    if (sharing == Sharing::All) share |= FILE_SHARE_DELETE;
    DWORD access = mode == Mode::Read ? GENERIC_READ : GENERIC_WRITE;
    DWORD disposition = OPEN_EXISTING;
    if (mode == Mode::CreateWrite) disposition = OPEN_ALWAYS;
    if (mode == Mode::CreateTrunc) disposition = CREATE_ALWAYS;
    HANDLE handle =
        CreateFileW(winPath(path).c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    // `f` still holds a null handle here, so the caller gets a closed File.
    if (handle == INVALID_HANDLE_VALUE) {
        error = lastErrorText("cannot open " + shown(path));
        return f;
    }
    f.handle_ = handle;
    return f;
}

bool File::isOpen() const
{
    return handle_ != nullptr;
}

void File::close()
{
    if (handle_) {
        CloseHandle(h(handle_));
        handle_ = nullptr;
    }
}

int64_t File::size(std::string& error) const
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h(handle_), &size)) {
        error = lastErrorText("cannot get file size");
        return -1;
    }
    return size.QuadPart;
}

// Reads at an explicit offset split into the OVERLAPPED low and high words, so the file pointer
// does not decide where reading starts. Each call asks for at most 1u << 30 bytes so the count
// fits a DWORD: n = 3 GiB takes three reads. Reaching end of file, reported either as
// ERROR_HANDLE_EOF or as zero bytes read, ends the loop with a short count.
int64_t File::readAt(uint64_t offset, void* buf, size_t n, std::string& error) const
{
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

// Writes at the handle's current position with no OVERLAPPED, in chunks of at most 1u << 30 bytes,
// adding whatever each call reports as written.
bool File::writeAll(const void* data, size_t n, std::string& error)
{
    if (injectedFault(FileOp::Write, error)) {
        error = "write failed: " + error;
        return false;
    }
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

bool File::seek(uint64_t position, std::string& error)
{
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(position);
    if (!SetFilePointerEx(h(handle_), to, nullptr, FILE_BEGIN)) {
        error = lastErrorText("seek failed");
        return false;
    }
    return true;
}

// Ends with the file pointer at `length`, so a following writeAll continues at the new end; the
// POSIX version leaves the position where it was.
bool File::truncate(uint64_t length, std::string& error)
{
    if (injectedFault(FileOp::Truncate, error)) {
        error = "truncate failed: " + error;
        return false;
    }
    // SetEndOfFile cuts at the current position; keep the position there.
    if (!seek(length, error)) return false;
    if (!SetEndOfFile(h(handle_))) {
        error = lastErrorText("truncate failed");
        return false;
    }
    return true;
}

// FlushFileBuffers writes both the data and the file's metadata, which covers the size that the
// header promises.
bool File::sync(std::string& error)
{
    if (injectedFault(FileOp::Sync, error)) {
        error = "flush failed: " + error;
        return false;
    }
    if (!FlushFileBuffers(h(handle_))) {
        error = lastErrorText("flush failed");
        return false;
    }
    return true;
}

// Locks MAXDWORD low and high bytes from offset 0, a range covering any file size;
// FAIL_IMMEDIATELY turns a held lock into ERROR_LOCK_VIOLATION, which gets the same text as on
// POSIX.
bool File::tryLockExclusive(std::string& error)
{
    OVERLAPPED ov{};
    if (!LockFileEx(h(handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &ov)) {
        DWORD code = GetLastError();
        error = code == ERROR_LOCK_VIOLATION ? "lock is held by another process" : lastErrorText("lock failed");
        return false;
    }
    return true;
}

// Releases the range that tryLockExclusive took; the result is ignored, including when no lock was
// held.
void File::unlock()
{
    if (!handle_) return;
    OVERLAPPED ov{};
    UnlockFileEx(h(handle_), 0, MAXDWORD, MAXDWORD, &ov);
}

namespace {
bool fileId(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info)
{
    return GetFileInformationByHandle(handle, &info) != 0;
}
}  // namespace

// Opens `path` with no access rights and full sharing, only to read its identity, and compares
// volume serial number and file index with this handle's. A missing path or a failed query gives
// false.
bool File::isFileAt(const fs::path& path) const
{
    if (!handle_) return false;
    HANDLE other = CreateFileW(winPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (other == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION mine{}, theirs{};
    const bool same = fileId(h(handle_), mine) && fileId(other, theirs) &&
                      mine.dwVolumeSerialNumber == theirs.dwVolumeSerialNumber &&
                      mine.nFileIndexHigh == theirs.nFileIndexHigh && mine.nFileIndexLow == theirs.nFileIndexLow;
    CloseHandle(other);
    return same;
}

namespace {

// FILE_RENAME_INFO as FileRenameInfoEx reads it: flags in place of the
// ReplaceIfExists byte. The SDK and MinGW headers expose the class and the
// flags only for some _WIN32_WINNT values, so they are spelled out here.
struct RenameInfoEx {
    DWORD flags;
    HANDLE rootDirectory;
    DWORD fileNameLength;
    // One element stands for the variable-length name: the real buffer is allocated larger, and
    // fileNameLength gives the name's size in bytes.
    WCHAR fileName[1];
};
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr DWORD kRenameReplaceIfExists = 0x1;
constexpr DWORD kRenamePosixSemantics = 0x2;

// Renames through a handle with POSIX semantics (Windows 10 1607 and later,
// NTFS): the target is replaced even while other handles hold it open with
// FILE_SHARE_DELETE, which a plain MoveFileEx refuses. The handle is kept
// for FlushFileBuffers, which writes the rename through.
bool renameWithPosixSemantics(const std::wstring& from, const std::wstring& to, DWORD& code)
{
    // Renaming through a handle needs DELETE access and FlushFileBuffers needs write access; full
    // sharing lets the open succeed while others have the file open.
    HANDLE handle = CreateFileW(from.c_str(), DELETE | GENERIC_WRITE | SYNCHRONIZE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        code = GetLastError();
        return false;
    }
    const size_t nameBytes = to.size() * sizeof(wchar_t);
    // Header up to fileName, then the name bytes, then one zeroed wchar_t as terminator: a
    // 40-character target takes the offset plus 80 plus 2 bytes.
    std::vector<char> buffer(offsetof(RenameInfoEx, fileName) + nameBytes + sizeof(wchar_t), 0);
    auto* info = reinterpret_cast<RenameInfoEx*>(buffer.data());
    info->flags = kRenameReplaceIfExists | kRenamePosixSemantics;
    info->rootDirectory = nullptr;
    info->fileNameLength = static_cast<DWORD>(nameBytes);
    std::memcpy(info->fileName, to.data(), nameBytes);
    bool ok = SetFileInformationByHandle(handle, kFileRenameInfoEx, info, static_cast<DWORD>(buffer.size())) != 0;
    // The code is taken before FlushFileBuffers or CloseHandle can replace the last error.
    if (!ok) code = GetLastError();
    // Writes the rename through. Should that fail, the rename is still done
    // and the system writes it back in its own time.
    if (ok) FlushFileBuffers(handle);
    CloseHandle(handle);
    return ok;
}

}  // namespace

bool replaceFile(const fs::path& from, const fs::path& to, std::string& error)
{
    if (injectedFault(FileOp::Rename, error)) {
        error = "rename failed: " + error;
        return false;
    }
    // Converted once so the retries below reuse the same strings.
    const std::wstring source = winPath(from), target = winPath(to);
    DWORD code = 0;
    if (renameWithPosixSemantics(source, target, code)) return true;
    // Older systems, other file systems (FAT, some network shares) and Wine
    // refuse that rename class; fall back to MoveFileEx. It fails while
    // another program has the target open, as virus scanners and indexers do
    // for a moment after a write: try a few times before giving up.
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        code = GetLastError();
        // Only access-denied and sharing violations are retried, six attempts in all, with sleeps
        // of 10, 20, 40, 80 and 160 ms (10 << attempt), about 310 ms at most; any other error
        // stops at once.
        if ((code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION) || attempt == 5) break;
        Sleep(static_cast<DWORD>(10 << attempt));
    }
    // `code` holds MoveFileEx's last error; the error from the POSIX-semantics attempt has been
    // overwritten by then.
    error = "rename failed: " + errorText(code);
    return false;
}

// Any readable attributes count, file or folder alike; every failure, not just absence, reads as
// false.
bool pathExists(const fs::path& path)
{
    return GetFileAttributesW(winPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool removeFile(const fs::path& path, std::string& error)
{
    if (DeleteFileW(winPath(path).c_str())) return true;
    const DWORD code = GetLastError();
    // A missing file, or a missing folder on its path, counts as already removed.
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return true;
    error = "cannot remove " + shown(path) + ": " + errorText(code);
    return false;
}

bool createFolders(const fs::path& folder, std::string& error)
{
    // Walk down from the root, creating what is missing. The walk uses the
    // full path without its "\\?\" prefix so that root and parents come out
    // as usual; each step is prefixed again for the call.
    const std::wstring full = winPath(folder);
    std::wstring plain = full;
    std::wstring prefix;
    if (plain.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        prefix = L"\\\\?\\UNC\\";
        // \\?\UNC\server\share becomes \\server\share, so root_path below sees a UNC root.
        plain = L"\\\\" + plain.substr(8);
    } else if (plain.rfind(L"\\\\?\\", 0) == 0) {
        prefix = L"\\\\?\\";
        plain = plain.substr(4);
    }
    const fs::path target(plain);
    fs::path step = target.root_path();
    for (const fs::path& part : target.relative_path()) {
        if (part.empty()) continue;
        step /= part;
        std::wstring name = step.native();
        if (!prefix.empty()) name = prefix + (prefix.size() == 8 ? name.substr(2) : name);
        if (CreateDirectoryW(name.c_str(), nullptr)) continue;
        const DWORD code = GetLastError();
        // Creation also fails when the entry already exists; a directory there is accepted, and
        // the error code from CreateDirectoryW, not from this lookup, goes into the message.
        const DWORD attributes = GetFileAttributesW(name.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        error = "cannot create folder " + shown(step) + ": " + errorText(code);
        return false;
    }
    return true;
}

bool syncFolder(const fs::path&, std::string&)
{
    return true;
}

#else  // POSIX

namespace {
// Message in the form "what: reason", the reason taken from strerror for the errno value the
// caller passes.
std::string errnoText(const std::string& what, int code)
{
    return what + ": " + std::strerror(code);
}
std::string shown(const fs::path& path)
{
    return path.string();
}
}  // namespace

File::File(File&& other) noexcept : fd_(other.fd_)
{
    other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept
{
    if (this != &other) {
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

// Sharing is ignored here. O_CLOEXEC keeps the descriptor out of programs started through exec.
File File::open(const fs::path& path, Mode mode, std::string& error, Sharing)
{
    File f;
    if (mode != Mode::Read && injectedFault(FileOp::Create, error)) {
        error = "cannot open " + shown(path) + ": " + error;
        return f;
    }
    int flags = O_CLOEXEC;
    switch (mode) {
        case Mode::Read:
            flags |= O_RDONLY;
            break;
        case Mode::Write:
            flags |= O_WRONLY;
            break;
        case Mode::CreateWrite:
            flags |= O_WRONLY | O_CREAT;
            break;
        case Mode::CreateTrunc:
            flags |= O_WRONLY | O_CREAT | O_TRUNC;
            break;
    }
    int fd;
    do {
        // Mode 0644 applies only when O_CREAT makes a new file, further narrowed by the umask; an
        // open interrupted by a signal is retried.
        fd = ::open(path.c_str(), flags, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = errnoText("cannot open " + shown(path), errno);
        return f;
    }
    f.fd_ = fd;
    return f;
}

bool File::isOpen() const
{
    return fd_ >= 0;
}

// close is not retried and its result is dropped; the descriptor is marked closed either way.
void File::close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

int64_t File::size(std::string& error) const
{
    struct stat st;
    if (::fstat(fd_, &st) != 0) {
        error = errnoText("cannot get file size", errno);
        return -1;
    }
    return st.st_size;
}

// pread takes an explicit offset and leaves the descriptor's position untouched, so reads never
// move where writeAll writes; EINTR retries and a zero result means end of file.
int64_t File::readAt(uint64_t offset, void* buf, size_t n, std::string& error) const
{
    size_t done = 0;
    while (done < n) {
        ssize_t got = ::pread(fd_, static_cast<char*>(buf) + done, n - done, static_cast<off_t>(offset + done));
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

// write advances the descriptor's position; short writes loop on the rest and EINTR retries.
bool File::writeAll(const void* data, size_t n, std::string& error)
{
    if (injectedFault(FileOp::Write, error)) {
        error = "write failed: " + error;
        return false;
    }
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

bool File::seek(uint64_t position, std::string& error)
{
    if (::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0) {
        error = errnoText("seek failed", errno);
        return false;
    }
    return true;
}

bool File::truncate(uint64_t length, std::string& error)
{
    if (injectedFault(FileOp::Truncate, error)) {
        error = "truncate failed: " + error;
        return false;
    }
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

// fdatasync writes the data plus the metadata needed to read it back, which includes the size but
// need not include timestamps.
bool File::sync(std::string& error)
{
    if (injectedFault(FileOp::Sync, error)) {
        error = "sync failed: " + error;
        return false;
    }
    if (::fdatasync(fd_) != 0) {
        error = errnoText("sync failed", errno);
        return false;
    }
    return true;
}

// flock locks the whole open file, with no byte range; LOCK_NB makes a held lock fail at once with
// EWOULDBLOCK.
bool File::tryLockExclusive(std::string& error)
{
    int rc;
    do {
        rc = ::flock(fd_, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        error = errno == EWOULDBLOCK ? "lock is held by another process" : errnoText("lock failed", errno);
        return false;
    }
    return true;
}

void File::unlock()
{
    if (fd_ >= 0) ::flock(fd_, LOCK_UN);
}

// The same device and inode mean the same file. stat follows symbolic links, so a link to this
// file also matches; a closed handle or a missing path gives false.
bool File::isFileAt(const fs::path& path) const
{
    struct stat mine, theirs;
    if (fd_ < 0 || ::fstat(fd_, &mine) != 0 || ::stat(path.c_str(), &theirs) != 0) return false;
    return mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino;
}

// rename swaps the entry in one step within a file system; syncFolder on the parent makes the new
// entry durable.
bool replaceFile(const fs::path& from, const fs::path& to, std::string& error)
{
    if (injectedFault(FileOp::Rename, error)) {
        error = "rename failed: " + error;
        return false;
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
        error = errnoText("rename failed", errno);
        return false;
    }
    return true;
}

// stat follows symbolic links, so a link whose target is missing reads as absent.
bool pathExists(const fs::path& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool removeFile(const fs::path& path, std::string& error)
{
    // unlink removes files only; ENOENT counts as success.
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
    error = errnoText("cannot remove " + shown(path), errno);
    return false;
}

bool createFolders(const fs::path& folder, std::string& error)
{
    std::error_code ec;
    // An existing folder is no error; failures arrive through `ec` instead of as an exception.
    fs::create_directories(folder, ec);
    if (ec) {
        error = "cannot create folder " + shown(folder) + ": " + ec.message();
        return false;
    }
    return true;
}

bool syncFolder(const fs::path& folder, std::string& error)
{
    if (injectedFault(FileOp::Sync, error)) {
        error = "sync failed: " + error;
        return false;
    }
    // An empty path means the current folder; O_DIRECTORY makes the open fail when the path is not
    // a folder.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = errnoText("cannot open folder " + shown(folder), errno);
        return false;
    }
    // The result and errno are captured before close runs, so close cannot change the errno that
    // goes into the message.
    const bool ok = ::fsync(fd) == 0;
    if (!ok) error = errnoText("cannot sync folder " + shown(folder), errno);
    ::close(fd);
    return ok;
}

#endif

}  // namespace detail
}  // namespace boxstore
