#include "catalog/m3u_parser.h"

#include "catalog/m3u_options.h"

#include "models/arena.h"
#include "models/json_map.h"

#include <simdjson.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <exception>
#include <string>
#include <thread>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavlo {

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isAscii(std::string_view s)
{
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Start of the next "#EXTINF:" directive with a duration (a digit, or a minus sign and a
// digit: #EXTINF:-1, #EXTINF:0, #EXTINF:120) at or after `from`, or npos.
std::size_t findEntryStart(std::string_view text, std::size_t from)
{
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* p = begin + from;
    while (p < end) {
        p = static_cast<const char*>(std::memchr(p, '#', std::size_t(end - p)));
        if (!p) return npos;
        if (end - p >= 9 && std::memcmp(p, "#EXTINF:", 8) == 0 &&
            (isDigit(p[8]) || (p[8] == '-' && end - p >= 10 && isDigit(p[9]))))
            return std::size_t(p - begin);
        ++p;
    }
    return npos;
}

// Length of the directive found at `at` up to and including its duration's first digit.
std::size_t directiveLength(std::string_view text, std::size_t at)
{
    return text[at + 8] == '-' ? 10 : 9;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// The display name of a directive line: the text after its first comma outside quoted
// attribute values, trimmed. A line whose quotes never close falls back to its last comma.
std::string_view displayName(std::string_view line)
{
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            return trimmed(line.substr(i + 1));
    }
    const std::size_t comma = line.rfind(',');
    return comma == npos ? std::string_view() : trimmed(line.substr(comma + 1));
}

// The stream address of an entry: the first line after the directive line that is neither
// blank nor another directive (#EXTVLCOPT, #EXTGRP, ...), without its line end and
// surrounding blanks. Empty when there is none. The option lines passed on the way add
// their headers.
std::string_view streamAddress(std::string_view rest, StreamHeaders& headers)
{
    while (!rest.empty()) {
        const std::size_t lineEnd = rest.find('\n');
        const std::string_view line = trimmed(rest.substr(0, lineEnd));
        if (!line.empty() && line.front() != '#') return line;
        if (line.size() > 8 && (line[1] == 'E' || line[1] == 'K')) m3u::readOptionLine(line, headers);
        if (lineEnd == npos) break;
        rest.remove_prefix(lineEnd + 1);
    }
    return {};
}

// Option lines written before an entry's #EXTINF line (after the previous entry's address)
// belong to it: walks back from the directive at `at` over blank and directive lines, at
// most a few, and reads the option lines among them in file order.
void optionsBefore(std::string_view text, std::size_t at, StreamHeaders& headers)
{
    std::string_view found[8];
    int n = 0;
    std::size_t end = at;  // the line before ends just before `end`
    for (int lines = 0; lines < 16 && end > 0 && n < 8; ++lines) {
        const std::size_t lineEnd = end - 1;  // its '\n'
        const std::size_t prev = lineEnd == 0 ? npos : text.rfind('\n', lineEnd - 1);
        const std::size_t lineStart = prev == npos ? 0 : prev + 1;
        const std::string_view line = trimmed(text.substr(lineStart, lineEnd - lineStart));
        end = lineStart;
        if (line.empty()) continue;
        if (line.front() != '#' || line.starts_with("#EXTINF") || line.starts_with("#EXTM3U")) break;
        if (m3u::isOptionLine(line)) found[n++] = line;
    }
    while (n > 0) m3u::readOptionLine(found[--n], headers);
}

std::shared_ptr<const M3UEntryExtras> headersOnly(const StreamHeaders& headers)
{
    auto extras = std::make_shared<M3UEntryExtras>();
    extras->headers = headers;
    return extras;
}

// The same for the usual case, when the previous entry's address is known: the option lines
// of [from, at), those after the last line that is not a directive.
void optionsBetween(std::string_view text, std::size_t from, std::size_t at, StreamHeaders& headers)
{
    std::string_view region = text.substr(from, at - from);
    // Most entries follow the previous address directly.
    if (region.size() <= 2 && trimmed(region).empty()) return;
    std::string_view found[8];
    int n = 0;
    while (!region.empty()) {
        const std::size_t lineEnd = region.find('\n');
        const std::string_view line = trimmed(region.substr(0, lineEnd));
        region = lineEnd == npos ? std::string_view() : region.substr(lineEnd + 1);
        if (line.empty()) continue;
        if (line.front() != '#')
            n = 0;  // options before another address are not this entry's
        else if (n < 8 && m3u::isOptionLine(line))
            found[n++] = line;
    }
    for (int i = 0; i < n; ++i) m3u::readOptionLine(found[i], headers);
}

// Whether a directive line ends in ",NAME" (blanks allowed around NAME): its display name is
// that name, without a scan of the whole line.
bool endsWithName(std::string_view line, std::string_view name)
{
    line = trimmed(line);
    return line.size() > name.size() && line.ends_with(name) &&
           trimmed(line.substr(0, line.size() - name.size())).ends_with(',');
}

// Calls visit(p) for every byte of [begin, end) that equals one of the four characters, in
// order, until visit returns false. Looks at sixteen bytes at a time.
template <class Visit>
void scanBytes(const char* begin, const char* end, char c1, char c2, char c3, char c4, Visit visit)
{
    const char* p = begin;
#if defined(__SSE2__)
    const __m128i v1 = _mm_set1_epi8(c1), v2 = _mm_set1_epi8(c2), v3 = _mm_set1_epi8(c3), v4 = _mm_set1_epi8(c4);
    for (; end - p >= 16; p += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, v1), _mm_cmpeq_epi8(b, v2)),
                                          _mm_or_si128(_mm_cmpeq_epi8(b, v3), _mm_cmpeq_epi8(b, v4)));
        unsigned mask = unsigned(_mm_movemask_epi8(hits));
        while (mask) {
            if (!visit(p + __builtin_ctz(mask))) return;
            mask &= mask - 1;
        }
    }
