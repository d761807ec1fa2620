/*
 * Turns a playlist text into one quoted JSON string and back. The encoder first mends invalid
 * UTF-8 by a QString round trip, then counts the escapes so the output is allocated once at its
 * exact size, and copies the runs between the special bytes that findSpecial finds. The decoder
 * trims JSON blanks, checks the quotes and the UTF-8, then copies runs the same way and expands
 * each escape in place. Every escape decodes to fewer bytes than it takes, so a buffer sized to
 * the quoted content suffices and is only truncated at the end.
 */
#include "catalog/m3u_saved_copy.h"

#include "models/arena.h"

#include <QString>

#include <simdjson.h>

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavlo {

namespace {

// Bytes a JSON string must escape: the quote, the backslash and the controls.
inline bool needsEscape(unsigned char c)
{
    return c < 0x20 || c == '"' || c == '\\';
}

// Position of the first byte at or after `from` that is a quote, a backslash or a control.
std::size_t findSpecial(const char* data, std::size_t size, std::size_t from)
{
    std::size_t i = from;
#if defined(__SSE2__)
    // With SSE2, 16 bytes are tested per step; the scalar loop below finishes the last fewer than
    // 16 bytes, or all of them when SSE2 is absent.
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), space = _mm_set1_epi8(0x20);
    const __m128i signBit = _mm_set1_epi8(char(0x80));
    for (; i + 16 <= size; i += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        // Unsigned b < 0x20 as a signed compare with the sign bits flipped.
        const __m128i control = _mm_cmplt_epi8(_mm_xor_si128(b, signBit), _mm_xor_si128(space, signBit));
        // Example of the flipped compare: 0x05 becomes 0x85 (-123), which is below 0xA0 (-96), so
        // it is a hit; a UTF-8 byte 0xC3 becomes 0x43 (67), which is not below it, so bytes from
        // 0x80 up never count as controls.
        const __m128i hits =
            _mm_or_si128(control, _mm_or_si128(_mm_cmpeq_epi8(b, quote), _mm_cmpeq_epi8(b, backslash)));
        // movemask sets bit k for a hit at byte k, so the lowest set bit is the first hit in this
        // block; a zero mask moves on to the next 16 bytes.
        if (const unsigned mask = unsigned(_mm_movemask_epi8(hits))) return i + unsigned(__builtin_ctz(mask));
    }
#endif
    for (; i < size; ++i)
        if (needsEscape(static_cast<unsigned char>(data[i]))) return i;
    // Returning size means no special byte is left; both callers treat it as the end.
    return size;
}

// Value of one hex digit in either case, or -1 for any other character.
int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads exactly four hex digits at p into value, e.g. "00e9" gives 233; fails when fewer than four
// bytes remain before end or one is not hex, and value may then be partly written.
bool readHex4(const char* p, const char* end, unsigned& value)
{
    if (end - p < 4) return false;
    value = 0;
    for (int k = 0; k < 4; ++k) {
        const int h = hexValue(p[k]);
        if (h < 0) return false;
        value = value * 16 + unsigned(h);
    }
    return true;
}

// Writes cp as 1 to 4 UTF-8 bytes and returns the position after them; e.g. 0xE9 gives 0xC3 (0xC0
// | 3) and 0xA9 (0x80 | 0x29). The decoder keeps cp out of the surrogate range and at most
// 0x10FFFF.
char* appendUtf8(char* out, char32_t cp)
{
    if (cp < 0x80) {
        *out++ = char(cp);
    } else if (cp < 0x800) {
        *out++ = char(0xC0 | (cp >> 6));
        *out++ = char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = char(0xE0 | (cp >> 12));
        *out++ = char(0x80 | ((cp >> 6) & 0x3F));
        *out++ = char(0x80 | (cp & 0x3F));
    } else {
        *out++ = char(0xF0 | (cp >> 18));
        *out++ = char(0x80 | ((cp >> 12) & 0x3F));
        *out++ = char(0x80 | ((cp >> 6) & 0x3F));
        *out++ = char(0x80 | (cp & 0x3F));
    }
    return out;
}

// The four blank bytes JSON allows around a value.
bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

QByteArray encodeM3USavedCopy(std::string_view text)
{
    QByteArray sanitized;
    // The QString round trip replaces broken sequences; sanitized must outlive text, which now
    // points into it.
    if (!simdjson::validate_utf8(text.data(), text.size())) {
        sanitized = QString::fromUtf8(text.data(), qsizetype(text.size())).toUtf8();
        text = std::string_view(sanitized.constData(), std::size_t(sanitized.size()));
    }
    // First the exact size, then one pass of copies.
    std::size_t extra = 0;
    for (std::size_t i = findSpecial(text.data(), text.size(), 0); i < text.size();
         i = findSpecial(text.data(), text.size(), i + 1)) {
        const char c = text[i];
        extra += (c == '"' || c == '\\' || c == '\n' || c == '\r' || c == '\t') ? 1 : 5;
    }
    QByteArray out(qsizetype(text.size() + extra + 2), Qt::Uninitialized);
    adviseHugePages(out.data(), std::size_t(out.size()));
    char* o = out.data();
    *o++ = '"';
    static const char hex[] = "0123456789abcdef";
    std::size_t run = 0;
    // Copying pass: each step copies the run from `run` up to the special byte at i, then writes
    // its escape; when i reaches the end the tail is copied and the loop stops, filling exactly
    // the counted size.
    for (std::size_t i = findSpecial(text.data(), text.size(), 0);; i = findSpecial(text.data(), text.size(), i + 1)) {
        std::memcpy(o, text.data() + run, i - run);
        o += i - run;
        if (i >= text.size()) break;
        const auto c = static_cast<unsigned char>(text[i]);
        *o++ = '\\';
        switch (c) {
            case '"':
                *o++ = '"';
                break;
            case '\\':
                *o++ = '\\';
                break;
            case '\n':
                *o++ = 'n';
                break;
            case '\r':
                *o++ = 'r';
                break;
            case '\t':
                *o++ = 't';
                break;
            default:
                *o++ = 'u';
                *o++ = '0';
                *o++ = '0';
                *o++ = hex[c >> 4];
                *o++ = hex[c & 0xF];
        }
        run = i + 1;
    }
    *o++ = '"';
    return out;
}

Result<QByteArray> decodeM3USavedCopy(std::string_view json)
{
    // Every failure is a NotJson error naming its reason.
    const auto bad = [](const char* what) {
        return Error{ErrorCode::NotJson,
                     QStringLiteral("the saved playlist is not a JSON string: %1").arg(QLatin1String(what))};
    };
    // Blanks around the value are dropped, so a copy with a line end after it still decodes.
    std::size_t begin = 0, end = json.size();
    while (begin < end && isJsonSpace(json[begin])) ++begin;
    while (end > begin && isJsonSpace(json[end - 1])) --end;
    // At least the two quotes must remain: a lone quote fails here, while two quotes give an empty
    // text.
    if (end - begin < 2 || json[begin] != '"' || json[end - 1] != '"') return bad("no quotes around it");
    if (!simdjson::validate_utf8(json.data() + begin, end - begin)) return bad("invalid UTF-8");
    const char* const data = json.data();
    const std::size_t last = end - 1;  // the closing quote
    // Sized to the bytes between the quotes; decoding can only shrink them.
    QByteArray out(qsizetype(last - begin - 1), Qt::Uninitialized);
    adviseHugePages(out.data(), std::size_t(out.size()));
    char* o = out.data();
    std::size_t run = begin + 1;
    while (true) {
        // Scanning stops at the closing quote, so a quote found before it is an unescaped one.
        const std::size_t i = findSpecial(data, last, run);
        std::memcpy(o, data + run, i - run);
        o += i - run;
        if (i >= last) break;
        // An unescaped inner quote, as in "a" "b", means text follows the string; a raw control
        // such as a tab is refused.
        if (data[i] != '\\') return bad(data[i] == '"' ? "text after the string" : "an unescaped control character");
        // A backslash right before the closing quote has no escape letter left.
        if (i + 1 >= last) return bad("a cut escape");
        const char e = data[i + 1];
        run = i + 2;
        switch (e) {
            case '"':
                *o++ = '"';
                break;
            case '\\':
                *o++ = '\\';
                break;
            case '/':
                *o++ = '/';
                break;
            case 'b':
                *o++ = '\b';
                break;
            case 'f':
                *o++ = '\f';
                break;
            case 'n':
                *o++ = '\n';
                break;
            case 'r':
                *o++ = '\r';
                break;
            case 't':
                *o++ = '\t';
                break;
            case 'u': {
                unsigned unit;
                // The end bound keeps the closing quote out of the four hex digits.
                if (!readHex4(data + run, data + last, unit)) return bad("a bad \\u escape");
                run += 4;
                char32_t cp = unit;
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    unsigned low;
                    if (last - run < 6 || data[run] != '\\' || data[run + 1] != 'u' ||
                        !readHex4(data + run + 2, data + last, low) || low < 0xDC00 || low > 0xDFFF)
                        return bad("a lone surrogate");
                    run += 6;
                    cp = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(low) - 0xDC00);
                } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                    // A low surrogate with no high one before it is refused too.
                    return bad("a lone surrogate");
                }
                o = appendUtf8(o, cp);  // never longer than its escape
                break;
            }
            default:
                return bad("an unknown escape");
        }
    }
    // Cut the buffer to the bytes actually written.
    out.truncate(qsizetype(o - out.data()));
    return out;
}

}  // namespace tavlo
