// On-disk layout of a box file: a sequence of frames, each
//
//   u32 length | u8 key type | key | [u8 value type | value] | u32 crc32
//
// All integers are little-endian. The length covers the whole frame, the
// length field and the checksum included. A text key (key type 1) is a one
// byte count followed by that many UTF-8 bytes; an integer key (key type 0)
// is a u32. A frame whose key ends right before the checksum is a deletion.
// The checksum is the standard CRC-32 (zlib's) of every byte of the frame
// before it.
//
// This header is the low-level layer shared by the store, the inspection
// tool and the fuzzer. It never allocates per frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace boxstore::format {

inline constexpr uint32_t kMinFrameLength = 8;
inline constexpr uint8_t kKeyTypeInt = 0;
inline constexpr uint8_t kKeyTypeText = 1;
inline constexpr size_t kMaxTextKeyBytes = 255;

// Value type bytes.
enum ValueType : uint8_t {
    kNull = 0,
    kInt = 1,         // 8-byte IEEE 754 double
    kDouble = 2,      // 8-byte IEEE 754 double
    kBool = 3,        // 1 byte
    kString = 4,      // u32 byte count + UTF-8 bytes
    kByteList = 5,    // u32 count + bytes
    kIntList = 6,     // u32 count + count doubles
    kDoubleList = 7,  // u32 count + count doubles
    kBoolList = 8,    // u32 count + count bytes
    kStringList = 9,  // u32 count + count (u32 byte count + bytes)
    kList = 10,       // u32 count + count values (each with its type byte)
    kMap = 11,        // u32 count + count (key value, value value) pairs
    kRefList = 12,    // u32 count + u8 box name count + name + count keys
    kLastKnownType = kRefList,
};

// Name of a value type for display ("text", "null", ...). Unknown types give
// "kind-<n>".
std::string valueTypeName(uint8_t type);

// One decoded frame. The views point into the buffer handed to readFrame.
struct FrameView {
    uint64_t offset = 0;
    uint32_t length = 0;
    uint8_t keyType = kKeyTypeText;
    std::string_view textKey;  // for text keys
    uint32_t intKey = 0;       // for integer keys
    bool deletion = false;
    uint8_t valueType = kNull;
    // Encoded value after the type byte; for text this is just the UTF-8 bytes
    // (the count is stripped).
    std::string_view value;
};

enum class FrameStatus {
    Ok,
    End,        // offset is exactly the end of the data
    Truncated,  // fewer bytes left than the frame needs
    BadLength,  // length field below the minimum
    BadChecksum,
    BadKey,    // unknown key type or key running past the checksum
    BadValue,  // value type that cannot be sized or value running past the checksum
};

const char* frameStatusText(FrameStatus status);

// Decodes the frame at `offset` of `data`.
FrameStatus readFrame(std::string_view data, uint64_t offset, FrameView& out);

struct WalkSummary {
    bool clean = true;     // walked to the exact end of the data
    uint64_t goodEnd = 0;  // end of the last good frame = offset of the first bad one
    uint64_t frames = 0;   // good frames read
    FrameStatus stop = FrameStatus::End;
};

// Walks the frames of `data` from offset 0, calling onFrame(const FrameView&)
// for each good frame, and stops at the first bad one.
template <class OnFrame>
WalkSummary walk(std::string_view data, OnFrame&& onFrame)
{
    WalkSummary summary;
    FrameView frame;
    uint64_t offset = 0;
    for (;;) {
        FrameStatus status = readFrame(data, offset, frame);
        if (status != FrameStatus::Ok) {
            summary.clean = status == FrameStatus::End;
            summary.stop = status;
            break;
        }
        onFrame(static_cast<const FrameView&>(frame));
        ++summary.frames;
        offset += frame.length;
    }
    summary.goodEnd = offset;
    return summary;
}

// CRC-32 as used by the checksum field.
uint32_t crc32(const void* data, size_t size, uint32_t crc = 0);

// Size in bytes of an encoded text-key frame holding a text value (or a
// deletion frame when `deletion`).
uint64_t textFrameSize(std::string_view key, size_t valueBytes, bool deletion);

// Appends one text-key frame to `out`: a text value, or a deletion when
// `value` is null. The caller checks the key length (at most 255 bytes) and
// the frame size (it must fit the u32 length field) beforehand; see
// textFrameFits.
void appendTextFrame(std::string& out, std::string_view key, const std::string_view* value);
// The same frame in three parts, for a value written from where it lies: this appends what
// precedes the value and returns its checksum, which the caller continues over the value
// (crc32(value, size, crc)) and appends (appendU32) after it.
uint32_t appendTextFrameHead(std::string& out, std::string_view key, size_t valueBytes);

// Whether a text-key frame with this key and value can be encoded: the key
// count is one byte and the frame length a u32.
bool textFrameFits(std::string_view key, size_t valueBytes);

inline uint32_t loadU32(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

inline void appendU32(std::string& out, uint32_t v)
{
    char b[4] = {char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char((v >> 24) & 0xff)};
    out.append(b, 4);
}

}  // namespace boxstore::format
