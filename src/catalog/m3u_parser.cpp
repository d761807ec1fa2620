#include "catalog/m3u_parser.h"

#include "models/json_map.h"
#include "models/string_arena.h"

#include <charconv>
#include <cstring>
#include <string>
#include <unordered_map>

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
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

bool startsWith(const char* p, const char* end, std::string_view literal)
{
    return std::size_t(end - p) >= literal.size() && std::memcmp(p, literal.data(), literal.size()) == 0;
}

// Start of the next "#EXTINF:-<digit>" at or after `from`, or npos.
std::size_t findEntryStart(std::string_view text, std::size_t from)
{
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* p = begin + from;
    while (p < end) {
        p = static_cast<const char*>(std::memchr(p, '#', std::size_t(end - p)));
        if (!p)
            return npos;
        if (end - p >= 10 && std::memcmp(p, "#EXTINF:-", 9) == 0 && isDigit(p[9]))
            return std::size_t(p - begin);
        ++p;
    }
    return npos;
}

bool containsLiteral(std::string_view haystack, std::string_view needle)
{
    return memmem(haystack.data(), haystack.size(), needle.data(), needle.size()) != nullptr;
}

// First matches of tvg-name="…", tvg-logo="…" and group-title="…" in a directive line; a
// missing attribute stays empty. Each is the leftmost occurrence of its literal that has a
// closing quote after it, as a regular-expression search would find.
struct Attributes {
    std::string_view name, logo, group;
};

Attributes readAttributes(std::string_view line)
{
    Attributes a;
    bool needName = true, needLogo = true, needGroup = true;
    const char* const begin = line.data();
    const char* const end = begin + line.size();
    const char* p = begin;
    auto valueAfter = [&](const char* eq, std::string_view& out) {
        const char* start = eq + 2;
        const char* close = static_cast<const char*>(std::memchr(start, '"', std::size_t(end - start)));
        if (close)
            out = std::string_view(start, std::size_t(close - start));
        // Without a closing quote here there is none after any later occurrence either.
    };
    while (needName || needLogo || needGroup) {
        const char* eq = static_cast<const char*>(std::memchr(p, '=', std::size_t(end - p)));
        if (!eq || eq + 1 >= end)
            break;
        p = eq + 1;
        if (eq[1] != '"')
            continue;
        const std::size_t before = std::size_t(eq - begin);
        if (before >= 8 && (needName || needLogo) && std::memcmp(eq - 8, "tvg-", 4) == 0) {
            if (needName && std::memcmp(eq - 4, "name", 4) == 0) {
                valueAfter(eq, a.name);
                needName = false;
            } else if (needLogo && std::memcmp(eq - 4, "logo", 4) == 0) {
                valueAfter(eq, a.logo);
                needLogo = false;
            }
        } else if (needGroup && before >= 11 && std::memcmp(eq - 11, "group-title", 11) == 0) {
            valueAfter(eq, a.group);
            needGroup = false;
        }
    }
    return a;
}

enum class EntryKind { movie, series, live, skip };

// Classifies by the stream address (line 1); `skip` when it has no "http".
EntryKind classify(std::string_view url)
{
    bool http = false, movie = false, series = false;
    const char* p = url.data();
    const char* const end = p + url.size();
    for (; p < end; ++p) {
        switch (*p) {
        case 'h':
            if (!http && startsWith(p, end, "http"))
                http = true;
            break;
        case '/':
            if (startsWith(p, end, "/movie"))  // also "/movies"
                movie = true;
            else if (startsWith(p, end, "/series/"))
                series = true;
            break;
        case 'v':
            if (startsWith(p, end, "vod"))
                movie = true;
            break;
        case '=':
            if (startsWith(p, end, "=movie"))  // also "==movie=="
                movie = true;
            break;
        default: break;
        }
    }
    if (!http)
        return EntryKind::skip;
    if (movie)
        return EntryKind::movie;
    if (series)
        return EntryKind::series;
    return EntryKind::live;
}

// Position of the first "S<digit><digit>" in a name, or npos.
std::size_t findSeasonCode(std::string_view name)
{
    const char* const begin = name.data();
    const char* const end = begin + name.size();
    const char* p = begin;
    while (p < end) {
        p = static_cast<const char*>(std::memchr(p, 'S', std::size_t(end - p)));
        if (!p)
            return npos;
        if (end - p >= 3 && isDigit(p[1]) && isDigit(p[2]))
            return std::size_t(p - begin);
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
    const QString& idFor(std::string_view id, StringArena& arena)
    {
        auto it = byId_.find(id);
        if (it != byId_.end())
            return it->second;
        QString text = arena.fromUtf8(id);
        list_.push_back(CategoryModel::make(text, text.isEmpty() ? QStringLiteral("Unknown") : text));
        return byId_.emplace(id, std::move(text)).first->second;
    }
    const CategoryList& list() const { return list_; }

private:
    std::unordered_map<std::string_view, QString> byId_;
    CategoryList list_;
};

}  // namespace

