/*
 * Builds the reply bodies the simulator sends as a panel and as the movie database: player-API
 * JSON, M3U playlists and movie-database credits. Each is assembled from Catalog getters on every
 * call. Most JSON goes through a JsonWriter in kPhpJson mode. Several lists switch a field between
 * number and text by index, so one reply holds both shapes. Links carries the base address and
 * account that every image, guide and stream URL is built from. Times are Unix seconds, shown in
 * the panel zone through tzOffsetMinutes, and fixed bodies cover unknown ids, failed logins and
 * movie-database errors.
 */
#include "replies.h"

#include <cctype>
#include <charconv>
#include <cstdio>

#include "envelope.h"
#include "json.h"
#include "rng.h"

namespace provsim {

namespace {

std::string num(int64_t v)
{
    return std::to_string(v);
}

// Fixed notation with exactly one decimal: 8 becomes "8.0", 6.79 becomes "6.8".
std::string oneDecimal(double v)
{
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
    return std::string(buf, r.ptr);
}

// 5400 gives "01:30:00". Hours are not wrapped at 24.
std::string hms(int secs)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", secs / 3600, (secs / 60) % 60, secs % 60);
    return buf;
}

// Pads to two digits: season 1, episode 7 gives "S01E07".
std::string seasonEpisodeCode(int season, int episode)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "S%02dE%02d", season, episode);
    return buf;
}

// Month and day come from the hash, with the day kept to 1..28 so every month is valid. h = 0
// gives year-01-01.
std::string releaseDate(int year, uint64_t h)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, 1 + static_cast<int>(h % 12),
                  1 + static_cast<int>((h >> 8) % 28));
    return buf;
}

// TMDB-like credit ids: 24 hex digits.
std::string creditId(uint64_t h)
{
    // Each digit takes the low four bits. After the twelfth digit the value is remixed with mix64,
    // so the second twelve digits do not repeat the first 48 bits.
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 24; ++i) {
        out.push_back(hex[h & 15]);
        h = (i % 12 == 11) ? mix64(h) : h >> 4;
    }
    return out;
}

void categoryIds(JsonWriter& w, int id)
{
    w.key("category_ids").beginArray().value(id).endArray();
}

}  // namespace

std::string Links::image(std::string_view kind, std::string_view key) const
{
    std::string out = base;
    out.append("/img/").append(kind).append("/").append(key).append(".png");
    return out;
}