#endif
    for (; p < end; ++p)
        if ((*p == c1 || *p == c2 || *p == c3 || *p == c4) && !visit(p)) return;
}

// First matches of tvg-name="…", tvg-logo="…", tvg-id="…" and group-title="…" in a directive
// line; a missing attribute stays empty. Each is the leftmost occurrence of its literal that has a
// closing quote after it, as a regular-expression search would find.
struct Attributes {
    std::string_view name, logo, id, group;
    bool mayHaveArchive = false;  // an attribute ending in catchup, -days, -source, shift or -rec
};

Attributes readAttributes(std::string_view line)
{
    Attributes a;
    bool needName = true, needLogo = true, needId = true, needGroup = true;
    const char* const begin = line.data();
    const char* const end = begin + line.size();
    auto valueAfter = [&](const char* eq, std::string_view& out) {
        const char* start = eq + 2;
        const char* close = static_cast<const char*>(std::memchr(start, '"', std::size_t(end - start)));
        if (close) out = std::string_view(start, std::size_t(close - start));
        // Without a closing quote here there is none after any later occurrence either.
    };
    scanBytes(begin, end, '=', '=', '=', '=', [&](const char* eq) {
        if (eq + 1 >= end || eq[1] != '"') return true;
        const std::size_t before = std::size_t(eq - begin);
        if (before >= 8 && (needName || needLogo) && std::memcmp(eq - 8, "tvg-", 4) == 0) {
            if (needName && std::memcmp(eq - 4, "name", 4) == 0) {
                valueAfter(eq, a.name);
                needName = false;
            } else if (needLogo && std::memcmp(eq - 4, "logo", 4) == 0) {
                valueAfter(eq, a.logo);
                needLogo = false;
            }
        } else if (needId && before >= 6 && std::memcmp(eq - 6, "tvg-id", 6) == 0) {
            valueAfter(eq, a.id);
            needId = false;
        } else if (needGroup && before >= 11 && std::memcmp(eq - 11, "group-title", 11) == 0) {
            valueAfter(eq, a.group);
            needGroup = false;
        } else if (!a.mayHaveArchive && before >= 4 &&
                   (std::memcmp(eq - 4, "chup", 4) == 0 || std::memcmp(eq - 4, "days", 4) == 0 ||
                    std::memcmp(eq - 4, "urce", 4) == 0 || std::memcmp(eq - 4, "hift", 4) == 0 ||
                    std::memcmp(eq - 4, "-rec", 4) == 0 || std::memcmp(eq - 4, "type", 4) == 0)) {
            a.mayHaveArchive = true;
        }
        // Archive attributes may follow the four: the scan goes on to the end of the line.
        return true;
    });
    return a;
}