M3UPlaylist parseM3UText(std::string_view text, const CatalogMarks& marks, const PseudoCategoryTexts& texts)
{
    M3UPlaylist out;
    if (!containsLiteral(text, "tvg-"))
        return out;

    StringArena arena;
    CategoryBuilder movieCategories, seriesCategories, channelCategories;
    const bool movieMarks = !marks.favoriteMovies.isEmpty() || !marks.watchedMovies.isEmpty();
    const bool channelMarks = !marks.favoriteChannels.isEmpty() || !marks.watchedChannels.isEmpty();
    const bool seriesMarks = !marks.favoriteSeries.isEmpty() || !marks.watchedSeries.isEmpty();
    const bool episodMarks = !marks.favoriteEpisods.isEmpty() || !marks.watchedEpisods.isEmpty();

    // The series being grouped: the last one appended and its running lists.
    ContentPtr currentSeries;
    SeasonList currentSeasons;
    EpisodList currentEpisods;
    int currentSeasonNumber = -1;
    std::string currentSeriesId, seriesIdText, markKey;
    auto closeSeries = [&] {
        if (currentSeries) {
            currentSeries->seasons = std::move(currentSeasons);
            currentSeries->episods = std::move(currentEpisods);
            currentSeasons = SeasonList();
            currentEpisods = EpisodList();
        }
    };

    qsizetype index = 0;
    std::size_t start = findEntryStart(text, 0);
    while (start != npos) {
        const std::size_t bodyStart = start + 10;  // after "#EXTINF:-<digit>"
        const std::size_t next = findEntryStart(text, bodyStart);
        const std::size_t bodyEnd = next == npos ? text.size() : next;
        const std::string_view entry = text.substr(bodyStart, bodyEnd - bodyStart);
        const qsizetype i = index++;
        start = next;

        const std::size_t lineEnd = entry.find('\n');
        if (lineEnd == npos)
            continue;  // a single line: no address
        const std::string_view line0 = entry.substr(0, lineEnd);
        std::string_view url = entry.substr(lineEnd + 1);
        if (const auto urlEnd = url.find('\n'); urlEnd != npos)
            url = url.substr(0, urlEnd);
        if (url.empty())
            continue;
        const EntryKind kind = classify(url);
        if (kind == EntryKind::skip)
            continue;

        const Attributes attributes = readAttributes(line0);
        char idBuffer[24];
        const auto idEnd = std::to_chars(idBuffer, idBuffer + sizeof idBuffer, i).ptr;
        const std::string_view id(idBuffer, std::size_t(idEnd - idBuffer));
        const std::string_view categoryId = attributes.group.empty() ? std::string_view("Uncategorized")
                                                                     : attributes.group;

        if (kind == EntryKind::movie) {
            ContentModel::Fields f;
            f.id = JsonValue::utf8(id);
            f.category_id = JsonValue::text(movieCategories.idFor(categoryId, arena));
            f.title = JsonValue::utf8(attributes.name);
            f.icon = JsonValue::utf8(attributes.logo);
            f.m3u_url = JsonValue::utf8(url);
            f.liked = JsonValue::boolean(movieMarks && marks.favoriteMovies.contains(id));
            f.watched = JsonValue::boolean(movieMarks && marks.watchedMovies.contains(id));
            if (auto record = ContentModel::fromFields(f, &arena))
                out.movies.push_back(std::move(*record));
        } else if (kind == EntryKind::live) {
            ChannelModel::Fields f;
            f.stream_id = JsonValue::utf8(id);
            f.name = JsonValue::utf8(attributes.name);
            f.stream_icon = JsonValue::utf8(attributes.logo);
            f.category_id = JsonValue::text(channelCategories.idFor(liveCategory(categoryId), arena));
            f.m3u_url = JsonValue::utf8(url);
            f.liked = JsonValue::boolean(channelMarks && marks.favoriteChannels.contains(id));
            f.watched = JsonValue::boolean(channelMarks && marks.watchedChannels.contains(id));
            if (auto record = ChannelModel::fromFields(f, &arena))
                out.channels.push_back(std::move(*record));
        } else {
            const std::string_view name = attributes.name;
            const std::size_t code = findSeasonCode(name);
            if (code == npos)
                continue;
            const std::string_view seriesTitle = name.substr(0, code);
            const int seasonNumber = (name[code + 1] - '0') * 10 + (name[code + 2] - '0');
            seriesIdText.clear();
            for (char c : seriesTitle)
                if (c != ' ' && c != '-')
                    seriesIdText += c;
            const std::string_view seriesCategory = liveCategory(categoryId);

            // Ids compare as text; bytes that differ can still decode alike when invalid.
            const bool same = currentSeries &&
                              (seriesIdText == currentSeriesId ||
                               (!isAscii(seriesIdText) &&
                                currentSeries->id == QString::fromUtf8(seriesIdText.data(), qsizetype(seriesIdText.size()))));
            const QString& category = seriesCategories.idFor(seriesCategory, arena);
            if (!same) {
                ContentModel::Fields s;
                s.id = JsonValue::utf8(seriesIdText);
                s.category_id = JsonValue::text(category);
                s.title = JsonValue::utf8(seriesTitle);
                s.liked = JsonValue::boolean(seriesMarks && marks.favoriteSeries.contains(seriesIdText));
                s.watched = JsonValue::boolean(seriesMarks && marks.watchedSeries.contains(seriesIdText));
                auto record = ContentModel::fromFields(s, &arena);
                if (!record)
                    continue;
                closeSeries();
                currentSeries = std::move(*record);
                currentSeriesId = seriesIdText;
                currentSeasonNumber = -1;
                out.series.push_back(currentSeries);
            }
            if (currentSeasons.isEmpty() || currentSeasonNumber != seasonNumber) {
                char seasonTitle[16];
                std::memcpy(seasonTitle, "Season ", 7);
                const auto titleEnd = std::to_chars(seasonTitle + 7, seasonTitle + sizeof seasonTitle, seasonNumber).ptr;
                SeasonModel::Fields sf;
                sf.name = JsonValue::utf8(std::string_view(seasonTitle, std::size_t(titleEnd - seasonTitle)));
                sf.season_number = JsonValue::integer(seasonNumber);
                if (auto season = SeasonModel::fromFields(sf, &arena)) {
                    currentSeasons.push_back(std::move(*season));
                    currentSeasonNumber = seasonNumber;
                }
            }
            EpisodModel::Fields e;
            e.id = JsonValue::utf8(id);
            e.series_id = JsonValue::text(currentSeries->id);
            e.title = JsonValue::utf8(name);
            e.movie_image = JsonValue::utf8(attributes.logo);
            e.season = JsonValue::integer(seasonNumber);
            e.m3u_url = JsonValue::utf8(url);
            if (episodMarks) {
                markKey = seriesIdText;
                markKey += '-';
                markKey += id;
                e.liked = JsonValue::boolean(marks.favoriteEpisods.contains(markKey));
                e.watched = JsonValue::boolean(marks.watchedEpisods.contains(markKey));
            }
            if (auto episode = EpisodModel::fromFields(e, &arena))
                currentEpisods.push_back(std::move(*episode));
        }
    }
    closeSeries();
    out.entryCount = index;

    out.movieCategories = withPseudoCategories(movieCategories.list(), ContentsType::movie, texts, PlaylistKind::m3u);
    out.seriesCategories = withPseudoCategories(seriesCategories.list(), ContentsType::series, texts, PlaylistKind::m3u);
    out.channelCategories =
        withPseudoCategories(channelCategories.list(), ContentsType::channel, texts, PlaylistKind::m3u);
    return out;
}

