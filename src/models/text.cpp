/*
 * Implements Text's storage and reading. Input is checked with isValidUtf8, which has an
 * eight-byte ASCII fast path, and is mended through QString when invalid. It is then kept either
 * inline in the 16-byte union or in a heap block flagged kFar with kOwned. copyFrom turns any far
 * text, arena view or owned block, into a fresh owned block, while an inline text copies its bytes
 * as they are. Number parsing and contains read the bytes directly; contains goes through QString
 * only when the needle is over 64 characters or either side leaves ASCII.
 */
#include "models/text.h"

#include <QByteArray>

namespace tavlo {

namespace {

// Tests eight bytes per step by loading them into a 64-bit word and masking the high bit of each
// byte, with memcpy avoiding an unaligned load; the tail loop takes the last 0 to 7 bytes.
// Example: "mkv" skips the word loop (3 < 8) and checks each byte.
bool isAscii(std::string_view s) noexcept
{
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, s.data() + i, 8);
        if (word & 0x8080808080808080ull) return false;
    }
    for (; i < s.size(); ++i)
        if (static_cast<unsigned char>(s[i]) & 0x80) return false;
    return true;
}

}  // namespace

bool isValidUtf8(std::string_view utf8) noexcept
{
    // Pure ASCII is valid UTF-8, so the common case skips the walk over sequences.
    if (isAscii(utf8)) return true;
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    // cont is false past the end, so a sequence cut short at the end of the input, such as E2 82,
    // is rejected instead of read beyond.
    auto cont = [&](std::size_t i) { return i < n && (s[i] & 0xC0) == 0x80; };
    for (std::size_t i = 0; i < n;) {
        // Lead bytes C0 and C1 (overlong two-byte forms), F5 to FF and stray continuation bytes
        // match no branch and reject the input.
        const unsigned c = s[i];
        if (c < 0x80) {
            ++i;
        } else if (c >= 0xC2 && c <= 0xDF && cont(i + 1)) {
            i += 2;
        } else if (c >= 0xE0 && c <= 0xEF && cont(i + 1) && cont(i + 2)) {
            const unsigned c1 = s[i + 1];
            // After E0 the next byte must be A0 or above, which rules out overlong three-byte
            // forms; after ED it must be 9F or below, which rules out the surrogate range.
            if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F)) return false;
            i += 3;
        } else if (c >= 0xF0 && c <= 0xF4 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
            const unsigned c1 = s[i + 1];
            // After F0 the next byte must be 90 or above (no overlong four-byte forms); after F4
            // it must be 8F or below, which keeps code points at or below U+10FFFF.
            if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 > 0x8F)) return false;
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}

void Text::setInline(const char* utf8, std::size_t n) noexcept
{
    // Zeroing all 16 bytes clears the flags byte of the far layout, so isFar is false afterwards;
    // the size, 0 to 15, then goes into that same last byte, below kFar.
    std::memset(u_.bytes, 0, sizeof u_.bytes);
    if (n) std::memcpy(u_.bytes, utf8, n);
    u_.bytes[kInlineBytes] = static_cast<unsigned char>(n);
}

void Text::setOwned(const char* utf8, std::size_t n)
{
    // 15 bytes or fewer stay inline without allocating; 16 bytes is the first length that needs a
    // block.
    if (n <= kInlineBytes) {
        setInline(utf8, n);
        return;
    }
    char* block = new char[n];
    std::memcpy(block, utf8, n);
    // The flags share the position of the inline size byte: kFar marks the text as far, and kOwned
    // tells release to free the block.
    u_.far = Far{block, static_cast<std::uint32_t>(n), {0, 0, 0}, std::uint8_t(kFar | kOwned)};
}

void Text::assignValid(std::string_view utf8)
{
    if (isValidUtf8(utf8)) {
        setOwned(utf8.data(), utf8.size());
        return;
    }
    // Invalid input is read by QString::fromUtf8 and encoded again, so the stored bytes are valid
    // UTF-8 and read back as QString would have read the original.
    const QByteArray mended = QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).toUtf8();
    setOwned(mended.constData(), std::size_t(mended.size()));
}

Text::Text(std::string_view utf8) : Text()
{
    assignValid(utf8);
}

Text::Text(QStringView text) : Text()
{
    // An empty view leaves the text empty and inline.
    if (text.isEmpty()) return;
    const QByteArray utf8 = text.toUtf8();
    setOwned(utf8.constData(), std::size_t(utf8.size()));
}

Text::Text(QLatin1StringView text) : Text()
{
    // Latin-1 bytes below 0x80 are the same in UTF-8 and are kept as they are; any higher byte
    // needs two UTF-8 bytes, so that text goes through QString.
    if (isAscii(std::string_view(text.data(), std::size_t(text.size())))) {
        setOwned(text.data(), std::size_t(text.size()));
        return;
    }
    const QByteArray utf8 = QString(text).toUtf8();
    setOwned(utf8.constData(), std::size_t(utf8.size()));
}

void Text::copyFrom(const Text& other)
{
    // A far text, arena view or owned, gets a new owned block, so the copy never depends on the
    // source's arena; an inline text copies its 16 bytes.
    if (other.isFar())
        setOwned(other.u_.far.data, other.u_.far.size);
    else
        u_ = other.u_;
}

qint64 Text::toLongLong(bool* ok) const
{
    // fromRawData wraps the bytes without copying them; QByteArray's conversion gives 0 and sets
    // *ok false when the text holds no number.
    return QByteArray::fromRawData(data(), qsizetype(size())).toLongLong(ok);
}

double Text::toDouble(bool* ok) const
{
    return QByteArray::fromRawData(data(), qsizetype(size())).toDouble(ok);
}

bool Text::contains(QStringView needle, Qt::CaseSensitivity cs) const
{
    // An empty needle matches every text, as QString::contains does.
    if (needle.isEmpty()) return true;
    // ASCII in both (the common case of a typed search over titles) is matched on the bytes;
    // anything else goes through QString, whose case folding also maps a few non-ASCII
    // letters onto ASCII ones.
    const std::string_view hay = utf8();
    const qsizetype n = needle.size();
    char lowered[64];
    // A needle of more than 64 characters has no room in lowered and goes through QString.
    bool ascii = n <= qsizetype(sizeof lowered) && isAscii(hay);
    for (qsizetype i = 0; ascii && i < n; ++i) {
        const char16_t c = needle[i].unicode();
        if (c >= 0x80) {
            ascii = false;
            break;
        }
        // The needle is folded once here, and with case sensitivity its characters are kept as
        // they are.
        lowered[i] = cs == Qt::CaseInsensitive && c >= 'A' && c <= 'Z' ? char(c + 32) : char(c);
    }
    if (!ascii) return toString().contains(needle, cs);
    // n counts UTF-16 units, which for an ASCII needle equals its byte count, so a needle longer
    // than the haystack cannot match.
    if (std::size_t(n) > hay.size()) return false;
    const auto fold = [cs](char c) { return cs == Qt::CaseInsensitive && c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
    // Each start position compares folded haystack bytes with the prefolded needle. Example: "The
    // Dark Knight" with "DARK", case-insensitive, compares against "dark" and matches at offset 4.
    for (std::size_t at = 0; at + std::size_t(n) <= hay.size(); ++at) {
        qsizetype k = 0;
        while (k < n && fold(hay[at + std::size_t(k)]) == lowered[k]) ++k;
        if (k == n) return true;
    }
    return false;
}

}  // namespace tavlo
