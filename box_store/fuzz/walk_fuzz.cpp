// libFuzzer target: arbitrary bytes as the content of a box file.
//
// Each input is walked twice: as it stands (random bytes rarely pass the
// checksum, so this mostly exercises the framing), and after every frame's
// checksum has been recomputed, so that key and value decoding see the
// fuzzer's bytes too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>

#include "box_store/format.h"
#include "fuzz_seal.h"

namespace fmt = boxstore::format;

namespace {

void check(std::string_view bytes)
{
    const uint64_t size = bytes.size();
    std::unordered_map<std::string, uint64_t> latest;
    uint64_t lastEnd = 0;
    auto summary = fmt::walk(bytes, [&](const fmt::FrameView& f) {
        // Frames are contiguous and lie within the data, values within frames.
        if (f.offset != lastEnd || f.length < fmt::kMinFrameLength || f.offset + f.length > size) std::abort();
        const char* frameStart = bytes.data() + f.offset;
        const char* checksum = frameStart + f.length - 4;
        if (f.keyType == fmt::kKeyTypeText &&
            (f.textKey.data() < frameStart || f.textKey.data() + f.textKey.size() > checksum))
            std::abort();
        if (!f.deletion && (f.value.data() < frameStart || f.value.data() + f.value.size() > checksum)) std::abort();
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
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    check(bytes);

    sealFrames(bytes);
    check(bytes);
    return 0;
}