enum class EntryKind { movie, series, live, skip };

template <std::size_t N>
bool startsWithLiteral(const char* p, const char* end, const char (&literal)[N])
{
    return std::size_t(end - p) >= N - 1 && std::memcmp(p, literal, N - 1) == 0;
}

// Classifies by the stream address (line 1); `skip` when it has no "http". One pass over the
// places where "/movie", "/series/", "vod" or "=movie" can begin ("/movies" and "==movie=="
// contain "/movie" and "=movie").
// The scheme and host take no part in the kind: "movies.example.net" or "vod.example.com"
// can serve live channels. Only the path and query (from the first "/" after "//") count.
EntryKind classify(std::string_view url)
{
    const char* const begin = url.data();
    const char* const end = begin + url.size();
    if (!startsWithLiteral(begin, end, "http") && url.find("http") == npos) return EntryKind::skip;
    const char* pathStart = begin;
    if (const std::size_t scheme = url.find("://"); scheme != npos) {
        // A plain loop: find_first_of calls memchr over the three characters for every byte.
        pathStart = begin + scheme + 3;
        while (pathStart < end && *pathStart != '/' && *pathStart != '?' && *pathStart != '#') ++pathStart;
    }
    bool movie = false, series = false;
    scanBytes(pathStart, end, '/', 'v', '=', '=', [&](const char* p) {
        if (*p == '/') {
            if (startsWithLiteral(p, end, "/movie"))
                movie = true;
            else if (startsWithLiteral(p, end, "/series/"))
                series = true;
        } else if (*p == 'v') {
            movie = startsWithLiteral(p, end, "vod");
        } else {
            movie = startsWithLiteral(p, end, "=movie");
        }
        return !movie;
    });
    if (movie) return EntryKind::movie;
    return series ? EntryKind::series : EntryKind::live;
}

// Position of the first "S<digit><digit>" in a name, or npos.
std::size_t findSeasonCode(std::string_view name)
{
    const char* const begin = name.data();
    const char* const end = begin + name.size();
    const char* p = begin;
    while (p < end) {
        p = static_cast<const char*>(std::memchr(p, 'S', std::size_t(end - p)));
        if (!p) return npos;
        if (end - p >= 3 && isDigit(p[1]) && isDigit(p[2])) return std::size_t(p - begin);
        ++p;
    }
    return npos;
}

// Group text before its first comma, without double quotes.
std::string_view liveCategory(std::string_view categoryId)
{
    const auto comma = categoryId.find(',');
    return comma == npos ? categoryId : categoryId.substr(0, comma);
    // A group-title value cannot hold a double quote, so there is none to remove.
}

// One category list under construction: ids in order of first appearance.
class CategoryBuilder {
public:
    // The shared id text of the category, creating it when new.
    const QString& idFor(std::string_view id, Arena& arena)
    {
        if (last_ && id == lastKey_) return *last_;  // entries of one group usually follow each other
        auto it = byId_.find(id);
        if (it == byId_.end()) {
            QString text = arena.strings().fromUtf8(id);
            list_.push_back(CategoryModel::make(text, text.isEmpty() ? QStringLiteral("Unknown") : text));
            it = byId_.emplace(id, std::move(text)).first;
        }
        lastKey_ = id;
        last_ = &it->second;
        return it->second;
    }
    bool contains(const QString& id) const
    {
        const QByteArray utf8 = id.toUtf8();
        return byId_.count(std::string_view(utf8.constData(), std::size_t(utf8.size()))) != 0;
    }
    const CategoryList& list() const { return list_; }

private:
    std::unordered_map<std::string_view, QString> byId_;  // keys view the playlist text
    CategoryList list_;
    std::string_view lastKey_;
    const QString* last_ = nullptr;
};