// Keeps letters, digits and "-._~". Every other byte, including each byte of a UTF-8 sequence,
// becomes %XX in capitals, so "a b" gives "a%20b".
std::string percentEncode(std::string_view text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

// Only the credentials are encoded. base is used as is.
std::string Links::guide() const
{
    return base + "/xmltv.php?username=" + percentEncode(username) + "&password=" + percentEncode(password);
}

std::string Links::gzipGuide() const
{
    return base + "/epg/" + percentEncode(username) + "/" + percentEncode(password) + "/guide.xml.gz";
}

// The Links parameter is unnamed and unread. max_connections, port and is_trial go out as text
// while auth is a number. An empty expDate becomes JSON null.
std::string loginReply(const AccountInfo& a, const Links&, const std::string& host, int port, const ServerClock& clock)
{
    std::string out;
    JsonWriter w(out, kPhpJson);
    w.beginObject();
    w.key("user_info").beginObject();
    w.member("username", a.username).member("password", a.password).member("message", "Welcome to the simulator");
    w.member("auth", 1).member("status", a.status);
    w.key("exp_date");
    if (a.expDate.empty())
        w.null();
    else
        w.value(a.expDate);
    w.member("is_trial", "0").member("active_cons", "0").member("created_at", "1672531200");
    w.member("max_connections", std::to_string(a.maxConnections));
    w.key("allowed_output_formats").beginArray().value("m3u8").value("ts").value("rtmp").endArray();
    w.endObject();
    w.key("server_info").beginObject();
    w.member("url", host).member("port", std::to_string(port)).member("https_port", "");
    w.member("server_protocol", "http").member("rtmp_port", "");
    w.member("timezone", clock.timezoneName);
    w.member("timestamp_now", clock.now);
    w.member("time_now", formatLocal(clock.now, clock.tzOffsetMinutes));
    w.member("process", true);
    w.endObject();
    w.endObject();
    return out;
}

std::string failedLoginReply()
{
    return R"({"user_info":{"auth":0}})";
}

// category_id is text while parent_id is the number 0.
std::string categoriesReply(const Catalog& c, Section s)
{
    std::string out;
    JsonWriter w(out, kPhpJson);
    w.beginArray();
    for (const auto& cat : c.categories(s)) {
        w.beginObject();
        w.member("category_id", std::to_string(cat.id)).member("category_name", cat.name).member("parent_id", 0);
        w.endObject();
    }
    w.endArray();
    return out;
}

// A negative categoryIndex lists every channel. Any other value keeps only channels of that
// category. num is the 1-based position in the whole catalogue, so a filtered list has gaps in
// num.
std::string liveStreamsReply(const Catalog& c, const Links& links, int categoryIndex)
{
    std::string out;
    // Roughly 420 bytes per channel. This is only a capacity hint.
    out.reserve(static_cast<size_t>(c.channelCount()) * 420 + 16);
    JsonWriter w(out, kPhpJson);
    const auto& cats = c.categories(Section::Live);
    w.beginArray();
    for (int i = 0; i < c.channelCount(); ++i) {
        Channel ch = c.channel(i);
        if (categoryIndex >= 0 && ch.categoryIndex != categoryIndex) continue;
        const Category& cat = cats[ch.categoryIndex];
        w.beginObject();
        w.member("num", i + 1).member("name", ch.name).member("stream_type", "live").member("stream_id", ch.streamId);
        w.member("stream_icon", ch.logoKey.empty() ? std::string() : links.image("logo", ch.logoKey));
        w.key("epg_channel_id");
        if (ch.epgId.empty())
            w.null();
        else
            w.value(ch.epgId);
        // is_adult is the text "1" or "0", while tv_archive below is the number 1 or 0.
        w.member("added", num(ch.added)).member("is_adult", cat.adult ? "1" : "0");
        w.member("category_id", std::to_string(cat.id));
        categoryIds(w, cat.id);
        w.member("custom_sid", "").member("tv_archive", ch.archive ? 1 : 0).member("direct_source", "");
        // Panels disagree on this one: some send a number, some a string.
        if (i % 2 == 0)
            w.member("tv_archive_duration", ch.archiveDays);
        else
            w.member("tv_archive_duration", std::to_string(ch.archiveDays));
        w.endObject();
    }
    w.endArray();
    return out;
}

// Same filter and num rules as the live list, over movies.
std::string vodStreamsReply(const Catalog& c, const Links& links, int categoryIndex)
{
    std::string out;
    out.reserve(static_cast<size_t>(c.movieCount()) * 520 + 16);
    JsonWriter w(out, kPhpJson);
    const auto& cats = c.categories(Section::Vod);
    w.beginArray();
    for (int i = 0; i < c.movieCount(); ++i) {
        Movie m = c.movie(i, false);
        if (categoryIndex >= 0 && m.categoryIndex != categoryIndex) continue;
        const Category& cat = cats[m.categoryIndex];
        w.beginObject();
        w.member("num", i + 1).member("name", m.name).member("title", m.title).member("year", std::to_string(m.year));
        w.member("stream_type", "movie").member("stream_id", m.streamId);
        w.member("stream_icon", m.posterKey.empty() ? std::string() : links.image("poster", m.posterKey));
        // Ratings come as text from some panels and as numbers from others.
        if (i % 2 == 0)
            w.member("rating", oneDecimal(m.rating));
        else
            w.key("rating").fixed(m.rating, 1);
        // Half the rating, so 7.4 gives 3.7.
        w.key("rating_5based").fixed(m.rating / 2.0, 1);
        w.member("added", num(m.added)).member("is_adult", cat.adult ? "1" : "0");
        w.member("category_id", std::to_string(cat.id));
        categoryIds(w, cat.id);
        w.member("container_extension", m.extension).member("custom_sid", "").member("direct_source", "");
        // tmdb is "" when the movie has none, and a JSON number at indexes 4, 14, 24 and so on.
        // Everywhere else it is a string of digits.
        if (m.tmdb == 0)
            w.member("tmdb", "");
        else if (i % 10 == 4)
            w.member("tmdb", m.tmdb);
        else
            w.member("tmdb", num(m.tmdb));
        w.member("trailer", m.trailer);
        w.endObject();
    }
    w.endArray();
    return out;
}

namespace {

// Fields shared by the series list and the series detail. Each of the three cast names is a person
// id from 10000 to 10119, hashed from the seed, the series index and the slot. The same series
// always shows the same names, and two slots may name one person.
void seriesCommon(JsonWriter& w, const Series& s, const Category& cat, const Links& links, const Catalog& c)
{
    const std::string cover = links.image("cover", s.coverKey);
    w.member("name", s.title).member("cover", cover).member("plot", s.plot);
    std::string castNames;
    for (int k = 0; k < 3; ++k) {
        CastMember p = c.person(10000 + static_cast<int64_t>(hashOf(c.config().seed, 77, s.index, k) % 120));
        if (k) castNames += ", ";
        castNames += p.name;
    }
    w.member("cast", castNames).member("director", s.director).member("genre", s.genre);
    w.member("releaseDate", s.releaseDate).member("release_date", s.releaseDate);
    w.member("last_modified", num(s.lastModified));
    w.member("rating", oneDecimal(s.rating));
    w.key("rating_5based").fixed(s.rating / 2.0, 1);
    w.key("backdrop_path").beginArray().value(links.image("backdrop", s.coverKey)).endArray();
    w.member("youtube_trailer", s.trailer);
    // tmdb is an empty string for series without one, else the id as text.
    w.member("tmdb", s.tmdb ? num(s.tmdb) : std::string());
    w.member("episode_run_time", std::to_string(s.runTimeMinutes));
    w.member("category_id", std::to_string(cat.id));
    categoryIds(w, cat.id);
}

}  // namespace

// A negative categoryIndex lists every series. num is the position in the whole catalogue.
std::string seriesReply(const Catalog& c, const Links& links, int categoryIndex)
{
    std::string out;
    out.reserve(static_cast<size_t>(c.seriesCount()) * 720 + 16);
    JsonWriter w(out, kPhpJson);
    const auto& cats = c.categories(Section::Series);
    w.beginArray();
    for (int i = 0; i < c.seriesCount(); ++i) {
        Series s = c.series(i);
        if (categoryIndex >= 0 && s.categoryIndex != categoryIndex) continue;
        w.beginObject();
        w.member("num", i + 1);
        w.member("series_id", s.seriesId);
        seriesCommon(w, s, cats[s.categoryIndex], links, c);
        w.endObject();
    }
    w.endArray();
    return out;
}

// tmdb_id is a number, or "" when the movie has none. The movie-list reply alternates this field;
// here it is never digits as text.
std::string vodInfoReply(const Catalog& c, const Links& links, int movieIndex)
{
    Movie m = c.movie(movieIndex);
    const Category& cat = c.categories(Section::Vod)[m.categoryIndex];
    const std::string poster = m.posterKey.empty() ? std::string() : links.image("poster", m.posterKey);
    std::string castNames;
    for (const auto& p : c.cast(m)) {
        if (!castNames.empty()) castNames += ", ";
        castNames += p.name;
    }
    std::string out;
    JsonWriter w(out, kPhpJson);
    w.beginObject();
    w.key("info").beginObject();
    w.member("kinopoisk_url", "");
    if (m.tmdb)
        w.member("tmdb_id", m.tmdb);
    else
        w.member("tmdb_id", "");
    w.member("name", m.title).member("o_name", m.title).member("cover_big", poster).member("movie_image", poster);
    // The date hashes index and 5, as tmdbPersonCredits does, so both replies show one date per
    // movie.
    w.member("releasedate", releaseDate(m.year, hashOf(m.index, 5))).member("episode_run_time", 0);
    w.member("youtube_trailer", m.trailer).member("director", m.director).member("actors", castNames);
    w.member("cast", castNames).member("description", m.plot).member("plot", m.plot).member("age", "");
    w.member("mpaa_rating", "").member("rating_count_kinopoisk", 0).member("country", "").member("genre", m.genre);
    w.key("backdrop_path").beginArray();
    // Without a poster key the backdrop list is sent empty.
    if (!m.posterKey.empty()) w.value(links.image("backdrop", m.posterKey));
    w.endArray();
    w.member("duration_secs", m.durationSecs).member("duration", hms(m.durationSecs));
    w.member("bitrate", 0).member("rating", oneDecimal(m.rating));
    w.key("subtitles").beginArray().endArray();
    w.endObject();
    w.key("movie_data").beginObject();
    w.member("stream_id", m.streamId).member("name", m.name).member("title", m.title);
    w.member("year", std::to_string(m.year)).member("added", num(m.added));
    w.member("category_id", std::to_string(cat.id));
    categoryIds(w, cat.id);
    w.member("container_extension", m.extension).member("custom_sid", "").member("direct_source", "");
    w.endObject();
    w.endObject();
    return out;
}

std::string unknownVodInfoReply()
{
    return R"({"info":[],"movie_data":[]})";
}

// seasonsListed, episodesWithInfo, seasonAsText and episodesAsArray come from each Series. So
// series in one catalogue get differently shaped replies, and clients meet every shape.
std::string seriesInfoReply(const Catalog& c, const Links& links, int seriesIndex)
{
    Series s = c.series(seriesIndex);
    const Category& cat = c.categories(Section::Series)[s.categoryIndex];
    const std::string cover = links.image("cover", s.coverKey);
    std::string out;
    JsonWriter w(out, kPhpJson);
    w.beginObject();

    w.key("seasons").beginArray();
    if (s.seasonsListed) {
        for (const auto& sh : s.seasons) {
            const std::string seasonCover = links.image("season", s.coverKey + "-s" + std::to_string(sh.number));
            w.beginObject();
            w.member("air_date", s.releaseDate).member("episode_count", sh.episodes);
            // Season id is seriesId*100 + number: series 42, season 3 gets 4203.
            w.member("id", s.seriesId * 100 + sh.number).member("name", "Season " + std::to_string(sh.number));
            w.member("overview", "").member("season_number", sh.number).member("vote_average", 0);
            w.member("cover", seasonCover).member("cover_big", seasonCover);
            w.endObject();
        }
    }
    w.endArray();

    w.key("info").beginObject();
    seriesCommon(w, s, cat, links, c);
    // Detail screens read the plot and date under these names too.
    w.member("description", s.plot).member("releasedate", s.releaseDate);
    w.endObject();

    auto writeEpisode = [&](const Episode& e) {
        w.beginObject();
        w.member("id", std::to_string(e.streamId));
        // Even episode numbers are sent as numbers and odd ones as text, e.g. 2 and "3".
        if (e.episodeNum % 2 == 0)
            w.member("episode_num", e.episodeNum);
        else
            w.member("episode_num", std::to_string(e.episodeNum));
        // An untitled episode keeps an empty title. Otherwise the title reads like "Show - S02E05
        // - Name".
        w.member("title", e.title.empty()
                              ? std::string()
                              : s.title + " - " + seasonEpisodeCode(e.season, e.episodeNum) + " - " + e.title);
        w.member("container_extension", e.extension);
        if (s.episodesWithInfo) {
            w.key("info").beginObject();
            // Series tmdb 1234, season 2, episode 5 gives 1234205. The field is left out when the
            // series has no tmdb id.
            if (s.tmdb) w.member("tmdb_id", s.tmdb * 1000 + e.season * 100 + e.episodeNum);
            w.member("releasedate", s.releaseDate).member("plot", e.plot).member("overview", e.plot);
            w.member("duration_secs", e.durationSecs).member("duration", hms(e.durationSecs));
            w.member("movie_image", links.image("episode", "ep-" + std::to_string(e.streamId)));
            w.member("bitrate", 0).key("rating").fixed(s.rating, 1);
            w.member("season", std::to_string(e.season));
            w.endObject();
        }
        w.key("subtitles").beginArray().endArray();
        w.member("custom_sid", "").member("added", num(e.added));
        if (s.seasonAsText)
            w.member("season", std::to_string(e.season));
        else
            w.member("season", e.season);
        w.member("direct_source", "");
        w.endObject();
    };

    w.key("episodes");
    // The array form is a list of per-season lists in season order. The object form is keyed by
    // season number as text, e.g. {"1":[...],"2":[...]}. Episodes run from 1 to the season's
    // count.
    if (s.episodesAsArray) {
        w.beginArray();
        for (const auto& sh : s.seasons) {
            w.beginArray();
            for (int n = 1; n <= sh.episodes; ++n) writeEpisode(c.episode(s, sh.number, n));
            w.endArray();
        }
        w.endArray();
    } else {
        w.beginObject();
        for (const auto& sh : s.seasons) {
            w.key(std::to_string(sh.number)).beginArray();
            for (int n = 1; n <= sh.episodes; ++n) writeEpisode(c.episode(s, sh.number, n));
            w.endArray();
        }
        w.endObject();
    }
    w.endObject();
    return out;
}

std::string unknownSeriesInfoReply()
{
    return R"({"seasons":[],"info":[],"episodes":[]})";
}

namespace {

// Title and description are base64. full adds now_playing and has_archive. A programme counts as
// archived when the channel has archive and the programme started before now but at most
// archiveDays + 1 days earlier. With 3 days, that is up to 4*86400 seconds back.
void writeListing(JsonWriter& w, const Catalog& c, const Channel& ch, const Programme& p, int64_t now, bool full)
{
    const int tz = c.config().tzOffsetMinutes;
    w.beginObject();
    w.member("id", p.id).member("epg_id", "1").member("title", base64Encode(p.title)).member("lang", "en");
    w.member("start", formatLocal(p.start, tz)).member("end", formatLocal(p.stop, tz));
    w.member("description", base64Encode(p.description)).member("channel_id", ch.epgId);
    w.member("start_timestamp", num(p.start)).member("stop_timestamp", num(p.stop));
    if (full) {
        const bool nowPlaying = p.start <= now && now < p.stop;
        const bool inArchive = ch.archive && p.start < now && p.start >= now - int64_t(ch.archiveDays + 1) * 86400;
        w.member("now_playing", nowPlaying ? 1 : 0).member("has_archive", inArchive ? 1 : 0);
    }
    w.endObject();
}

}  // namespace

// Floors to local midnight and converts back to UTC. The decrement handles negative local times,
// where division truncates toward zero: t = -3600 at offset 0 gives day -1 and -86400, not 0.
int64_t startOfLocalDay(int64_t t, int tzOffsetMinutes)
{
    const int64_t tz = int64_t(tzOffsetMinutes) * 60;
    int64_t local = t + tz;
    int64_t day = local / 86400;
    if (local < 0 && local % 86400) --day;
    return day * 86400 - tz;
}

// Starts pastDays whole days before today's local midnight. Ends 1 + kGuideDaysAhead days after
// that midnight, so today is always fully included.
std::pair<int64_t, int64_t> guideWindow(const Catalog& c, int64_t now, int pastDays)
{
    const int64_t today = startOfLocalDay(now, c.config().tzOffsetMinutes);
    return {today - int64_t(pastDays) * 86400, today + (1 + kGuideDaysAhead) * 86400};
}

std::string shortEpgReply(const Catalog& c, int channelIndex, int64_t now, int limit)
{
    Channel ch = c.channel(channelIndex);
    std::string out;
    JsonWriter w(out, kPhpJson);
    w.beginObject().key("epg_listings").beginArray();
    // A limit of 0 or less returns an empty list without asking the catalogue. Limit 4 looks
    // 4*7200 + 7200 = 36000 seconds ahead.
    if (limit > 0) {
        // Look ahead far enough for `limit` programmes of up to two hours each.
        auto list = c.programmes(ch, now, now + int64_t(limit) * 7200 + 7200);
        for (size_t i = 0; i < list.size() && static_cast<int>(i) < limit; ++i)
            writeListing(w, c, ch, list[i], now, false);
    }
    w.endArray().endObject();
    return out;
}

// The whole guide window, reaching back config().epgDays days, with the now_playing and
// has_archive flags.
std::string simpleDataTableReply(const Catalog& c, int channelIndex, int64_t now)
{
    Channel ch = c.channel(channelIndex);
    const auto [from, to] = guideWindow(c, now, c.config().epgDays);
    auto list = c.programmes(ch, from, to);
    std::string out;
    JsonWriter w(out, kPhpJson);
    w.beginObject().key("epg_listings").beginArray();
    for (const auto& p : list) writeListing(w, c, ch, p, now, true);
    w.endArray().endObject();
    return out;
}

std::string emptyEpgReply()
{
    return R"({"epg_listings":[]})";
}

// Lists live channels, then movies, then every episode of every series. plus adds the guide URL to
// the header and tvg and group attributes to each entry. Hls gives live URLs under /live/ ending
// in .m3u8, otherwise /USER/PASS/ID with no extension. Credentials in stream URLs are not
// percent-encoded, unlike those in the guide URL.
std::string m3uExport(const Catalog& c, const Links& links, bool plus, M3uOutput output)
{
    std::string out;
    out.reserve(static_cast<size_t>(c.channelCount() + c.movieCount()) * 230 +
                static_cast<size_t>(c.episodeCount()) * 230 + 64);
    if (plus) {
        const std::string guide = links.guide();
        out.append("#EXTM3U url-tvg=\"").append(guide).append("\" x-tvg-url=\"").append(guide).append("\"\n");
    } else {
        out.append("#EXTM3U\n");
    }
    const std::string cred = links.username + "/" + links.password + "/";
    auto entry = [&](const std::string& tvgId, const std::string& name, const std::string& logo,
                     const std::string& group, const std::string& url) {
        out.append("#EXTINF:-1");
        if (plus) {
            out.append(" tvg-id=\"").append(tvgId).append("\" tvg-name=\"").append(name);
            out.append("\" tvg-logo=\"").append(logo).append("\" group-title=\"").append(group).append("\"");
        }
        out.push_back(',');
        out.append(name).push_back('\n');
        out.append(url).push_back('\n');
    };

    const auto& live = c.categories(Section::Live);
    for (int i = 0; i < c.channelCount(); ++i) {
        Channel ch = c.channel(i);
        std::string url = output == M3uOutput::Hls ? links.base + "/live/" + cred + num(ch.streamId) + ".m3u8"
                                                   : links.base + "/" + cred + num(ch.streamId);
        entry(ch.epgId, ch.name, ch.logoKey.empty() ? std::string() : links.image("logo", ch.logoKey),
              live[ch.categoryIndex].name, url);
    }
    const auto& vod = c.categories(Section::Vod);
    for (int i = 0; i < c.movieCount(); ++i) {
        Movie m = c.movie(i, false);
        entry("", m.name, m.posterKey.empty() ? std::string() : links.image("poster", m.posterKey),
              vod[m.categoryIndex].name, links.base + "/movie/" + cred + num(m.streamId) + "." + m.extension);
    }
    const auto& ser = c.categories(Section::Series);
    char code[24];
    for (int i = 0; i < c.seriesCount(); ++i) {
        Series s = c.series(i);
        const std::string cover = links.image("cover", s.coverKey);
        for (const auto& e : c.episodes(s)) {
            // The series title gets " S01 E03" style suffixes, with a space before the E.
            std::snprintf(code, sizeof code, " S%02d E%02d", e.season, e.episodeNum);
            entry("", s.title + code, cover, ser[s.categoryIndex].name,
                  links.base + "/series/" + cred + num(e.streamId) + "." + e.extension);
        }
    }
    return out;
}

// Live channels only, with CRLF line ends, and tvg-id or tvg-logo left out when empty. A referrer
// line follows the EXTINF of indexes 1, 5, 9, ... and a user-agent line that of indexes 5, 13, 21,
// ..., so 5 and 13 carry both.
std::string m3uPlainExport(const Catalog& c, const Links& links)
{
    std::string out;
    out.reserve(static_cast<size_t>(c.channelCount()) * 200 + 128);
    out.append("#EXTM3U x-tvg-url=\"").append(links.gzipGuide()).append("\"\r\n");
    const std::string live = links.base + "/live/" + links.username + "/" + links.password + "/";
    for (int i = 0; i < c.channelCount(); ++i) {
        Channel ch = c.channel(i);
        out.append("#EXTINF:-1");
        if (!ch.epgId.empty()) out.append(" tvg-id=\"").append(ch.epgId).append("\"");
        if (!ch.logoKey.empty()) out.append(" tvg-logo=\"").append(links.image("logo", ch.logoKey)).append("\"");
        out.append(",").append(ch.name).append("\r\n");
        // Lists collected from many sources carry player options for some streams.
        if (i % 4 == 1) out.append("#EXTVLCOPT:http-referrer=").append(links.base).append("/\r\n");
        if (i % 8 == 5) out.append("#EXTVLCOPT:http-user-agent=Mozilla/5.0 (SmartTV; Linux) Sim/1.0\r\n");
        out.append(live).append(num(ch.streamId)).append(".ts\r\n");
    }
    return out;
}

// The Referer written for the guarded entries of the real-world list.
std::string guardedReferer(const Links& links)
{
    return links.base + "/portal/";
}

// Takes up to ten channels that have an epgId, in catalogue order, and gives each position its own
// header or catch-up form. With fewer such channels the later forms are not written, and only
// position 9 reaches default.
std::string m3uRealWorldExport(const Catalog& c, const Links& links)
{
    std::vector<Channel> guided;
    for (int i = 0; i < c.channelCount() && guided.size() < 10; ++i) {
        Channel ch = c.channel(i);
        if (!ch.epgId.empty()) guided.push_back(ch);
    }
    // catchup-days is always 3 here, whatever the catalogue's archive days.
    std::string out = "#EXTM3U url-tvg=\"" + links.guide() + "\" catchup-days=\"3\"\r\n";
    const std::string cred = links.username + "/" + links.password + "/";
    const std::string referer = guardedReferer(links);
    auto extinf = [&](const Channel& ch, const std::string& attributes, const std::string& name) {
        out.append("#EXTINF:-1 tvg-id=\"").append(ch.epgId).append("\" group-title=\"Real World\"");
        if (!attributes.empty()) out.append(" ").append(attributes);
        out.append(",").append(name).append("\r\n");
    };
    auto live = [&](const Channel& ch) { return links.base + "/live/" + cred + num(ch.streamId) + ".ts"; };
    for (size_t k = 0; k < guided.size(); ++k) {
        const Channel& ch = guided[k];
        const std::string id = num(ch.streamId);
        switch (k) {
            case 0:
                // Puts one option line before EXTINF and one after it, so both positions occur in
                // the list.
                out.append("#EXTVLCOPT:http-user-agent=").append(kGuardedUserAgent).append("\r\n");
                extinf(ch, "", "Guarded Directive");
                out.append("#EXTVLCOPT:http-referrer=").append(referer).append("\r\n");
                out.append(links.base).append("/guarded/").append(cred).append(id).append(".ts\r\n");
                break;
            case 1:
                extinf(ch, "", "Guarded Suffix");
                // Suffix form: headers follow '|' in the URL itself, with their values
                // percent-encoded.
                out.append(links.base).append("/guarded/").append(cred).append(id).append(".ts|User-Agent=");
                out.append(percentEncode(kGuardedUserAgent))
                    .append("&Referer=")
                    .append(percentEncode(referer))
                    .append("\r\n");
                break;
            case 2:
                extinf(ch,
                       "catchup=\"default\" catchup-source=\"" + links.base + "/archive/" + cred + id +
                           "/{utc}-{duration}.ts?lutc={lutc}\"",
                       "Archive default");
                out.append(live(ch)).append("\r\n");
                break;
            case 3:
                extinf(ch, "catchup=\"append\" catchup-source=\"?utc={utc}&lutc={lutc}\"", "Archive append");
                out.append(live(ch)).append("\r\n");
                break;
            case 4:
                extinf(ch, "catchup=\"shift\"", "Archive shift");
                out.append(live(ch)).append("\r\n");
                break;
            case 5:
                extinf(ch, "catchup=\"flussonic\"", "Archive flussonic");
                out.append(links.base).append("/flu/").append(id).append("/mpegts\r\n");
                break;
            case 6:
                extinf(ch, "catchup=\"xc\"", "Archive xc");
                out.append(live(ch)).append("\r\n");
                break;
            case 7:
                extinf(ch, "catchup=\"vod-magic\"", "Archive unknown");
                out.append(live(ch)).append("\r\n");
                break;
            case 8: {
                // No tvg-id: the guide's display name, in capitals with its spaces doubled.
                std::string name;
                // Example: "News 24" becomes "NEWS  24".
                for (char ch8 : ch.name) {
                    name.push_back(ch8 == ' ' ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(ch8))));
                    if (ch8 == ' ') name.push_back(' ');
                }
                out.append("#EXTINF:-1 group-title=\"Real World\",").append(name).append("\r\n");
                out.append(live(ch)).append("\r\n");
                break;
            }
            default:
                extinf(ch, "tvg-shift=\"-1.5\"", "Shifted Guide");
                out.append(live(ch)).append("\r\n");
                break;
        }
    }
    return out;
}

