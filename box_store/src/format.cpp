/*
 * Encodes and decodes the store's frames: a 32-bit length, a key (text with a one-byte count, or a
 * 32-bit integer), an optional typed value, and a CRC-32 over everything before it. readFrame
 * checks length and checksum before it parses anything, then returns views into the caller's
 * buffer, so that buffer must outlive the FrameView. A frame with nothing after its key is a
 * deletion. Only text values are decoded; other values are just walked by skipValues to find where
 * they end. Writers build text frames with appendTextFrame, or with appendTextFrameHead when the
 * value bytes come separately.
 */
#include "box_store/format.h"

#include <zlib.h>

#include <limits>

namespace boxstore::format {

// Codes outside the known set are named by their number: 200 gives "kind-200".
std::string valueTypeName(uint8_t type)
{
    switch (type) {
        case kNull:
            return "null";
        case kInt:
            return "int";
        case kDouble:
            return "double";
        case kBool:
            return "bool";
        case kString:
            return "text";
        case kByteList:
            return "byte-list";
        case kIntList:
            return "int-list";
        case kDoubleList:
            return "double-list";
        case kBoolList:
            return "bool-list";
        case kStringList:
            return "text-list";
        case kList:
            return "list";
        case kMap:
            return "map";
        case kRefList:
            return "ref-list";
        default:
            return "kind-" + std::to_string(type);
    }
}

const char* frameStatusText(FrameStatus status)
{
    switch (status) {
        case FrameStatus::Ok:
            return "ok";
        case FrameStatus::End:
            return "end of file";
        case FrameStatus::Truncated:
            return "frame runs past the end of the file";
        case FrameStatus::BadLength:
            return "frame length below 8";
        case FrameStatus::BadChecksum:
            return "checksum mismatch";
        case FrameStatus::BadKey:
            return "malformed key";
        case FrameStatus::BadValue:
            return "malformed or unknown value";
    }
    return "?";
}

// Wraps zlib's crc32_z, whose length is size-based; passing an earlier result as `crc` continues
// one checksum across several pieces.
uint32_t crc32(const void* data, size_t size, uint32_t crc)
{
    return static_cast<uint32_t>(::crc32_z(crc, static_cast<const Bytef*>(data), static_cast<z_size_t>(size)));
}

namespace {

// Cursor over [p, end) that never reads past end.
struct Cursor {
    const char* p;
    const char* end;