// The lists made from one run of consecutive entries.
struct Part {
    CategoryBuilder movieCategories, seriesCategories, channelCategories;
    ContentList movies, series;
    ChannelList channels;
    qsizetype entries = 0;
};

// Reuses the arena text of the previous entry's value when it repeats (a group's entries
// follow each other; a series' episodes share a logo).
class RepeatedText {
public:
    Text get(std::string_view bytes, Arena& arena)
    {
        if (bytes.empty()) return Text();
        if (!have_ || bytes != lastBytes_) {
            lastBytes_ = bytes;
            last_ = arena.text(bytes);
            have_ = true;
        }
        return Text::alias(last_);
    }

private:
    std::string_view lastBytes_;
    Text last_;
    bool have_ = false;
};

// Turns the entries of one run into records: movies, live channels, and episodes grouped
// into series and seasons as they follow each other.
class EntryParser {
public:
    EntryParser(const CatalogMarks& marks, const m3u::ArchiveAttributes& header, Arena& arena, Part& out)
        : marks_(marks),
          header_(header),
          arena_(arena),
          out_(out),
          headerArchive_(header.any()),
          movieMarks_(!marks.favoriteMovies.isEmpty() || !marks.watchedMovies.isEmpty()),
          channelMarks_(!marks.favoriteChannels.isEmpty() || !marks.watchedChannels.isEmpty()),
          seriesMarks_(!marks.favoriteSeries.isEmpty() || !marks.watchedSeries.isEmpty()),
          episodeMarks_(!marks.favoriteEpisodes.isEmpty() || !marks.watchedEpisodes.isEmpty())
    {}

    // Parses the entries that start in [from, limit); `from` is the start of an entry's
    // directive (or npos), `firstIndex` its position in the whole playlist.
    void parse(std::string_view text, std::size_t from, std::size_t limit, qsizetype firstIndex)
    {
        // Room for as many entries as the text can hold (untouched room costs no memory).
        const qsizetype room = qsizetype((limit - std::min(from, limit)) / 128);
        out_.movies.reserve(room);
        out_.channels.reserve(room);

        qsizetype index = firstIndex;
        std::size_t start = from;
        std::size_t previousAddressEnd = npos;  // where the last entry's address line ends
        while (start != npos && start < limit) {
            const std::size_t directiveAt = start;
            const std::size_t optionsFrom = previousAddressEnd;
            previousAddressEnd = npos;
            const std::size_t bodyStart = start + directiveLength(text, start);
            const std::size_t next = findEntryStart(text, bodyStart);
            const std::size_t bodyEnd = next == npos ? text.size() : next;
            const std::string_view entry = text.substr(bodyStart, bodyEnd - bodyStart);
            const qsizetype i = index++;
            start = next;

            const std::size_t lineEnd = entry.find('\n');
            if (lineEnd == npos) continue;  // a single line: no address
            const std::string_view line0 = entry.substr(0, lineEnd);
            headers_.clear();
            if (optionsFrom != npos)
                optionsBetween(text, optionsFrom, directiveAt, headers_);
            else
                optionsBefore(text, directiveAt, headers_);
            std::string_view url = streamAddress(entry.substr(lineEnd + 1), headers_);
            if (url.empty()) continue;
            previousAddressEnd = std::size_t(url.data() + url.size() - text.data());
            if (std::memchr(url.data(), '|', url.size())) url = m3u::cutAddressSuffix(url, headers_);
            const EntryKind kind = classify(url);
            if (kind == EntryKind::skip) continue;

            Attributes attributes = readAttributes(line0);
            const bool hasTvgName = !attributes.name.empty();
            if (!hasTvgName) attributes.name = displayName(line0);
            char idBuffer[24];
            const auto idEnd = std::to_chars(idBuffer, idBuffer + sizeof idBuffer, i).ptr;
            const std::string_view id(idBuffer, std::size_t(idEnd - idBuffer));
            const std::string_view categoryId =
                attributes.group.empty() ? std::string_view("Uncategorized") : attributes.group;

            if (kind == EntryKind::movie)
                addMovie(id, url, attributes, categoryId);
            else if (kind == EntryKind::live)
                addChannel(id, url, attributes, line0, hasTvgName, categoryId);
            else
                addEpisode(id, url, attributes, categoryId);
        }
        closeSeries();
        out_.entries = index - firstIndex;
    }

private:
    // A record's favourite and watched flags: looked up (one hash for both lists) only when
    // the user has marks of that kind.
    static void setMarks(bool any, const CommaList& favorites, const CommaList& watched, std::string_view id,
                         JsonValue& liked, JsonValue& watchedFlag)
    {
        bool isLiked = false, isWatched = false;
        if (any) {
            const auto key = CommaList::key(id);
            isLiked = favorites.contains(key);
            isWatched = watched.contains(key);
        }
        liked = JsonValue::boolean(isLiked);
        watchedFlag = JsonValue::boolean(isWatched);
    }

