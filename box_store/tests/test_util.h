// Helpers shared by the box store tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace boxtest {

// A fresh directory under the system temp folder, removed on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string str() const;  // UTF-8
    std::filesystem::path file(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// UTF-8 text to a path and back, on every system (the narrow path
// constructors use the ANSI code page on Windows).
std::filesystem::path u8path(std::string_view text);
std::string utf8(const std::filesystem::path& path);

std::string readBytes(const std::filesystem::path& path);
void writeBytes(const std::filesystem::path& path, std::string_view bytes);

std::string u32le(uint32_t v);
// A complete frame around `body` (key type, key and optional value): length
// in front, checksum behind.
std::string frame(std::string_view body);
// Body pieces.
std::string textKey(std::string_view key);
std::string intKey(uint32_t key);
std::string textValue(std::string_view value);

std::string hex(std::string_view bytes);

}  // namespace boxtest
