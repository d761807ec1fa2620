// Minimal PNG writer (8-bit RGB, zlib from the system) and the generated
// artwork the simulator serves as posters, logos and portraits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace provsim {

// rgb holds width*height*3 bytes, row by row. Returns the PNG file bytes, or an
// empty string when the sizes do not fit.
std::string encodePng(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb);

// Artwork for one picture: a background colour and a pattern chosen from the
// key, so every id gets its own picture and the same id always the same one.
std::vector<uint8_t> renderArtwork(std::string_view key, uint32_t width, uint32_t height);

// Pixel size used for each kind of picture (poster, logo, backdrop, ...).
struct ImageSize {
    uint32_t width;
    uint32_t height;
};
bool imageSizeForKind(std::string_view kind, ImageSize& out);

}  // namespace provsim
