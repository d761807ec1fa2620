/*
 * Implements the shared test helpers: a uniquely named temporary directory that is removed with
 * its contents on destruction, UTF-8 conversions for paths, whole-file byte reads and writes, and
 * builders that put box frames together byte by byte. The frame builders use the store's own
 * little-endian writer and checksum, so tests can concatenate their pieces into sound files or
 * deliberately damaged ones.
 */
#include "test_util.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "box_store/format.h"

namespace boxtest {

TempDir::TempDir()
{
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::random_device random;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "boxtest-";
        // Each name is ten random characters from 36. create_directory returns false when the name
        // already exists, so a clash costs one of the 100 attempts and then the constructor
        // throws.
        for (int i = 0; i < 10; ++i) name += digits[random() % 36];
        std::error_code ec;
        // The error_code overload reports failure through its return value instead of throwing.
        if (std::filesystem::create_directory(base / name, ec)) {
            path_ = base / name;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

std::string TempDir::str() const
{
    return utf8(path_);
}

std::filesystem::path u8path(std::string_view text)
{
    // Going through u8string makes the bytes read as UTF-8 on every system, not in the narrow
    // encoding.
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string utf8(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

std::string readBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    // Moving out of the stream hands over its buffer instead of copying it.
    return std::move(out).str();
}

void writeBytes(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string u32le(uint32_t v)
{
    std::string s;
    boxstore::format::appendU32(s, v);
    return s;
}

std::string frame(std::string_view body)
{
    // The length field counts the body plus 8 (the four length bytes and the four checksum bytes):
    // a 5-byte body gives 13. The checksum covers the length field and the body.
    std::string out = u32le(static_cast<uint32_t>(body.size() + 8));
    out.append(body);
    out += u32le(boxstore::format::crc32(out.data(), out.size()));
    return out;
}

std::string textKey(std::string_view key)
{
    std::string s(1, '\x01');
    // A single byte holds the key length, followed by the key bytes.
    s.push_back(static_cast<char>(key.size()));
    s.append(key);
    return s;
}

std::string intKey(uint32_t key)
{
    // An integer key is a zero type byte followed by the key as four little-endian bytes.
    return std::string(1, '\x00') + u32le(key);
}

std::string textValue(std::string_view value)
{
    // A text value is the 0x04 tag, a four-byte little-endian length, then the bytes.
    return std::string(1, '\x04') + u32le(static_cast<uint32_t>(value.size())) + std::string(value);
}

std::string hex(std::string_view bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        // High nibble first, so 0xa5 becomes "a5".
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

}  // namespace boxtest
