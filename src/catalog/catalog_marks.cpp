/*
 * Parses stored mark lists of comma-separated UTF-8 ids into lookups. CommaList copies the text
 * once, splits it into views over that copy and builds an open-addressed hash table of the
 * distinct non-empty entries for membership tests. ResumeList maps each entry's text before its
 * first dash to the number after its last dash. CatalogMarks fills ten lists through a
 * caller-given getter and hands back the right one for a content kind. Both list types hold their
 * parsed data behind a shared pointer.
 */
#include "catalog/catalog_marks.h"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace tavlo {

namespace {

std::vector<std::string_view> splitCommas(std::string_view text)
{
    std::vector<std::string_view> out;
    // Empty text gives no entries; otherwise n commas give n+1 entries with empty ones kept, so
    // "a,,b," gives "a", "", "b", "".
    if (text.empty()) return out;
    std::size_t start = 0;
    while (true) {
        const auto comma = text.find(',', start);
        if (comma == std::string_view::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
}

// Accepts only a number that fills the whole trimmed text; anything else gives 0.0.
double parseFraction(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    // std::from_chars takes a leading minus but not a plus, so one plus is removed here. For
    // example, " +0.5\r\n" gives 0.5 and "0.5x" gives 0.0.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size()) return 0.0;
    return value;
}

// A quick hash of short ids.
std::uint64_t hashId(std::string_view s)
{
    // The length enters the seed because the zero-padded tail alone cannot tell "a" from "a"
    // followed by a zero byte.
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ (s.size() * 0xC2B2AE3D27D4EB4Full);
    const char* p = s.data();
    std::size_t n = s.size();
    auto mix = [&h](std::uint64_t k) {
        h = (h ^ k) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 29;
    };
    // Whole 8-byte words are read with memcpy, so no alignment is needed. The last 1 to 7 bytes
    // are zero-padded into one more word, and the load follows the machine's byte order.
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t k;
        std::memcpy(&k, p, 8);
        mix(k);
    }
    if (n) {
        std::uint64_t k = 0;
        std::memcpy(&k, p, n);
        mix(k);
    }
    // A final multiply and a fold of the high half into the low half spread the bits before the
    // value is masked to a table slot.
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 32);
}

const CommaList& emptyList()
{
    // Function-local static, so the reference returned for kinds without lists stays valid for the
    // whole run.
    static const CommaList empty;
    return empty;
}

}  // namespace

