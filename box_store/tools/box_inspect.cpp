// box-inspect: looks into a box file without changing it.
//
//   box-inspect list FILE.box          live keys with value type and size
//   box-inspect get FILE.box KEY       the value of a text key
//   box-inspect get FILE.box --int N   the value of an integer key
//   box-inspect verify FILE.box        walk summary; exit code 1 when damaged
//   box-inspect repair FILE.box        open the box as the store does (settles
//                                      a leftover rewrite, cuts a damaged tail
//                                      and keeps it in FILE.box.tail)
//
// Only `repair` writes anything; the other commands open the file read-only
// and take no lock. They let the box's writer replace the file meanwhile.
// Paths and keys are UTF-8 (on Windows too); `get` writes a text value's raw
// bytes.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "box_store/box_store.h"
#include "box_store/format.h"
#include "file.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>
#endif

namespace fs = std::filesystem;
using boxstore::format::FrameView;

namespace {

// 0 success; 1 damage found by verify or repair, or a box missing beside a leftover rewrite; 2 bad
// usage, an unreadable file or a failed open; 3 a key that get cannot find.
constexpr int kExitOk = 0;
constexpr int kExitDamaged = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNotFound = 3;

int usage()
{
    std::cerr << "usage: box-inspect list FILE.box\n"
                 "       box-inspect get FILE.box KEY\n"
                 "       box-inspect get FILE.box --int N\n"
                 "       box-inspect verify FILE.box\n"
                 "       box-inspect repair FILE.box\n";
    return kExitUsage;
}

using boxstore::detail::pathFromUtf8;
using boxstore::detail::utf8Path;

// The whole file, read through the store's file layer (which shares the
// file with the box's writer); nothing, with a message, when it cannot.
std::optional<std::string> readFile(const std::string& path)
{
    std::string error;
    auto file = boxstore::detail::File::open(pathFromUtf8(path), boxstore::detail::File::Mode::Read, error);
    // size is -1 when the file did not open or its size is unknown, and the error text then comes
    // from whichever step failed.
    const int64_t size = file.isOpen() ? file.size(error) : -1;
    // An empty file leaves an empty buffer, and the zero-byte read still has to succeed.
    std::string data(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    if (size < 0 || file.readAt(0, data.data(), data.size(), error) < 0) {
        std::cerr << "box-inspect: " << error << "\n";
        return std::nullopt;
    }
    return data;
}

std::string printable(std::string_view s)
{
    std::string out;
    for (unsigned char c : s) {
        // The backslash itself is escaped, so a literal "\x01" in a key cannot be confused with an
        // escaped byte 0x01.
        if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string keyText(const FrameView& f)
{
    // Integer keys carry a leading "#" so they stand apart from text keys: integer key 7 prints as
    // "#7".
    if (f.keyType == boxstore::format::kKeyTypeInt) return "#" + std::to_string(f.intKey);
    return printable(f.textKey);
}

// Latest frame of every live key, and the walk figures.
struct Contents {
    // Owns the bytes that the FrameView fields in live point into.
    std::string data;
    boxstore::format::WalkSummary summary;
    // Keyed by file offset, so iteration follows file order; it holds only the latest frame of
    // each live key, never a deletion.
    std::map<uint64_t, FrameView> live;  // by offset
    uint64_t superseded = 0;
    uint64_t deletions = 0;
};

Contents load(std::string data)
{
    Contents c;
    c.data = std::move(data);
    // Key to the offset of that key's current frame in live; text and integer keys have separate
    // tables.
    std::unordered_map<std::string, uint64_t> textLatest;
    std::unordered_map<uint32_t, uint64_t> intLatest;
    c.summary = boxstore::format::walk(c.data, [&](const FrameView& f) {
        if (f.deletion) ++c.deletions;
        // A repeated key removes its older frame from live and counts it as superseded. A deletion
        // then drops the key, while a put records the new frame. A deletion of an unknown key only
        // counts as a deletion. For the fixture's name, count, name: live ends with 2 entries and
        // superseded is 1.
        auto apply = [&](auto& latest, const auto& key) {
            auto it = latest.find(key);
            if (it != latest.end()) {
                c.live.erase(it->second);
                ++c.superseded;
                if (f.deletion) {
                    latest.erase(it);
                    return;
                }
                it->second = f.offset;
            } else {
                if (f.deletion) return;
                latest.emplace(key, f.offset);
            }
            c.live.emplace(f.offset, f);
        };
        if (f.keyType == boxstore::format::kKeyTypeInt)
            apply(intLatest, f.intKey);
        else
            apply(textLatest, std::string(f.textKey));
    });
    return c;
}

void warnIfDamaged(const Contents& c)
{
    if (c.summary.clean) return;
    // goodEnd is where the last good frame ends, so everything from it to the end of the data is
    // outside the box.
    std::cerr << "box-inspect: bad frame at offset " << c.summary.goodEnd << " ("
              << boxstore::format::frameStatusText(c.summary.stop) << "); the " << (c.data.size() - c.summary.goodEnd)
              << " bytes from there on are not part of the box\n";
}

double loadDouble(const char* p)
{
    uint64_t bits = 0;
    // Little-endian: byte 7 is the most significant, so seven zero bytes and then 0x40 give
    // 0x4000000000000000.
    for (int i = 7; i >= 0; --i) bits = bits << 8 | static_cast<unsigned char>(p[i]);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

std::string number(double d)
{
    char buf[40];
    // 17 significant digits reproduce any double exactly, and %g drops trailing zeros, so 2.0
    // prints as "2".
    std::snprintf(buf, sizeof buf, "%.17g", d);
    return buf;
}

// Renders a value for `get`. Text comes out as its raw bytes.
std::string render(const FrameView& f)
{
    using namespace boxstore::format;
    const std::string_view v = f.value;
    switch (f.valueType) {
        case kString:
            return std::string(v);
        case kNull:
            return "null\n";
        case kInt:
        case kDouble:
            // Both types are read as eight bytes holding a double.
            return number(loadDouble(v.data())) + "\n";
        case kBool:
            // Any nonzero first byte prints true.
            return v[0] ? "true\n" : "false\n";
        case kByteList: {
            std::string out;
            // List values begin after a four-byte field; each following byte prints as two hex
            // digits.
            for (size_t i = 4; i < v.size(); ++i) {
                char buf[4];
                std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(v[i]));
                out += buf;
            }
            return out + "\n";
        }
        case kIntList:
        case kDoubleList: {
            std::string out = "[";
            // Elements are eight bytes each, starting at byte 4; a partial trailing element is not
            // printed.
            for (size_t i = 4; i + 8 <= v.size(); i += 8) out += (i > 4 ? ", " : "") + number(loadDouble(v.data() + i));
            return out + "]\n";
        }
        case kBoolList: {
            std::string out = "[";
            for (size_t i = 4; i < v.size(); ++i) out += std::string(i > 4 ? ", " : "") + (v[i] ? "true" : "false");
            return out + "]\n";
        }
        case kStringList: {
            std::string out = "[";
            size_t p = 4;
            // Each element is a four-byte length followed by its bytes. The loop stops once fewer
            // than four bytes remain, and substr clamps a length that runs past the end.
            for (bool first = true; p + 4 <= v.size(); first = false) {
                uint32_t n = loadU32(v.data() + p);
                p += 4;
                out += (first ? "\"" : ", \"") + printable(v.substr(p, n)) + "\"";
                p += n;
            }
            return out + "]\n";
        }
        default:
            // Any other value type prints as its type name and byte count.
            return "<" + valueTypeName(f.valueType) + ", " + std::to_string(v.size()) + " bytes>\n";
    }
}

uint64_t valueSize(const FrameView& f)
{
    // Deletion frames count as size 0.
    return f.deletion ? 0 : f.value.size();
}

int cmdList(const std::string& path)
{
    auto data = readFile(path);
    // An unreadable file exits with the usage code.
    if (!data) return kExitUsage;
    Contents c = load(std::move(*data));
    // A header row, then one row per live key in file order.
    std::printf("%-10s %-12s %12s  %s\n", "offset", "type", "size", "key");
    for (const auto& [offset, f] : c.live)
        std::printf("%-10" PRIu64 " %-12s %12" PRIu64 "  %s\n", offset,
                    boxstore::format::valueTypeName(f.valueType).c_str(), valueSize(f), keyText(f).c_str());
    warnIfDamaged(c);
    return kExitOk;
}

int cmdGet(const std::string& path, const std::vector<std::string>& rest)
{
    std::optional<uint32_t> intKey;
    std::string key;
    // "--int N" parses N in base 10 and rejects an empty number, trailing characters ("12x") or
    // anything above UINT32_MAX.
    if (rest.size() == 2 && rest[0] == "--int") {
        char* end = nullptr;
        unsigned long n = std::strtoul(rest[1].c_str(), &end, 10);
        if (rest[1].empty() || *end != '\0' || n > UINT32_MAX) return usage();
        intKey = static_cast<uint32_t>(n);
    } else if (rest.size() == 1) {
        key = rest[0];
    } else {
        return usage();
    }
    auto data = readFile(path);
    if (!data) return kExitUsage;
    Contents c = load(std::move(*data));
    // The warning goes to standard error, so standard output carries only the value.
    warnIfDamaged(c);
    // live holds at most one frame per key, so the first match is the current value.
    for (const auto& [offset, f] : c.live) {
        const bool match = intKey ? (f.keyType == boxstore::format::kKeyTypeInt && f.intKey == *intKey)
                                  : (f.keyType == boxstore::format::kKeyTypeText && f.textKey == key);
        if (!match) continue;
        const std::string out = render(f);
        // fwrite writes every byte, embedded NULs included, exactly as stored.
        std::fwrite(out.data(), 1, out.size(), stdout);
        return kExitOk;
    }
    std::cerr << "box-inspect: no key " << (intKey ? "#" + std::to_string(*intKey) : printable(key)) << "\n";
    return kExitNotFound;
}

void printSummary(const std::string& path, const Contents& c)
{
    std::printf("file: %s\n", path.c_str());
    std::printf("size: %zu bytes\n", c.data.size());
    std::printf("frames read: %" PRIu64 "\n", c.summary.frames);
    std::printf("live keys: %zu\n", c.live.size());
    std::printf("superseded frames: %" PRIu64 "\n", c.superseded);
    std::printf("deletion frames: %" PRIu64 "\n", c.deletions);
    if (c.summary.clean) {
        std::printf("status: clean\n");
    } else {
        // Same offset and byte count as the warning list and get print, here on standard output.
        std::printf("status: bad frame at offset %" PRIu64 " (%s); %zu bytes after it\n", c.summary.goodEnd,
                    boxstore::format::frameStatusText(c.summary.stop),
                    static_cast<size_t>(c.data.size() - c.summary.goodEnd));
    }
}

std::string compactSibling(const std::string& path)
{
    // Same stem with the extension replaced: data.box gives data.boxc.
    return utf8Path(pathFromUtf8(path).replace_extension(".boxc"));
}

std::string tailSibling(const std::string& path)
{
    // Appended to the full name: data.box gives data.box.tail.
    return path + ".tail";
}

bool exists(const std::string& path)
{
    return boxstore::detail::pathExists(pathFromUtf8(path));
}

// Mentions the bytes the last recovery cut off, when they are kept.
void noteTail(const std::string& path)
{
    const std::string tail = tailSibling(path);
    std::string error;
    auto file = boxstore::detail::File::open(pathFromUtf8(tail), boxstore::detail::File::Mode::Read, error);
    if (!file.isOpen()) return;
    // Prints -1 as the size when the tail file opens but its size cannot be read.
    std::printf("note: %s holds the %" PRId64
                " bytes the last recovery cut off (not part of the box; kept for examination)\n",
                tail.c_str(), file.size(error));
}

int cmdVerify(const std::string& path)
{
    // A missing box beside a .boxc is reported as damage with exit 1 rather than as an unreadable
    // file.
    if (!exists(path) && exists(compactSibling(path))) {
        std::printf("file: %s\nstatus: missing; %s holds an interrupted rewrite (repair restores it)\n", path.c_str(),
                    compactSibling(path).c_str());
        return kExitDamaged;
    }
    auto data = readFile(path);
    if (!data) return kExitUsage;
    Contents c = load(std::move(*data));
    printSummary(path, c);
    // A leftover .boxc beside an existing box is only noted; it does not change the exit code.
    if (exists(compactSibling(path)))
        std::printf("note: leftover %s (removed when the box is next opened)\n", compactSibling(path).c_str());
    noteTail(path);
    return c.summary.clean ? kExitOk : kExitDamaged;
}

int cmdRepair(const std::string& path)
{
    const fs::path p = pathFromUtf8(path);
    // The store opens boxes by name and folder, so the name is the file's stem and the file must
    // end in .box to be found.
    if (p.extension() != ".box") {
        std::cerr << "box-inspect: repair needs a path ending in .box\n";
        return kExitUsage;
    }
    const std::string name = utf8Path(p.stem());
    // Upper-case stems are refused here; every other name check is left to store.open.
    for (char ch : name) {
        if (ch >= 'A' && ch <= 'Z') {
            std::cerr << "box-inspect: box names are lower-case; " << name << " is not a box name\n";
            return kExitUsage;
        }
    }
    fs::path folder = p.parent_path();
    // A bare file name means the current folder.
    if (folder.empty()) folder = ".";
    boxstore::BoxStore store;
    auto opened = store.open(name, utf8Path(folder));
    if (!opened) {
        std::cerr << "box-inspect: " << opened.error << "\n";
        return kExitUsage;
    }
    // Opening does the recovery, so the box is closed at once and the file is read back to report
    // its state afterwards.
    opened.box->close();
    auto data = readFile(path);
    if (!data) return kExitUsage;
    Contents c = load(std::move(*data));
    printSummary(path, c);
    noteTail(path);
    return c.summary.clean ? kExitOk : kExitDamaged;
}

// The command line as UTF-8: on Windows from the wide command line, since
// argv there is in the ANSI code page.
std::vector<std::string> arguments(int argc, char** argv)
{
#ifdef _WIN32
    (void)argc;
    (void)argv;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> out;
    // Each wide argument becomes UTF-8 through a path conversion; argument 0 is the program.
    for (int i = 0; i < count; ++i) out.push_back(utf8Path(fs::path(wide[i])));
    LocalFree(wide);
    return out;
#else
    return std::vector<std::string>(argv, argv + argc);
#endif
}

}  // namespace

int main(int argc, char** argv)
{
#ifdef _WIN32
    // Values come out byte for byte (no "\r" added before "\n"), and a
    // console shows the UTF-8 of keys and paths as text.
    _setmode(_fileno(stdout), _O_BINARY);
    SetConsoleOutputCP(CP_UTF8);
#endif
    const std::vector<std::string> args = arguments(argc, argv);
    // Needs at least the program, a command and a path.
    if (args.size() < 3) return usage();
    const std::string& cmd = args[1];
    const std::string& path = args[2];
    std::vector<std::string> rest(args.begin() + 3, args.end());
    // list, verify and repair take nothing after the path; get checks its own extra arguments.
    if (cmd == "list" && rest.empty()) return cmdList(path);
    if (cmd == "get") return cmdGet(path, rest);
    if (cmd == "verify" && rest.empty()) return cmdVerify(path);
    if (cmd == "repair" && rest.empty()) return cmdRepair(path);
    return usage();
}
