// libFuzzer target: opens arbitrary bytes as a box file through the store and
// compares what it holds afterwards with a walk over the same bytes.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_map>

#include "box_store/box_store.h"
#include "box_store/format.h"
#include "fuzz_seal.h"

namespace fs = std::filesystem;
namespace fmt = boxstore::format;

namespace {

constexpr const char* kPrefix = "box-open-fuzz-";

// Working folder of this fuzzing process, in memory where the system offers
// it. Removed when the process exits; folders of earlier processes that did
// not exit (a crash found, a kill) are removed when the next one starts.
class WorkFolder {
public:
    WorkFolder()
    {
        const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        removeStale(base);
        path_ = base / (kPrefix + std::to_string(getpid()));
        fs::create_directories(path_);
    }
    ~WorkFolder()
    {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    static void removeStale(const fs::path& base)
    {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(base, ec)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(kPrefix, 0) != 0) continue;
            const long pid = std::strtol(name.c_str() + std::char_traits<char>::length(kPrefix), nullptr, 10);
            if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
                std::error_code ignored;
                fs::remove_all(entry.path(), ignored);
            }
        }
    }
    fs::path path_;
};

const fs::path& folder()
{
    static const WorkFolder work;
    return work.path();
}

std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return std::move(out).str();
}

void openAndCompare(const std::string& bytes)
{
    // What the file should hold: the latest text value of each live text key.
    std::unordered_map<std::string, std::pair<uint8_t, std::string>> expected;
    auto summary = fmt::walk(bytes, [&](const fmt::FrameView& f) {
        if (f.keyType != fmt::kKeyTypeText) return;
        if (f.deletion)
            expected.erase(std::string(f.textKey));
        else
            expected[std::string(f.textKey)] = {f.valueType, std::string(f.value)};
    });

    {
        std::ofstream out(folder() / "f.box", std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    boxstore::BoxStore store;
    auto result = store.open("f", folder().string());
    if (!result) std::abort();
    auto box = result.box;
    if (box->keys().size() != expected.size()) std::abort();
    for (const auto& [key, value] : expected) {
        auto got = box->get(key);
        if (value.first == fmt::kString ? got != value.second : got.has_value()) std::abort();
    }
    if (!box->close()) std::abort();
    if (fs::file_size(folder() / "f.box") != summary.goodEnd) std::abort();
    // What recovery cut off is kept beside the box, byte for byte.
    const fs::path tail = folder() / "f.box.tail";
    if (summary.clean != !fs::exists(tail)) std::abort();
    if (!summary.clean && readAll(tail) != bytes.substr(summary.goodEnd)) std::abort();

    // Nothing of this input is left for the next one.
    for (const char* name : {"f.box", "f.lock", "f.boxc", "f.box.tail"}) {
        std::error_code ec;
        fs::remove(folder() / name, ec);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    sealFrames(bytes);
    openAndCompare(bytes);
    return 0;
}