M3UPlaylist parseM3UText(const QString& text, const CatalogMarks& marks, const PseudoCategoryTexts& texts)
{
    const QByteArray utf8 = text.toUtf8();
    return parseM3UText(std::string_view(utf8.constData(), std::size_t(utf8.size())), marks, texts);
}

QByteArray encodeM3USavedCopy(std::string_view text)
{
    QByteArray sanitized;
    if (!simdjson::validate_utf8(text.data(), text.size())) {
        sanitized = QString::fromUtf8(text.data(), qsizetype(text.size())).toUtf8();
        text = std::string_view(sanitized.constData(), std::size_t(sanitized.size()));
    }
    static const char hex[] = "0123456789abcdef";
    QByteArray out;
    out.reserve(qsizetype(text.size() + text.size() / 16 + 16));
    out.append('"');
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(text.data() + runStart, qsizetype(i - runStart));
        runStart = i + 1;
        switch (c) {
        case '"': out.append("\\\"", 2); break;
        case '\\': out.append("\\\\", 2); break;
        case '\n': out.append("\\n", 2); break;
        case '\r': out.append("\\r", 2); break;
        case '\t': out.append("\\t", 2); break;
        default: {
            const char escaped[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
            out.append(escaped, 6);
        }
        }
    }
    out.append(text.data() + runStart, qsizetype(text.size() - runStart));
    out.append('"');
    return out;
}

Result<QByteArray> decodeM3USavedCopy(std::string_view json)
{
    simdjson::dom::parser parser;
    auto root = parseJson(parser, json);
    if (!root)
        return root.error();
    std::string_view text;
    if (root->get_string().get(text))
        return Error{ErrorCode::WrongShape, QStringLiteral("the saved playlist is not a JSON string")};
    return QByteArray(text.data(), qsizetype(text.size()));
}

}  // namespace tavlo