    void addMovie(std::string_view id, std::string_view url, const Attributes& attributes, std::string_view categoryId)
    {
        out_.movieCategories.idFor(categoryId, arena_);
        ContentModel::Fields f;
        f.id = JsonValue::utf8(id);
        f.title = JsonValue::utf8(attributes.name);
        f.m3u_url = JsonValue::utf8(url);
        setMarks(movieMarks_, marks_.favoriteMovies, marks_.watchedMovies, id, f.liked, f.watched);
        if (auto record = ContentModel::fromFields(f, &arena_)) {
            (*record)->categoryId = groups_.get(categoryId, arena_);
            (*record)->icon = logos_.get(attributes.logo, arena_);
            if (!headers_.isEmpty()) (*record)->m3uExtras = headersOnly(headers_);
            out_.movies.push_back(std::move(*record));
        }
    }

    void addChannel(std::string_view id, std::string_view url, const Attributes& attributes, std::string_view line0,
                    bool hasTvgName, std::string_view categoryId)
    {
        const std::string_view group = liveCategory(categoryId);
        out_.channelCategories.idFor(group, arena_);
        ChannelModel::Fields f;
        f.stream_id = JsonValue::utf8(id);
        f.name = JsonValue::utf8(attributes.name);
        f.m3u_url = JsonValue::utf8(url);
        setMarks(channelMarks_, marks_.favoriteChannels, marks_.watchedChannels, id, f.liked, f.watched);
        if (auto channel = ChannelModel::fromFields(f, &arena_)) {
            (*channel)->categoryId = groups_.get(group, arena_);
            (*channel)->icon = logos_.get(attributes.logo, arena_);
            if (!attributes.id.empty()) (*channel)->epgId = arena_.text(attributes.id);
            const bool renamed = hasTvgName && !endsWithName(line0, attributes.name);
            if (!headers_.isEmpty() || headerArchive_ || attributes.mayHaveArchive || renamed)
                attachChannelExtras(**channel, attributes, line0, renamed);
            out_.channels.push_back(std::move(*channel));
        }
    }

    // What a live channel has beyond its fields: stream headers, its archive (catch-up) and
    // time shift, the name shown when tvg-name renames it. Kept only when there is any.
    void attachChannelExtras(ChannelModel& channel, const Attributes& attributes, std::string_view line0, bool renamed)
    {
        M3UEntryExtras extras;
        extras.headers = headers_;
        if (headerArchive_ || attributes.mayHaveArchive) {
            const m3u::ArchiveAttributes own = m3u::readArchiveAttributes(line0);
            extras.catchup = m3u::catchupOf(header_, own);
            if (const auto shift = own.tvgShift ? own.tvgShift : header_.tvgShift)
                extras.tvgShiftSecs = m3u::tvgShiftSeconds(*shift);
        }
        if (renamed) {
            const std::string_view shown = displayName(line0);
            if (!shown.empty() && shown != attributes.name)
                extras.displayName = QString::fromUtf8(shown.data(), qsizetype(shown.size()));
        }
        if (!extras.headers.isEmpty() || !extras.catchup.mode.isEmpty() || extras.tvgShiftSecs != 0 ||
            !extras.displayName.isEmpty()) {
            channel.tvArchive = !extras.catchup.mode.isEmpty();
            channel.m3uExtras = std::make_shared<M3UEntryExtras>(std::move(extras));
        }
    }

