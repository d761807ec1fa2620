// libFuzzer target: arbitrary bytes as the content of a box file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>

#include "box_store/format.h"

namespace fmt = boxstore::format;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::unordered_map<std::string, uint64_t> latest;
  uint64_t lastEnd = 0;
  auto summary = fmt::walk(bytes, [&](const fmt::FrameView& f) {
    // Frames are contiguous and lie within the data, values within frames.
    if (f.offset != lastEnd || f.length < fmt::kMinFrameLength || f.offset + f.length > size)
      std::abort();
    if (!f.deletion) {
      const char* frameEnd = bytes.data() + f.offset + f.length;
      if (f.value.data() < bytes.data() + f.offset || f.value.data() + f.value.size() > frameEnd - 4)
        std::abort();
    }
    lastEnd = f.offset + f.length;
    if (f.keyType == fmt::kKeyTypeText) {
      if (f.deletion)
        latest.erase(std::string(f.textKey));
      else
        latest[std::string(f.textKey)] = f.offset;
    }
  });
  if (summary.goodEnd != lastEnd || summary.goodEnd > size) std::abort();
  if (summary.clean != (summary.goodEnd == size)) std::abort();
  // The good prefix on its own walks clean with the same frames: this is what
  // opening leaves behind after cutting the damaged tail.
  auto again = fmt::walk(bytes.substr(0, summary.goodEnd), [](const fmt::FrameView&) {});
  if (!again.clean || again.frames != summary.frames) std::abort();
  return 0;
}
