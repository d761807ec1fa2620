// libFuzzer target for the programme guide reader and the guide's saved form.
#include "catalog/xmltv_guide.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check(bool condition)
{
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tavlo::xmltv;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ChannelKeys keys;
    keys.addChannel("a", "Channel B");
    keys.addChannel("", "c");
    const Window window{0, 4102444800};

    // In one piece and in pieces cut by the first byte: the same guide either way.
    Reader whole(keys, window);
    whole.feed(bytes);
    const Outcome wholeOutcome = whole.endDocument();
    Guide a = whole.takeGuide();
    const std::size_t piece = size ? 1 + data[0] % 17 : 1;
    Reader cut(keys, window);
    for (std::size_t at = 0; at < size; at += piece) cut.feed(bytes.substr(at, piece));
    const Outcome cutOutcome = cut.endDocument();
    Guide b = cut.takeGuide();
    if (wholeOutcome != Outcome::failed && cutOutcome != Outcome::failed) {
        check(wholeOutcome == cutOutcome);
        check(a.encode() == b.encode());
    }

    // Invariants of a kept guide, and its saved form reads back the same.
    for (const auto& [key, channel] : a.channels()) {
        check(!channel.programmes.empty());
        for (std::size_t i = 0; i < channel.programmes.size(); ++i) {
            check(channel.programmes[i].stop >= channel.programmes[i].start);
            check(window.overlaps(channel.programmes[i].start, channel.programmes[i].stop));
            if (i) check(channel.programmes[i - 1].start < channel.programmes[i].start);
        }
    }
    const std::string saved = a.encode();
    auto back = Guide::decode(saved);
    check(back.ok());
    check(back->encode() == saved);

    // Any input as a saved form: an error or a guide, never a crash.
    (void)Guide::decode(bytes);
    (void)parseTime(bytes);
    return 0;
}
