#pragma once
// Generators of realistic catalogue data for the benchmarks: M3U playlists and Xtream Codes
// list replies shaped like real providers' (escaped slashes, unused keys, long plots).
#include <cstddef>
#include <string>
#include <vector>

namespace catalog_bench {

// `entries` entries: 40 % live channels, 40 % "/movie/" and 20 % "/series/" episodes named
// like "Show S01 E02" (episodes of one series follow each other). About 275 bytes each.
std::string makeM3U(std::size_t entries, unsigned seed = 1);

// get_vod_streams reply with `count` movies, about 450 bytes each.
std::string makeVodStreams(std::size_t count, unsigned seed = 2);
// get_series reply with `count` series (long plots, backdrop lists).
std::string makeSeriesList(std::size_t count, unsigned seed = 3);
// get_live_streams reply with `count` channels.
std::string makeLiveStreams(std::size_t count, unsigned seed = 4);
// A category list reply.
std::string makeCategories(std::size_t count, unsigned seed = 5);

// Movie-like titles.
std::vector<std::string> makeTitles(std::size_t count, unsigned seed = 6);

}  // namespace catalog_bench