    // An episode ("<series> S01E02 ..."): its series and season opened when they change.
    void addEpisode(std::string_view id, std::string_view url, const Attributes& attributes,
                    std::string_view categoryId)
    {
        const std::string_view name = attributes.name;
        const std::size_t code = findSeasonCode(name);
        if (code == npos) return;
        const std::string_view seriesTitle = name.substr(0, code);
        const int seasonNumber = (name[code + 1] - '0') * 10 + (name[code + 2] - '0');
        seriesIdText_.clear();
        for (char c : seriesTitle)
            if (c != ' ' && c != '-') seriesIdText_ += c;
        if (!openSeries(seriesTitle, categoryId)) return;
        openSeason(seasonNumber);

        EpisodeModel::Fields e;
        e.id = JsonValue::utf8(id);
        e.series_id = JsonValue::utf8(currentSeries_->id.utf8());
        e.title = JsonValue::utf8(name);
        e.season = currentSeasons_.isEmpty() ? JsonValue::integer(seasonNumber)
                                             : JsonValue::text(currentSeasons_.last()->seasonNumber);
        e.m3u_url = JsonValue::utf8(url);
        if (episodeMarks_) {
            markKey_ = seriesIdText_;
            markKey_ += '-';
            markKey_ += id;
        }
        setMarks(episodeMarks_, marks_.favoriteEpisodes, marks_.watchedEpisodes, markKey_, e.liked, e.watched);
        if (auto episode = EpisodeModel::fromFields(e, &arena_)) {
            (*episode)->icon = logos_.get(attributes.logo, arena_);
            if (!headers_.isEmpty()) (*episode)->m3uExtras = headersOnly(headers_);
            currentEpisodes_.push_back(std::move(*episode));
        }
    }

    // Keeps the series being grouped when the entry belongs to it (seriesIdText_), else
    // closes it and starts the entry's series. False when that series cannot be made.
    bool openSeries(std::string_view seriesTitle, std::string_view categoryId)
    {
        // Ids compare as text; bytes that differ can still decode alike when invalid.
        const bool same =
            currentSeries_ &&
            (seriesIdText_ == currentSeriesId_ ||
             (!isAscii(seriesIdText_) &&
              currentSeries_->id == QString::fromUtf8(seriesIdText_.data(), qsizetype(seriesIdText_.size()))));
        const std::string_view group = liveCategory(categoryId);
        out_.seriesCategories.idFor(group, arena_);
        if (same) return true;
        ContentModel::Fields f;
        f.id = JsonValue::utf8(seriesIdText_);
        f.title = JsonValue::utf8(seriesTitle);
        setMarks(seriesMarks_, marks_.favoriteSeries, marks_.watchedSeries, seriesIdText_, f.liked, f.watched);
        auto record = ContentModel::fromFields(f, &arena_);
        if (!record) return false;
        (*record)->categoryId = groups_.get(group, arena_);
        closeSeries();
        currentSeries_ = std::move(*record);
        currentSeriesId_ = seriesIdText_;
        currentSeasonNumber_ = -1;
        out_.series.push_back(currentSeries_);
        return true;
    }

    // Starts a season ("Season N") when the number changes.
    void openSeason(int seasonNumber)
    {
        if (!currentSeasons_.isEmpty() && currentSeasonNumber_ == seasonNumber) return;
        char seasonTitle[16];
        std::memcpy(seasonTitle, "Season ", 7);
        const auto titleEnd = std::to_chars(seasonTitle + 7, seasonTitle + sizeof seasonTitle, seasonNumber).ptr;
        SeasonModel::Fields f;
        f.name = JsonValue::utf8(std::string_view(seasonTitle, std::size_t(titleEnd - seasonTitle)));
        f.season_number = JsonValue::integer(seasonNumber);
        if (auto season = SeasonModel::fromFields(f, &arena_)) {
            currentSeasons_.push_back(std::move(*season));
            currentSeasonNumber_ = seasonNumber;
        }
    }

