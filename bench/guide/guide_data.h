#pragma once
// A generated XMLTV guide shaped like a provider's full guide, and a playlist for part of
// its channels. Programmes depend only on their channel and time, so a guide with fewer
// channels holds exactly the same programmes for the channels it shares with a larger one.
#include <cstddef>
#include <cstdint>
#include <string>

namespace guide_bench {

struct GuideShape {
    std::size_t channels = 10000;
    int days = 7;
    std::int64_t firstDay = 0;  // Unix seconds of the first day's midnight (UTC)
};

// Writes the guide as plain XML to `path` (streamed: memory stays small) and, when
// `gzipPath` is not empty, the same bytes gzip-compressed. Answers the plain size in bytes.
std::uint64_t writeGuide(const GuideShape& shape, const std::string& path, const std::string& gzipPath);

// An M3U playlist of `count` of the guide's first `fromChannels` channels (evenly spread):
// most with a tvg-id, one in ten only with its display name (in another case) to be matched
// by name.
std::string makePlaylist(std::size_t fromChannels, std::size_t count);

}  // namespace guide_bench