// The cast keeps the order of c.cast(m), with cast_id from 1 and order from 0, and the crew holds
// one director. Credit ids hash the movie's tmdb id with the person id, so they are the same on
// every call. This writer is built without kPhpJson.
std::string tmdbMovieCredits(const Catalog& c, int movieIndex)
{
    Movie m = c.movie(movieIndex);
    std::string out;
    JsonWriter w(out);
    w.beginObject();
    w.member("id", m.tmdb);
    w.key("cast").beginArray();
    auto cast = c.cast(m);
    for (size_t j = 0; j < cast.size(); ++j) {
        const auto& p = cast[j];
        w.beginObject();
        w.member("adult", false).member("gender", p.gender).member("id", p.personId);
        w.member("known_for_department", "Acting").member("name", p.name).member("original_name", p.name);
        w.key("popularity").fixed(p.popularity, 3);
        w.key("profile_path");
        // The portrait path "/p<personId>.png" is given only to persons with hasPortrait, else
        // null.
        if (p.hasPortrait)
            w.value("/p" + num(p.personId) + ".png");
        else
            w.null();
        w.member("cast_id", static_cast<int64_t>(j + 1)).member("character", p.character);
        w.member("credit_id", creditId(hashOf(m.tmdb, p.personId))).member("order", static_cast<int64_t>(j));
        w.endObject();
    }
    w.endArray();
    w.key("crew").beginArray();
    w.beginObject();
    // Director id is 90000 + index % 1000: movie index 1234 gets 90234.
    w.member("adult", false).member("gender", 0).member("id", 90000 + m.index % 1000);
    w.member("known_for_department", "Directing").member("name", m.director).member("original_name", m.director);
    w.key("popularity").fixed(1.5, 3);
    w.key("profile_path").null();
    w.member("credit_id", creditId(hashOf(m.tmdb, 1))).member("department", "Directing").member("job", "Director");
    w.endObject();
    w.endArray();
    w.endObject();
    return out;
}

