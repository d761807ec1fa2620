// libFuzzer target: opens arbitrary bytes as a box file through the store and
// compares what it holds afterwards with a walk over the same bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>

#include "box_store/box_store.h"
#include "box_store/format.h"
#include "fuzz_seal.h"

namespace fs = std::filesystem;
namespace fmt = boxstore::format;

namespace {

const fs::path& folder() {
  static const fs::path dir = [] {
    fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    fs::path d = base / ("box-open-fuzz-" + std::to_string(getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

void openAndCompare(const std::string& bytes) {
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
  box->close();
  if (fs::file_size(folder() / "f.box") != summary.goodEnd) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  sealFrames(bytes);
  openAndCompare(bytes);
  return 0;
}
