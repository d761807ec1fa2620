/*
 * Builds a substring index over titles. Each title is lower-cased and appended to one UTF-8 buffer
 * with a NUL after it, and starts_ records each title's offset plus one final end offset. Building
 * must call reserve, then add for every title, then finish; otherwise find sees no titles. A query
 * is lower-cased with QString::toLower and searched across the whole buffer, and each hit is
 * mapped back to its title through starts_.
 */
#include "catalog/title_index.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavlo {

namespace {

// First occurrence of the needle at or after `from`, or npos. Compares the needle's first and
// last bytes at 16 positions at a time and checks the candidates in full.
std::size_t findFrom(const char* base, std::size_t n, std::size_t from, const char* needle, std::size_t m)
{
    // Written as m > n - from so it cannot overflow, since from < n is checked first.
    if (from >= n || m > n - from) return std::string::npos;
    if (m == 1) {
        const void* hit = std::memchr(base + from, needle[0], n - from);
        return hit ? std::size_t(static_cast<const char*>(hit) - base) : std::string::npos;
    }
    std::size_t i = from;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i last = _mm_set1_epi8(needle[m - 1]);
    // The second load reads up to i + m - 1 + 16, so the vector loop stops before it would pass n;
    // the scalar loop finishes the tail from the same i. Example: n = 40, m = 5 runs i = 0 and 16,
    // then the scalar loop starts at 32.
    for (; i + m - 1 + 16 <= n; i += 16) {
        const __m128i blockFirst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i));
        const __m128i blockLast = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i + m - 1));
        unsigned mask = unsigned(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(first, blockFirst), _mm_cmpeq_epi8(last, blockLast))));
        while (mask) {
            const unsigned bit = unsigned(__builtin_ctz(mask));
            // Each set bit marks a position whose first and last bytes both match, so only the
            // middle m - 2 bytes remain to compare. Bits are taken lowest first, so the earliest
            // hit is returned.
            if (m == 2 || std::memcmp(base + i + bit + 1, needle + 1, m - 2) == 0) return i + bit;
            mask &= mask - 1;
        }
    }
#endif
    for (; i + m <= n; ++i)
        if (base[i] == needle[0] && std::memcmp(base + i, needle, m) == 0) return i;
    return std::string::npos;
}

}  // namespace

TitleIndex::TitleIndex(const QStringList& titles)
{
    reserve(titles.size());
    for (const auto& t : titles) add(t);
    finish();
}

void TitleIndex::reserve(qsizetype count)
{
    starts_.reserve(std::size_t(count) + 1);
    text_.reserve(std::size_t(count) * 24);
}

void TitleIndex::add(std::string_view title)
{
    starts_.push_back(std::uint32_t(text_.size()));
    bool ascii = true;
    for (char c : title) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    // A title with any byte at or above 0x80 is lowered through QString instead, which can change
    // its byte length.
    if (ascii) {
        const std::size_t at = text_.size();
        text_.resize(at + title.size());
        char* out = text_.data() + at;
        for (std::size_t i = 0; i < title.size(); ++i) {
            const char c = title[i];
            out[i] = (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
        }
    } else {
        const QByteArray lowered = QString::fromUtf8(title.data(), qsizetype(title.size())).toLower().toUtf8();
        text_.append(lowered.constData(), std::size_t(lowered.size()));
    }
    text_.push_back('\0');
}

void TitleIndex::add(const QString& title)
{
    const QByteArray utf8 = title.toUtf8();
    add(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

void TitleIndex::finish()
{
    starts_.push_back(std::uint32_t(text_.size()));
}

std::vector<std::uint32_t> TitleIndex::find(QStringView query) const
{
    std::vector<std::uint32_t> positions;
    find(query, positions);
    return positions;
}

void TitleIndex::find(QStringView query, std::vector<std::uint32_t>& positions) const
{
    positions.clear();
    // Fewer than two offsets means finish was never called.
    if (query.isEmpty() || starts_.size() < 2) return;
    const QByteArray needle = query.toString().toLower().toUtf8();
    const std::size_t m = std::size_t(needle.size());
    const char* const base = text_.data();
    const std::size_t n = text_.size();
    std::size_t title = 0;
    const std::size_t titles = starts_.size() - 1;
    std::size_t pos = 0;
    while (pos < n) {
        const std::size_t at = findFrom(base, n, pos, needle.constData(), m);
        if (at == std::string::npos) break;
        while (title + 1 < starts_.size() && starts_[title + 1] <= at) ++title;
        if (title >= titles) break;
        const std::size_t titleEnd = starts_[title + 1] - 1;  // before the separator
        // A hit that runs over the NUL into the next title is rejected and the search retries one
        // byte later. Example: "ab" and "cd" give "ab\0cd\0" with starts 0, 3, 6; query "b" hits
        // at 1, titleEnd is 2, and 1 + 1 <= 2 matches title 0.
        if (at + m <= titleEnd) {
            positions.push_back(std::uint32_t(title));
            // Jumping to the next title's start reports each title at most once.
            pos = starts_[title + 1];
            ++title;
        } else {
            pos = at + 1;
        }
    }
}

}  // namespace tavlo