// Movies come in moviesOfPerson order, with order counting from 0. character is the one this
// person plays in the movie's cast. It is empty when no entry matches, and the last match wins if
// there are several.
std::string tmdbPersonCredits(const Catalog& c, int64_t personId)
{
    std::string out;
    JsonWriter w(out);
    w.beginObject();
    w.key("cast").beginArray();
    int order = 0;
    for (int i : c.moviesOfPerson(personId)) {
        Movie m = c.movie(i);
        std::string character;
        for (const auto& p : c.cast(m)) {
            if (p.personId == personId) character = p.character;
        }
        w.beginObject();
        w.member("adult", false);
        w.key("backdrop_path");
        // Backdrop and poster paths are built from the tmdb id, and only when the movie has a
        // poster key.
        if (m.posterKey.empty())
            w.null();
        else
            w.value("/b" + num(m.tmdb) + ".png");
        w.key("genre_ids").beginArray().value(18).endArray();
        w.member("id", m.tmdb).member("original_language", "en").member("original_title", m.title);
        w.member("overview", m.plot);
        // Index 1004 gives (1004 % 500)/7 + 1 = 4/7 + 1, written as 1.571.
        w.key("popularity").fixed(static_cast<double>(m.index % 500) / 7.0 + 1.0, 3);
        w.key("poster_path");
        if (m.posterKey.empty())
            w.null();
        else
            w.value("/m" + num(m.tmdb) + ".png");
        w.member("release_date", releaseDate(m.year, hashOf(m.index, 5))).member("title", m.title);
        w.member("video", false).key("vote_average").fixed(m.rating, 1);
        w.member("vote_count", static_cast<int64_t>(50 + m.index % 4000));
        w.member("character", character).member("credit_id", creditId(hashOf(m.tmdb, personId)));
        w.member("order", order++);
        w.endObject();
    }
    w.endArray();
    w.key("crew").beginArray().endArray();
    w.member("id", personId);
    w.endObject();
    return out;
}

// Fixed body with status_code 7. route sends it with HTTP 401 when api_key differs from the
// configured key.
std::string tmdbInvalidKey()
{
    return R"({"status_code":7,"status_message":"Invalid API key: You must be granted a valid key.","success":false})";
}

// Fixed body with status_code 34. route sends it with HTTP 404 for any unmatched or unknown
// movie-database path.
std::string tmdbNotFound()
{
    return R"({"success":false,"status_code":34,"status_message":"The resource you requested could not be found."})";
}

}  // namespace provsim
