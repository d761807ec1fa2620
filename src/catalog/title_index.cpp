#include "catalog/title_index.h"

#include <cstring>

namespace tavlo {

TitleIndex::TitleIndex(const QStringList& titles)
{
    reserve(titles.size());
    for (const auto& t : titles)
        add(t);
    finish();
}

void TitleIndex::reserve(qsizetype count)
{
    starts_.reserve(std::size_t(count) + 1);
    text_.reserve(std::size_t(count) * 24);
}

void TitleIndex::add(const QString& title)
{
    starts_.push_back(std::uint32_t(text_.size()));
    const char16_t* p = reinterpret_cast<const char16_t*>(title.utf16());
    const qsizetype n = title.size();
    bool ascii = true;
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        const std::size_t at = text_.size();
        text_.resize(at + std::size_t(n));
        char* out = text_.data() + at;
        for (qsizetype i = 0; i < n; ++i) {
            char c = char(p[i]);
            out[i] = (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
        }
    } else {
        const QByteArray lowered = title.toLower().toUtf8();
        text_.append(lowered.constData(), std::size_t(lowered.size()));
    }
    // A separator keeps a match from running from one title into the next.
    text_.push_back('\0');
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
    if (query.isEmpty() || starts_.size() < 2)
        return;
    const QByteArray needle = query.toString().toLower().toUtf8();
    const std::size_t m = std::size_t(needle.size());
    const char* const base = text_.data();
    const std::size_t n = text_.size();
    std::size_t title = 0;
    const std::size_t titles = starts_.size() - 1;
    std::size_t pos = 0;
    while (pos < n) {
        const void* hit = memmem(base + pos, n - pos, needle.constData(), m);
        if (!hit)
            break;
        const std::size_t at = std::size_t(static_cast<const char*>(hit) - base);
        while (title + 1 < starts_.size() && starts_[title + 1] <= at)
            ++title;
        if (title >= titles)
            break;
        const std::size_t titleEnd = starts_[title + 1] - 1;  // before the separator
        if (at + m <= titleEnd) {
            positions.push_back(std::uint32_t(title));
            pos = starts_[title + 1];
            ++title;
        } else {
            pos = at + 1;
        }
    }
}

}  // namespace tavlo