    // Hands the grouped seasons and episodes to the series they belong to.
    void closeSeries()
    {
        if (currentSeries_) {
            currentSeries_->seasons = std::move(currentSeasons_);
            currentSeries_->episodes = std::move(currentEpisodes_);
            currentSeasons_ = SeasonList();
            currentEpisodes_ = EpisodeList();
        }
    }

    const CatalogMarks& marks_;
    const m3u::ArchiveAttributes& header_;
    Arena& arena_;
    Part& out_;
    const bool headerArchive_;
    const bool movieMarks_, channelMarks_, seriesMarks_, episodeMarks_;
    StreamHeaders headers_;  // the current entry's
    RepeatedText logos_, groups_;

    // The series being grouped: the last one appended and its running lists.
    ContentPtr currentSeries_;
    SeasonList currentSeasons_;
    EpisodeList currentEpisodes_;
    int currentSeasonNumber_ = -1;
    std::string currentSeriesId_, seriesIdText_, markKey_;
};

// Parses the entries that start in [from, limit); `from` is the start of an entry's
// directive (or npos), `firstIndex` its position in the whole playlist.
void parseEntries(std::string_view text, std::size_t from, std::size_t limit, qsizetype firstIndex,
                  const CatalogMarks& marks, const m3u::ArchiveAttributes& header, Arena& arena, Part& out)
{
    // Every text a record takes lies within the part's entries and is cut at ASCII bytes
    // (quotes, commas, line ends, '|'), so valid entries make valid texts: one check of the
    // whole part spares checking each text.
    const std::size_t start = std::min(from, limit);
    arena.setUtf8Checked(simdjson::validate_utf8(text.data() + start, limit - start));
    EntryParser(marks, header, arena, out).parse(text, from, limit, firstIndex);
}

qsizetype countEntries(std::string_view text, std::size_t from, std::size_t limit)
{
    qsizetype n = 0;
    for (std::size_t at = from; at != npos && at < limit; at = findEntryStart(text, at + directiveLength(text, at)))
        ++n;
    return n;
}

void appendCategories(CategoryBuilder& into, const CategoryBuilder& from, CategoryList& merged)
{
    for (const auto& c : from.list())
        if (!into.contains(c->id)) merged.push_back(c);
}

// Joins the lists of two consecutive parts as one pass over both would have made them.
M3UPlaylist join(Part& a, Part& b, const PseudoCategoryTexts& texts)
{
    M3UPlaylist out;
    CategoryList movieCategories = a.movieCategories.list();
    CategoryList seriesCategories = a.seriesCategories.list();
    CategoryList channelCategories = a.channelCategories.list();
    appendCategories(a.movieCategories, b.movieCategories, movieCategories);
    appendCategories(a.seriesCategories, b.seriesCategories, seriesCategories);
    appendCategories(a.channelCategories, b.channelCategories, channelCategories);

    out.movies = std::move(a.movies);
    out.movies.append(std::move(b.movies));
    out.channels = std::move(a.channels);
    out.channels.append(std::move(b.channels));
    out.series = std::move(a.series);
    qsizetype skipFirst = 0;
    if (!out.series.isEmpty() && !b.series.isEmpty() && out.series.last()->id == b.series.first()->id) {
        // The run of one series crosses the boundary: it continues the series before it.
        auto& joined = *out.series.last();
        const auto& continued = *b.series.first();
        qsizetype firstSeason = 0;
        if (!joined.seasons.isEmpty() && !continued.seasons.isEmpty() &&
            joined.seasons.last()->seasonNumber == continued.seasons.first()->seasonNumber)
            firstSeason = 1;
        joined.seasons.append(continued.seasons.mid(firstSeason));
        joined.episodes.append(continued.episodes);
        skipFirst = 1;
    }
    if (skipFirst) b.series.removeFirst();
    out.series.append(std::move(b.series));
    out.entryCount = a.entries + b.entries;

    out.movieCategories = withPseudoCategories(movieCategories, ContentsType::movie, texts, PlaylistKind::m3u);
    out.seriesCategories = withPseudoCategories(seriesCategories, ContentsType::series, texts, PlaylistKind::m3u);
    out.channelCategories = withPseudoCategories(channelCategories, ContentsType::channel, texts, PlaylistKind::m3u);
    return out;
}

