/*
 * Writes PNG files by hand around zlib and draws the generated pictures. renderArtwork turns a
 * text key into a raw RGB buffer. Its colours, pattern and geometry all come from bits of one
 * hash, so the same key gives the same pixels. encodePng adds a zero filter byte to each row,
 * deflates the rows as one stream and wraps it in IHDR, IDAT and IEND chunks. imageSizeForKind
 * names the width and height to use for each kind of picture. encodePng rejects any buffer that is
 * not exactly width*height*3 bytes.
 */
#include "png.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>

#include "rng.h"

namespace provsim {

namespace {

// Big-endian, as PNG stores every length, dimension and CRC.
void putU32(std::string& out, uint32_t v)
{
    out.push_back(static_cast<char>((v >> 24) & 0xFF));
    out.push_back(static_cast<char>((v >> 16) & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
    out.push_back(static_cast<char>(v & 0xFF));
}

// A chunk is length, type, data and CRC. The CRC covers type and data but not the length, which is
// why start is taken after putU32.
void putChunk(std::string& out, const char type[4], std::string_view data)
{
    putU32(out, static_cast<uint32_t>(data.size()));
    size_t start = out.size();
    out.append(type, 4);
    out.append(data);
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(out.data() + start), static_cast<uInt>(out.size() - start));
    putU32(out, static_cast<uint32_t>(crc));
}

struct Rgb {
    uint8_t r, g, b;
};

// HSV to RGB with h in degrees and s, v in 0..1. fmod wraps hues from 360 up, e.g. 390 becomes 30,
// in the red-to-yellow sector.
Rgb hsv(double h, double s, double v)
{
    h = std::fmod(h, 360.0);
    double c = v * s;
    double x = c * (1 - std::fabs(std::fmod(h / 60.0, 2) - 1));
    double m = v - c;
    double r = 0, g = 0, b = 0;
    if (h < 60) {
        r = c;
        g = x;
    } else if (h < 120) {
        r = x;
        g = c;
    } else if (h < 180) {
        g = c;
        b = x;
    } else if (h < 240) {
        g = x;
        b = c;
    } else if (h < 300) {
        r = x;
        b = c;
    } else {
        r = c;
        b = x;
    }
    // m lifts each channel to the colour's minimum. clamp keeps rounding from passing 255.
    auto to8 = [&](double t) { return static_cast<uint8_t>(std::clamp((t + m) * 255.0, 0.0, 255.0)); };
    return {to8(r), to8(g), to8(b)};
}

}  // namespace

std::string encodePng(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb)
{
    // Zero or over-8192 sizes give an empty result, as does a buffer of the wrong length. For
    // example, a 200x300 poster must be exactly 180000 bytes.
    if (width == 0 || height == 0 || width > 8192 || height > 8192) return {};
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    if (rgb.size() != rowBytes * height) return {};

    // Every row starts with filter type 0 (none).
    std::string raw;
    // Each row grows by one byte for its filter type.
    raw.reserve((rowBytes + 1) * height);
    for (uint32_t y = 0; y < height; ++y) {
        raw.push_back('\0');
        raw.append(reinterpret_cast<const char*>(rgb.data() + y * rowBytes), rowBytes);
    }
    // compressBound gives the worst-case deflate size, so compress2 cannot run out of room.
    // packedSize is then updated to the real length.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), 6) != Z_OK) {
        return {};
    }
    packed.resize(packedSize);

    // The fixed eight-byte PNG file signature.
    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    putU32(ihdr, width);
    putU32(ihdr, height);
    ihdr.push_back(8);  // bit depth
    ihdr.push_back(2);  // colour type: RGB
    ihdr.push_back(0);  // deflate
    ihdr.push_back(0);  // standard filters
    ihdr.push_back(0);  // no interlace
    putChunk(out, "IHDR", ihdr);
    putChunk(out, "IDAT", packed);
    putChunk(out, "IEND", {});
    return out;
}

// Each property reads its own slice of the 64-bit hash. The low bits give the hue and the bits
// from 12 the foreground's extra turn. Bits from 20 pick the pattern and bits from 24 a period of
// 12 to 31 pixels. Bits from 32 and 40 place the centre at 30% to 69% of each side, and bits from
// 48 set the radius at 18% to 32% of the shorter side.
std::vector<uint8_t> renderArtwork(std::string_view key, uint32_t w, uint32_t h)
{
    const uint64_t seed = hashText(key);
    const double hue = static_cast<double>(seed % 360);
    const Rgb bg = hsv(hue, 0.55, 0.45);
    // The foreground is turned 150 to 209 degrees from the background hue.
    const Rgb fg = hsv(hue + 150 + static_cast<double>((seed >> 12) % 60), 0.65, 0.9);
    const Rgb edge = hsv(hue, 0.3, 0.85);
    const int pattern = static_cast<int>((seed >> 20) % 4);
    const int period = 12 + static_cast<int>((seed >> 24) % 20);
    const double cx = w * (0.3 + ((seed >> 32) % 40) / 100.0);
    const double cy = h * (0.3 + ((seed >> 40) % 40) / 100.0);
    const double radius = std::min(w, h) * (0.18 + ((seed >> 48) % 15) / 100.0);
    // A fortieth of the shorter side, but at least 2 pixels: a 200x300 poster gets 5, a 320x180
    // backdrop 180/40 = 4.
    const uint32_t border = std::max<uint32_t>(2, std::min(w, h) / 40);

    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 3);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            bool on = false;
            switch (pattern) {
                case 0:
                    on = ((x + y) / period) % 2 == 0;
                    break;  // diagonal stripes
                case 1:
                    on = ((x / period) + (y / period)) % 2 == 0;
                    break;  // checks
                case 2:
                    on = std::hypot(x - cx, y - cy) < radius;
                    break;  // disc
                default:
                    on = static_cast<int>(std::hypot(x - cx, y - cy)) / period % 2 == 0;
                    break;  // rings
            }
            Rgb c = on ? fg : bg;
            // The border colour overrides the pattern.
            if (x < border || y < border || x >= w - border || y >= h - border) c = edge;
            // A soft vertical fade keeps the pictures from looking flat.
            double shade = 0.75 + 0.25 * (1.0 - static_cast<double>(y) / h);
            // shade runs from 1.0 on the top row toward 0.75 at the bottom. Halfway down, each
            // channel is scaled by 0.875 and truncated.
            uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = static_cast<uint8_t>(c.r * shade);
            p[1] = static_cast<uint8_t>(c.g * shade);
            p[2] = static_cast<uint8_t>(c.b * shade);
        }
    }
    return px;
}

// Unknown kinds return false and leave out untouched. Poster, cover and season share one 200x300
// size.
bool imageSizeForKind(std::string_view kind, ImageSize& out)
{
    if (kind == "poster" || kind == "cover" || kind == "season")
        out = {200, 300};
    else if (kind == "logo")
        out = {160, 160};
    else if (kind == "backdrop" || kind == "episode")
        out = {320, 180};
    else if (kind == "portrait")
        out = {220, 330};
    else
        return false;
    return true;
}

}  // namespace provsim
