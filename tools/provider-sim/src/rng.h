// Stateless hashing used to derive every generated value from (seed, kind, index),
// so any item can be produced on its own, in any order, always the same.
#pragma once

#include <cstdint>
#include <string_view>

namespace provsim {

inline uint64_t mix64(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

inline uint64_t hashOf(uint64_t a, uint64_t b = 0, uint64_t c = 0, uint64_t d = 0)
{
    return mix64(mix64(mix64(mix64(a) ^ b) ^ c) ^ d);
}

inline uint64_t hashText(std::string_view s)
{
    uint64_t h = 1469598103934665603ull;  // FNV-1a, then mixed
    for (char c : s) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return mix64(h);
}

// Uniform-ish pick in [0, n).
inline uint64_t pick(uint64_t h, uint64_t n)
{
    return n ? h % n : 0;
}

}  // namespace provsim
