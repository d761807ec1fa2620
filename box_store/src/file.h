// Minimal platform file layer of the box store: plain handles with explicit
// positions, whole-buffer reads and writes, truncation, an exclusive advisory
// lock, and the few folder operations the store needs. POSIX and Win32
// implementations live in file.cpp.
//
// Paths are std::filesystem::path; text handed in or out by the store is
// UTF-8 and goes through pathFromUtf8 / utf8Path, never through the narrow
// path constructors, which on Windows use the ANSI code page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "box_store/testing.h"

namespace boxstore::detail {

std::filesystem::path pathFromUtf8(std::string_view text);
std::string utf8Path(const std::filesystem::path& path);

class File {
public:
    enum class Mode {
        Read,         // existing file, read only
        Write,        // existing file, write only, position 0
        CreateWrite,  // created when missing, write only, not truncated
        CreateTrunc,  // created or emptied, write only
    };

    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // What other handles may do with the file while this one is open. Only
    // Windows enforces it; POSIX lets anyone with the rights remove or rename.
    enum class Sharing {
        // Read, write, delete and rename: a reader (box-inspect) never blocks
        // the rewrite of a box, which replaces the file it reads.
        All,
        // Read and write, but not delete or rename: an open box keeps its box
        // and lock files where they are.
        KeepInPlace,
    };

    // Opens `path`; on failure returns a closed File and sets `error`.
    static File open(const std::filesystem::path& path, Mode mode, std::string& error, Sharing sharing = Sharing::All);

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
    // Forces the file's data (and its size) to the disk.
    bool sync(std::string& error);

    // Takes an exclusive lock without waiting; false when another holder has it.
    bool tryLockExclusive(std::string& error);
    void unlock();

    // Whether this handle and `path` name the same file: false once the file
    // has been removed or replaced under the handle.
    bool isFileAt(const std::filesystem::path& path) const;

private:
#ifdef _WIN32
    void* handle_ = nullptr;  // HANDLE
#else
    int fd_ = -1;
#endif
};

// Moves `from` over `to`, replacing it. On Windows the data of `from` must
// already be flushed; the rename itself is written through.
bool replaceFile(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error);

// Whether anything (file or folder) exists at `path`.
bool pathExists(const std::filesystem::path& path);

// Removes the file at `path`; a missing file is no error.
bool removeFile(const std::filesystem::path& path, std::string& error);

// Creates `folder` and its missing parents.
bool createFolders(const std::filesystem::path& folder, std::string& error);

// Makes the entries of `folder` (files created, renamed or removed in it)
// durable. POSIX: fsync of the folder. Windows has no such call; there the
// renames are written through instead, and this does nothing.
bool syncFolder(const std::filesystem::path& folder, std::string& error);

// Asks the fault hook (box_store/testing.h) about `op`; true, with `error`
// set, when the operation is to fail.
bool injectedFault(FileOp op, std::string& error);

}  // namespace boxstore::detail
