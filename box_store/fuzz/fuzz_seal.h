// Recomputes the checksum of every frame the length fields of `bytes`
// describe, so that fuzzed frames get past the checksum and reach decoding.
#pragma once

#include <string>

#include "box_store/format.h"

inline void sealFrames(std::string& bytes)
{
    namespace fmt = boxstore::format;
    const size_t size = bytes.size();
    size_t offset = 0;
    while (size - offset >= 4) {
        const uint32_t length = fmt::loadU32(bytes.data() + offset);
        if (length < fmt::kMinFrameLength || length > size - offset) break;
        std::string sealed;
        fmt::appendU32(sealed, fmt::crc32(bytes.data() + offset, length - 4));
        bytes.replace(offset + length - 4, 4, sealed);
        offset += length;
    }
}