CommaList CommaList::parse(QStringView stored)
{
    const QByteArray utf8 = stored.toUtf8();
    return parse(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

CommaList CommaList::parse(std::string_view storedUtf8)
{
    CommaList list;
    // Empty text leaves data_ null, and every lookup on such a list answers false or nullopt.
    if (storedUtf8.empty()) return list;
    auto data = std::make_shared<Data>();
    data->text.assign(storedUtf8);
    data->entries = splitCommas(data->text);
    // Slots are a power of two, at least 8 and at least twice the entry count. The table is thus
    // at most half full, and each probe loop reaches an empty slot. Example: 5 entries need 10, so
    // 8 doubles to 16 and the mask is 15.
    std::size_t slotCount = 8;
    while (slotCount < data->entries.size() * 2) slotCount *= 2;
    data->table.assign(slotCount, std::string_view());
    data->mask = slotCount - 1;
    for (auto entry : data->entries) {
        if (entry.empty()) continue;  // the empty entry of a trailing comma never matches
        // Linear probing from the masked hash. A slot already holding the same text is a repeat,
        // so each distinct id is stored once.
        for (std::size_t i = hashId(entry) & data->mask;; i = (i + 1) & data->mask) {
            auto& slot = data->table[i];
            if (slot.empty()) {
                slot = entry;
                break;
            }
            if (slot == entry) break;
        }
    }
    list.data_ = std::move(data);
    return list;
}

QStringList CommaList::entries() const
{
    QStringList out;
    if (!data_) return out;
    out.reserve(qsizetype(data_->entries.size()));
    // Returns every entry in stored order, empty ones and repeats included, unlike the table.
    for (auto e : data_->entries) out.push_back(QString::fromUtf8(e.data(), qsizetype(e.size())));
    return out;
}

bool CommaList::contains(std::string_view idUtf8) const
{
    if (!data_ || idUtf8.empty()) return false;
    // An empty id never matches, since an empty slot marks a free one.
    return contains(Key{idUtf8, hashId(idUtf8)});
}

CommaList::Key CommaList::key(std::string_view idUtf8)
{
    // Pairs an id with its hash so contains(const Key&) does not hash it again. The Key only views
    // the id, so the id's bytes must outlive it.
    return Key{idUtf8, hashId(idUtf8)};
}

bool CommaList::contains(const Key& key) const
{
    if (!data_ || key.id.empty()) return false;
    const auto& table = data_->table;
    for (std::size_t i = key.hash & data_->mask;; i = (i + 1) & data_->mask) {
        const std::string_view slot = table[i];
        // An empty slot ends the probe run, so the id is absent.
        if (slot.empty()) return false;
        if (slot.size() == key.id.size() && std::memcmp(slot.data(), key.id.data(), slot.size()) == 0) return true;
    }
}

bool CommaList::contains(QStringView id) const
{
    if (isEmpty()) return false;
    const QByteArray utf8 = id.toUtf8();
    return contains(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

// Converts to UTF-8 first, because the text and lookups work on bytes.
ResumeList ResumeList::parse(QStringView stored)
{
    const QByteArray utf8 = stored.toUtf8();
    return parse(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

ResumeList ResumeList::parse(std::string_view storedUtf8)
{
    ResumeList list;
    if (storedUtf8.empty()) return list;
    auto data = std::make_shared<Data>();
    data->text.assign(storedUtf8);
    // Examples: "12-0.75" gives 12 → 0.75 and "12-a-0.5" gives 12 → 0.5. "7", with no dash, is
    // both key and fraction, giving 7 → 7.0, and an unparsable fraction gives 0.0.
    for (auto entry : splitCommas(data->text)) {
        const auto firstDash = entry.find('-');
        const auto lastDash = entry.rfind('-');
        const auto key = entry.substr(0, firstDash);  // whole entry when there is no "-"
        const auto fraction = lastDash == std::string_view::npos ? entry : entry.substr(lastDash + 1);
        // try_emplace leaves an existing key alone, so from "12-0.3,12-0.9" the 0.3 is kept.
        data->byKey.try_emplace(key, parseFraction(fraction));  // the first entry wins
    }
    list.data_ = std::move(data);
    return list;
}

std::optional<double> ResumeList::find(std::string_view keyUtf8) const
{
    if (!data_) return std::nullopt;
    auto it = data_->byKey.find(keyUtf8);
    // An absent key gives nullopt, which stays distinct from a stored 0.0.
    if (it == data_->byKey.end()) return std::nullopt;
    return it->second;
}

std::optional<double> ResumeList::find(QStringView key) const
{
    if (isEmpty()) return std::nullopt;
    const QByteArray utf8 = key.toUtf8();
    return find(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

// Kinds other than these four share the static empty list.
const CommaList& CatalogMarks::favorites(ContentsType kind) const
{
    switch (kind) {
        case ContentsType::movie:
            return favoriteMovies;
        case ContentsType::series:
            return favoriteSeries;
        case ContentsType::channel:
            return favoriteChannels;
        case ContentsType::episode:
            return favoriteEpisodes;
        default:
            return emptyList();
    }
}

const CommaList& CatalogMarks::watched(ContentsType kind) const
{
    switch (kind) {
        case ContentsType::movie:
            return watchedMovies;
        case ContentsType::series:
            return watchedSeries;
        case ContentsType::channel:
            return watchedChannels;
        case ContentsType::episode:
            return watchedEpisodes;
        default:
            return emptyList();
    }
}

QString CatalogMarks::favoritesKey(ContentsType kind)
{
    switch (kind) {
        case ContentsType::movie:
            return QStringLiteral("favorite-movies");
        case ContentsType::series:
            return QStringLiteral("favorite-series");
        case ContentsType::channel:
            return QStringLiteral("favorite-channels");
        case ContentsType::episode:
            return QStringLiteral("favorite-episods");
        default:
            return QString();
    }
}

QString CatalogMarks::watchedKey(ContentsType kind)
{
    switch (kind) {
        case ContentsType::movie:
            return QStringLiteral("watched-movies");
        case ContentsType::series:
            return QStringLiteral("watched-series");
        case ContentsType::channel:
            return QStringLiteral("watched-channels");
        case ContentsType::episode:
            return QStringLiteral("watched-episods");
        default:
            return QString();
    }
}

// Only movies and episodes have resume lists; any other kind gives an empty key.
QString CatalogMarks::resumeKey(ContentsType kind)
{
    switch (kind) {
        case ContentsType::movie:
            return QStringLiteral("continue-watch-movies");
        case ContentsType::episode:
            return QStringLiteral("continue-watch-episods");
        default:
            return QString();
    }
}

// Each stored value is read once, ten calls in all: four favorite lists, four watched lists and
// two resume lists. A getter answering empty text gives empty lists.
CatalogMarks CatalogMarks::read(const std::function<QString(const QString& key)>& get)
{
    CatalogMarks m;
    auto fav = [&](ContentsType k) { return CommaList::parse(get(favoritesKey(k))); };
    auto seen = [&](ContentsType k) { return CommaList::parse(get(watchedKey(k))); };
    m.favoriteMovies = fav(ContentsType::movie);
    m.favoriteSeries = fav(ContentsType::series);
    m.favoriteChannels = fav(ContentsType::channel);
    m.favoriteEpisodes = fav(ContentsType::episode);
    m.watchedMovies = seen(ContentsType::movie);
    m.watchedSeries = seen(ContentsType::series);
    m.watchedChannels = seen(ContentsType::channel);
    m.watchedEpisodes = seen(ContentsType::episode);
    m.continueMovies = ResumeList::parse(get(resumeKey(ContentsType::movie)));
    m.continueEpisodes = ResumeList::parse(get(resumeKey(ContentsType::episode)));
    return m;
}

}  // namespace tavlo