// The programme guide addresses of the header line: the values of url-tvg, x-tvg-url and
// tvg-url, each a comma-separated list; only http(s) addresses are kept, each once.
QStringList readGuideUrls(std::string_view header)
{
    QStringList urls;
    const std::size_t at = header.find("#EXTM3U");
    if (at == npos) return urls;
    std::string_view line = header.substr(at + 7);
    line = line.substr(0, line.find('\n'));
    std::size_t pos = 0;
    while ((pos = line.find("=\"", pos)) != npos) {
        std::size_t nameStart = pos;
        while (nameStart > 0 && (std::isalnum(static_cast<unsigned char>(line[nameStart - 1])) ||
                                 line[nameStart - 1] == '-' || line[nameStart - 1] == '_'))
            --nameStart;
        const std::string_view name = line.substr(nameStart, pos - nameStart);
        const std::size_t close = line.find('"', pos + 2);
        if (close == npos) break;
        std::string_view value = line.substr(pos + 2, close - pos - 2);
        pos = close + 1;
        if (name != "url-tvg" && name != "x-tvg-url" && name != "tvg-url") continue;
        while (!value.empty()) {
            const std::size_t comma = value.find(',');
            const std::string_view item = trimmed(value.substr(0, comma));
            value = comma == npos ? std::string_view() : value.substr(comma + 1);
            const QString url = QString::fromUtf8(item.data(), qsizetype(item.size()));
            if ((url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                 url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) &&
                !urls.contains(url))
                urls.push_back(url);
        }
    }
    return urls;
}

// The archive attributes of the #EXTM3U line: defaults for every channel.
m3u::ArchiveAttributes headerArchive(std::string_view header)
{
    const std::size_t at = header.find("#EXTM3U");
    if (at == npos) return {};
    std::string_view line = header.substr(at + 7);
    return m3u::readArchiveAttributes(line.substr(0, line.find('\n')));
}

// Below this size a second thread costs more than it saves.
constexpr std::size_t kParallelBytes = std::size_t(4) << 20;

}  // namespace

M3UPlaylist parseM3UText(std::string_view text, const CatalogMarks& marks, const PseudoCategoryTexts& texts,
                         int threads)
{
    if (text.empty()) return M3UPlaylist();

    const std::size_t first = findEntryStart(text, 0);
    const std::string_view headerText = text.substr(0, first == npos ? text.size() : first);
    const QStringList guideUrls = readGuideUrls(headerText);
    const m3u::ArchiveAttributes header = headerArchive(headerText);
    // A second part starts at the first entry after the middle of the text.
    std::size_t middle = npos;
    if (threads > 1 && text.size() >= kParallelBytes && first != npos) middle = findEntryStart(text, text.size() / 2);
    if (middle == npos || middle <= first) {
        Arena arena(text.size());
        Part part, none;
        parseEntries(text, first, text.size(), 0, marks, header, arena, part);
        M3UPlaylist out = join(part, none, texts);
        out.guideUrls = guideUrls;
        return out;
    }

    Part a, b;
    std::exception_ptr failure;
    std::thread second([&] {
        try {
            const qsizetype offset = countEntries(text, first, middle);
            Arena arena(text.size() - middle);
            parseEntries(text, middle, text.size(), offset, marks, header, arena, b);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    {
        Arena arena(middle);
        try {
            parseEntries(text, first, middle, 0, marks, header, arena, a);
        } catch (...) {
            second.join();
            throw;
        }
    }
    second.join();
    if (failure) std::rethrow_exception(failure);
    M3UPlaylist out = join(a, b, texts);
    out.guideUrls = guideUrls;
    return out;
}

M3UPlaylist parseM3UText(const QString& text, const CatalogMarks& marks, const PseudoCategoryTexts& texts, int threads)
{
    const QByteArray utf8 = text.toUtf8();
    return parseM3UText(std::string_view(utf8.constData(), std::size_t(utf8.size())), marks, texts, threads);
}

}  // namespace tavlo