    uint64_t left() const { return static_cast<uint64_t>(end - p); }
    // Compares against left() before moving, so a huge count from damaged data fails instead of
    // pushing p past end.
    bool skip(uint64_t n)
    {
        if (n > left()) return false;
        p += n;
        return true;
    }
    bool u8(uint8_t& v)
    {
        if (p == end) return false;
        v = static_cast<uint8_t>(*p++);
        return true;
    }
    bool u32(uint32_t& v)
    {
        if (left() < 4) return false;
        v = loadU32(p);
        p += 4;
        return true;
    }
};

// Same key layout as readFrame: a type byte, then either a count byte and that many text bytes or
// four integer bytes; any other type byte fails.
bool skipKey(Cursor& c)
{
    uint8_t keyType;
    if (!c.u8(keyType)) return false;
    if (keyType == kKeyTypeText) {
        uint8_t count;
        return c.u8(count) && c.skip(count);
    }
    if (keyType == kKeyTypeInt) return c.skip(4);
    return false;
}

// Skips `pending` consecutive values (each with its type byte). Lists and maps
// of values only add to the number of values still to come, so nesting needs
// neither recursion nor a stack.
bool skipValues(Cursor& c, uint64_t pending)
{
    while (pending > 0) {
        --pending;
        uint8_t type;
        if (!c.u8(type)) return false;
        uint32_t n;
        switch (type) {
            case kNull:
                break;
            case kInt:
            case kDouble:
                if (!c.skip(8)) return false;
                break;
            case kBool:
                if (!c.skip(1)) return false;
                break;
            case kString:
            case kByteList:
            case kBoolList:
                if (!c.u32(n) || !c.skip(n)) return false;
                break;
            case kIntList:
            case kDoubleList:
                // Widened to 64 bits before multiplying, so a count near 2^32 cannot wrap.
                if (!c.u32(n) || !c.skip(uint64_t(n) * 8)) return false;
                break;
            case kStringList:
                if (!c.u32(n)) return false;
                for (uint32_t i = 0; i < n; ++i) {
                    uint32_t len;
                    if (!c.u32(len) || !c.skip(len)) return false;
                }
                break;
            case kList:
                if (!c.u32(n)) return false;
                // A list of three ints: pending goes from 0 to 3, and the next three kInt values
                // use it up.
                pending += n;
                break;
            case kMap:
                if (!c.u32(n)) return false;
                // Each map entry is two full typed values, key and data, hence twice the count.
                pending += uint64_t(n) * 2;
                break;
            case kRefList: {
                uint8_t nameLen;
                // A count, a name with a one-byte length, then `n` keys in frame-key layout.
                if (!c.u32(n) || !c.u8(nameLen) || !c.skip(nameLen)) return false;
                for (uint32_t i = 0; i < n; ++i)
                    if (!skipKey(c)) return false;
                break;
            }
            default:
                // Registered record kinds carry an encoding only their adapter knows;
                // without it the value cannot be sized or checked.
                return false;
        }
    }
    return true;
}

}  // namespace

FrameStatus readFrame(std::string_view data, uint64_t offset, FrameView& out)
{
    const uint64_t size = data.size();
    // An offset exactly at the end is a clean end, not damage, so a scan stops there.
    if (offset == size) return FrameStatus::End;
    if (offset > size || size - offset < 4) return FrameStatus::Truncated;
    const char* base = data.data() + offset;
    const uint32_t length = loadU32(base);
    // Lengths below kMinFrameLength are refused before length - 4 is used to find the checksum.
    if (length < kMinFrameLength) return FrameStatus::BadLength;
    if (size - offset < length) return FrameStatus::Truncated;
    const uint32_t stored = loadU32(base + length - 4);
    if (crc32(base, length - 4) != stored) return FrameStatus::BadChecksum;

    out.offset = offset;
    out.length = length;
    // The cursor covers only the body between the length and the checksum, so parsing can never
    // read into the checksum.
    Cursor c{base + 4, base + length - 4};
    if (!c.u8(out.keyType)) return FrameStatus::BadKey;
    if (out.keyType == kKeyTypeText) {
        uint8_t count;
        if (!c.u8(count) || count > c.left()) return FrameStatus::BadKey;
        out.textKey = std::string_view(c.p, count);
        out.intKey = 0;
        c.p += count;
    } else if (out.keyType == kKeyTypeInt) {
        if (!c.u32(out.intKey)) return FrameStatus::BadKey;
        out.textKey = {};
    } else {
        return FrameStatus::BadKey;
    }

    if (c.p == c.end) {
        out.deletion = true;
        out.valueType = kNull;
        out.value = {};
        return FrameStatus::Ok;
    }
    out.deletion = false;
    // The type byte is only looked at, not consumed, so skipValues below reads it as part of the
    // value.
    out.valueType = static_cast<uint8_t>(*c.p);
    if (out.valueType == kString) {
        // The common case, decoded directly.
        ++c.p;
        uint32_t n;
        if (!c.u32(n) || n > c.left()) return FrameStatus::BadValue;
        out.value = std::string_view(c.p, n);
        return FrameStatus::Ok;
    }
    const char* valueStart = c.p + 1;
    if (!skipValues(c, 1)) return FrameStatus::BadValue;
    // `value` leaves out the outer type byte but keeps any nested type bytes.
    out.value = std::string_view(valueStart, static_cast<size_t>(c.p - valueStart));
    return FrameStatus::Ok;
}

// Refuses keys over kMaxTextKeyBytes, then sizes the frame in 64 bits so the comparison with
// UINT32_MAX cannot overflow itself.
bool textFrameFits(std::string_view key, size_t valueBytes)
{
    if (key.size() > kMaxTextKeyBytes) return false;
    return textFrameSize(key, valueBytes, false) <= std::numeric_limits<uint32_t>::max();
}

uint64_t textFrameSize(std::string_view key, size_t valueBytes, bool deletion)
{
    // 4 length + 1 key type + 1 key count + key + 4 CRC; a value adds 1 type + 4 count + its
    // bytes. Key "ab" with a 10-byte value: 12 + 15 = 27.
    uint64_t size = 4 + 1 + 1 + key.size() + 4;
    if (!deletion) size += 1 + 4 + uint64_t(valueBytes);
    return size;
}

void appendTextFrame(std::string& out, std::string_view key, const std::string_view* value)
{
    const size_t start = out.size();
    // A null `value` writes a deletion frame with no value part.
    const auto length = static_cast<uint32_t>(textFrameSize(key, value ? value->size() : 0, value == nullptr));
    appendU32(out, length);
    out.push_back(static_cast<char>(kKeyTypeText));
    // Only the low byte of the key size is kept, so callers check keys with textFrameFits first.
    out.push_back(static_cast<char>(key.size() & 0xff));
    out.append(key);
    if (value) {
        out.push_back(static_cast<char>(kString));
        appendU32(out, static_cast<uint32_t>(value->size()));
        out.append(*value);
    }
    // The CRC covers this frame alone, from its length field on, not earlier content of `out`.
    appendU32(out, crc32(out.data() + start, out.size() - start));
}

// Writes everything up to the value bytes, with the length already counting them, and returns the
// CRC so far; neither the value nor the checksum is appended.
uint32_t appendTextFrameHead(std::string& out, std::string_view key, size_t valueBytes)
{
    const size_t start = out.size();
    appendU32(out, static_cast<uint32_t>(textFrameSize(key, valueBytes, false)));
    out.push_back(static_cast<char>(kKeyTypeText));
    out.push_back(static_cast<char>(key.size() & 0xff));
    out.append(key);
    out.push_back(static_cast<char>(kString));
    appendU32(out, static_cast<uint32_t>(valueBytes));
    return crc32(out.data() + start, out.size() - start);
}

}  // namespace boxstore::format
