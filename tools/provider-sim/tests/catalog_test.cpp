// The generated catalogue and the replies built from it.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "catalog.h"
#include "envelope.h"
#include "json.h"
#include "replies.h"

namespace provsim {
namespace {

// Base address, user and password that the expected URLs below are built from.
const Links kLinks{"http://127.0.0.1:4000", "demo", "demo"};

// Records a parse failure but returns an empty value, so the test goes on and reports what it
// finds.
JsonValue parsed(const std::string& text)
{
    auto r = parseJson(text);
    EXPECT_TRUE(r.value) << r.error;
    return r.value ? *r.value : JsonValue();
}

// Case-insensitive substring match on the three words the tests treat as adult.
bool isAdult(std::string title)
{
    for (auto& c : title) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return title.find("adult") != std::string::npos || title.find("xxx") != std::string::npos ||
           title.find("porn") != std::string::npos;
}

// The same config must give byte-identical replies; changing only the seed must change the movie
// list.
TEST(Catalog, SameSeedGivesTheSameRepliesAndAnotherSeedOthers)
{
    CatalogConfig cfg;
    Catalog a(cfg), b(cfg);
    cfg.seed = 2;
    Catalog other(cfg);
    EXPECT_EQ(vodStreamsReply(a, kLinks, -1), vodStreamsReply(b, kLinks, -1));
    EXPECT_EQ(seriesReply(a, kLinks, -1), seriesReply(b, kLinks, -1));
    EXPECT_EQ(liveStreamsReply(a, kLinks, -1), liveStreamsReply(b, kLinks, -1));
    EXPECT_EQ(seriesInfoReply(a, kLinks, 3), seriesInfoReply(b, kLinks, 3));
    EXPECT_EQ(m3uExport(a, kLinks, true, M3uOutput::Ts), m3uExport(b, kLinks, true, M3uOutput::Ts));
    EXPECT_NE(vodStreamsReply(a, kLinks, -1), vodStreamsReply(other, kLinks, -1));
}

// For each section, takes the category whose name looks adult (the last such, if several), lists
// it by its index, and checks that every item carries that category's id.
TEST(Catalog, EverySectionHasAnAdultCategoryWithItems)
{
    Catalog c{CatalogConfig{}};
    struct {
        Section section;
        std::string (*list)(const Catalog&, const Links&, int);
    } sections[] = {{Section::Live, liveStreamsReply}, {Section::Vod, vodStreamsReply}, {Section::Series, seriesReply}};
    for (const auto& s : sections) {
        auto cats = parsed(categoriesReply(c, s.section));
        int adult = -1;
        for (size_t i = 0; i < cats.items().size(); ++i) {
            if (isAdult(cats.items()[i].find("category_name")->asString())) adult = static_cast<int>(i);
        }
        ASSERT_GE(adult, 0);
        const std::string adultId = cats.items()[adult].find("category_id")->asString();
        auto items = parsed(s.list(c, kLinks, adult));
        EXPECT_FALSE(items.items().empty());
        for (const auto& item : items.items()) EXPECT_EQ(item.find("category_id")->asString(), adultId);

        // One adult-looking title sits in an ordinary category, so the PIN is asked per item too.
        int strays = 0;
        // Lists everything again to find adult-looking titles filed under ordinary categories.
        const JsonValue all = parsed(s.list(c, kLinks, -1));
        for (const auto& item : all.items()) {
            strays += isAdult(item.find("name")->asString()) && item.find("category_id")->asString() != adultId;
        }
        EXPECT_GE(strays, 1);
    }
}

// The default catalogue has 60 movies. The raw text is checked before parsing because JSON escapes
// each slash as "\/".
TEST(Catalog, ListsCarryTheFieldShapesThePlayerReads)
{
    Catalog c{CatalogConfig{}};
    auto raw = vodStreamsReply(c, kLinks, -1);
    EXPECT_NE(raw.find("http:\\/\\/127.0.0.1:4000\\/img\\/poster\\/"), std::string::npos);
    auto movies = parsed(raw);
    ASSERT_EQ(movies.items().size(), 60u);
    std::set<std::string> ids;
    bool numericRating = false, textRating = false;
    for (const auto& m : movies.items()) {
        EXPECT_TRUE(m.find("stream_id")->isNumber());
        EXPECT_TRUE(m.find("stream_icon")->isString());
        EXPECT_TRUE(m.find("container_extension")->isString());
        EXPECT_TRUE(m.find("trailer")->isString());
        // Across all movies, ratings must appear both as numbers and as strings.
        numericRating |= m.find("rating")->isNumber();
        textRating |= m.find("rating")->isString();
        ids.insert(m.find("stream_id")->textOf());
    }
    EXPECT_TRUE(numericRating && textRating);
    EXPECT_EQ(ids.size(), 60u);

    const JsonValue channels = parsed(liveStreamsReply(c, kLinks, -1));
    for (const auto& ch : channels.items()) {
        EXPECT_TRUE(ch.find("stream_type")->isString());
        EXPECT_TRUE(ch.find("stream_icon")->isString());
        EXPECT_TRUE(ch.find("tv_archive")->isNumber());
    }
}

// Episodes come either as an object keyed by season number, in season order, or as an array of
// season groups. Both shapes must occur across the catalogue.
TEST(Catalog, SeriesInfoComesInBothEpisodeShapes)
{
    Catalog c{CatalogConfig{}};
    int asObject = 0, asArray = 0;
    std::set<std::string> episodeIds;
    for (int i = 0; i < c.seriesCount(); ++i) {
        Series s = c.series(i);
        auto info = parsed(seriesInfoReply(c, kLinks, i));
        const JsonValue* eps = info.find("episodes");
        ASSERT_TRUE(eps);
        std::vector<const JsonValue*> groups;
        if (eps->isObject()) {
            ++asObject;
            ASSERT_EQ(eps->members().size(), s.seasons.size());
            for (size_t k = 0; k < s.seasons.size(); ++k) {
                EXPECT_EQ(eps->members()[k].first, std::to_string(s.seasons[k].number));
                groups.push_back(&eps->members()[k].second);
            }
        } else {
            ++asArray;
            ASSERT_TRUE(eps->isArray());
            for (const auto& g : eps->items()) groups.push_back(&g);
        }
        ASSERT_EQ(groups.size(), s.seasons.size());
        for (size_t k = 0; k < groups.size(); ++k) {
            ASSERT_EQ(groups[k]->items().size(), static_cast<size_t>(s.seasons[k].episodes));
            for (const auto& e : groups[k]->items()) {
                EXPECT_EQ(e.find("season")->textOf(), std::to_string(s.seasons[k].number));
                // Episode ids must be unique across all series; their total must match
                // episodeCount.
                EXPECT_TRUE(episodeIds.insert(e.find("id")->asString()).second);
                // Every episode id is a stream the server knows, leading back to it.
                auto back = c.episodeByStreamId(std::stoll(e.find("id")->asString()));
                ASSERT_TRUE(back);
                EXPECT_EQ(back->seriesIndex, i);
                EXPECT_EQ(back->season, s.seasons[k].number);
            }
        }
    }
    EXPECT_GT(asObject, 0);
    EXPECT_GT(asArray, 0);
    EXPECT_EQ(static_cast<int64_t>(episodeIds.size()), c.episodeCount());
}

// Stream ids run channels first, then movies directly after the last channel, then episodes after
// the last movie; 0 belongs to none of them.
TEST(Catalog, StreamIdRangesDoNotOverlap)
{
    Catalog c{CatalogConfig{}};
    const int64_t lastChannel = c.channel(c.channelCount() - 1).streamId;
    const int64_t firstMovie = c.movie(0).streamId;
    const int64_t lastMovie = c.movie(c.movieCount() - 1).streamId;
    EXPECT_EQ(firstMovie, lastChannel + 1);
    EXPECT_TRUE(c.channelByStreamId(lastChannel));
    EXPECT_FALSE(c.channelByStreamId(firstMovie));
    EXPECT_TRUE(c.movieByStreamId(lastMovie));
    EXPECT_FALSE(c.movieByStreamId(lastMovie + 1));
    EXPECT_TRUE(c.episodeByStreamId(lastMovie + 1));
    EXPECT_FALSE(c.episodeByStreamId(lastMovie + 1 + c.episodeCount()));
    EXPECT_FALSE(c.channelByStreamId(0));
}

// With 50000 channels, channel ids end at 50000, so movie index 199999 has id 250000. The last
// episode of the last series must resolve without the items being built.
TEST(Catalog, LargeCatalogueIndexesWithoutBuildingItems)
{
    CatalogConfig cfg;
    cfg.movies = 200000;
    cfg.series = 50000;
    cfg.channels = 50000;
    Catalog c(cfg);
    Series last = c.series(cfg.series - 1);
    // The last season's episode count is also its last episode number.
    Episode e = c.episode(last.index, last.seasons.back().number, last.seasons.back().episodes);
    auto back = c.episodeByStreamId(e.streamId);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->seriesIndex, last.index);
    EXPECT_FALSE(c.episodeByStreamId(e.streamId + 1));
    EXPECT_EQ(c.movie(199999).streamId, 50000 + 200000);
}

TEST(Catalog, ArchiveGuideCoversPastDaysAndTodayWithoutGaps)
{
    CatalogConfig cfg;
    Catalog c(cfg);
    const int64_t now = 1718000000;  // a fixed instant keeps the check exact
    int archived = -1;
    for (int i = 0; i < c.channelCount() && archived < 0; ++i) {
        if (c.channel(i).archive) archived = i;
    }
    ASSERT_GE(archived, 0);
    const JsonValue table = parsed(simpleDataTableReply(c, archived, now));
    const auto& listings = table.find("epg_listings")->items();
    ASSERT_FALSE(listings.empty());

    const int64_t tz = cfg.tzOffsetMinutes * 60;
    // Local midnight in Unix seconds. With now 1718000000 and offset 120 minutes, (1718000000 +
    // 7200) / 86400 is 19884, and 19884 * 86400 - 7200 gives 1717970400.
    const int64_t todayStart = (now + tz) / 86400 * 86400 - tz;
    // The table must reach back cfg.epgDays whole days before today and forward past today's end.
    EXPECT_LE(std::stoll(listings.front().find("start_timestamp")->asString()), todayStart - cfg.epgDays * 86400);
    EXPECT_GE(std::stoll(listings.back().find("stop_timestamp")->asString()), todayStart + 86400);

    int nowPlaying = 0;
    for (size_t i = 0; i < listings.size(); ++i) {
        const auto& l = listings[i];
        const int64_t start = std::stoll(l.find("start_timestamp")->asString());
        const int64_t stop = std::stoll(l.find("stop_timestamp")->asString());
        EXPECT_LT(start, stop);
        if (i + 1 < listings.size()) {
            // Each programme must start where the previous one stops, so the schedule has no gaps
            // or overlaps.
            EXPECT_EQ(stop, std::stoll(listings[i + 1].find("start_timestamp")->asString()));
        }
        // "start" is the panel's local time of start_timestamp.
        EXPECT_EQ(l.find("start")->asString(), formatLocal(start, cfg.tzOffsetMinutes));
        EXPECT_TRUE(base64Decode(l.find("title")->asString()));
        EXPECT_TRUE(base64Decode(l.find("description")->asString()));
        nowPlaying += l.find("now_playing")->asNumber() == 1;
        // Ended programmes of an archived channel are replayable; programmes yet to start never
        // are.
        if (stop <= now) {
            EXPECT_EQ(l.find("has_archive")->asNumber(), 1);
        }
        if (start > now) {
            EXPECT_EQ(l.find("has_archive")->asNumber(), 0);
        }
    }
    // Exactly one listing is on air at `now`.
    EXPECT_EQ(nowPlaying, 1);

    const JsonValue shortEpg = parsed(shortEpgReply(c, archived, now, 4));
    const auto& shortList = shortEpg.find("epg_listings")->items();
    ASSERT_EQ(shortList.size(), 4u);
    EXPECT_LE(std::stoll(shortList[0].find("start_timestamp")->asString()), now);
    EXPECT_GT(std::stoll(shortList[0].find("stop_timestamp")->asString()), now);
}

TEST(Catalog, GuideSpansPastDaysTodayAndTheNextTwoInProgrammesOfHalfAnHourToTwoHours)
{
    struct Case {
        int epgDays;
        int tz;
    } cases[] = {{3, 120}, {0, 0}, {7, -300}, {1, 330}};
    const int64_t now = 1718000000;
    for (const auto& k : cases) {
        CatalogConfig cfg;
        cfg.epgDays = k.epgDays;
        cfg.tzOffsetMinutes = k.tz;
        Catalog c(cfg);
        const int archived = 3;  // every third channel keeps an archive
        ASSERT_TRUE(c.channel(archived).archive);
        ASSERT_FALSE(c.channel(archived + 1).archive);
        const int64_t tz = k.tz * 60;
        const int64_t todayStart = (now + tz) / 86400 * 86400 - tz;
        for (int index : {archived, archived + 1}) {
            const std::string label = "epg-days " + std::to_string(k.epgDays) + " tz " + std::to_string(k.tz) +
                                      " channel " + std::to_string(index);
            const JsonValue table = parsed(simpleDataTableReply(c, index, now));
            const auto& listings = table.find("epg_listings")->items();
            ASSERT_FALSE(listings.empty()) << label;
            EXPECT_LE(std::stoll(listings.front().find("start_timestamp")->asString()), todayStart - k.epgDays * 86400)
                << label;
            // The window ends at least three local days after today's midnight: today plus the
            // next two.
            EXPECT_GE(std::stoll(listings.back().find("stop_timestamp")->asString()), todayStart + 3 * 86400) << label;
            std::map<int64_t, int> perDay;
            for (const auto& l : listings) {
                const int64_t start = std::stoll(l.find("start_timestamp")->asString());
                const int64_t stop = std::stoll(l.find("stop_timestamp")->asString());
                // Buckets each programme by the local day of its start.
                ++perDay[(start + tz) / 86400];
                const int64_t minutes = (stop - start) / 60;
                // The first and last may be cut by the window; the rest run 30 to 120 minutes.
                if (&l != &listings.front() && &l != &listings.back()) {
                    EXPECT_GE(minutes, 30) << label;
                    EXPECT_LE(minutes, 120) << label;
                }
                const bool archive = l.find("has_archive")->asNumber() == 1;
                // Only the archived channel marks programmes, and only those that started before
                // now.
                EXPECT_EQ(archive, index == archived && start < now) << label << " at " << start;
            }
            // Every day of the window has a full schedule (a day starts at local midnight).
            const int64_t today = (now + tz) / 86400;
            for (int64_t day = today - k.epgDays; day <= today + 2; ++day) {
                // At most 120 minutes each means a fully covered 24-hour day needs at least 12
                // programmes starting in it.
                EXPECT_GE(perDay[day], 12) << label << " day " << day - today;
            }
        }
        // The short guide: the programme on air, then the next ones.
        const JsonValue shortEpg = parsed(shortEpgReply(c, archived, now, 2));
        const auto& list = shortEpg.find("epg_listings")->items();
        ASSERT_EQ(list.size(), 2u);
        EXPECT_LE(std::stoll(list[0].find("start_timestamp")->asString()), now);
        EXPECT_GT(std::stoll(list[0].find("stop_timestamp")->asString()), now);
        EXPECT_EQ(list[1].find("start_timestamp")->asString(), list[0].find("stop_timestamp")->asString());
    }
}

TEST(Catalog, M3uEntriesUseTheAddressFormsOfEachKind)
{
    Catalog c{CatalogConfig{}};
    std::istringstream in(m3uExport(c, kLinks, true, M3uOutput::Ts));
    std::string line, info;
    std::getline(in, line);
    // The header names the XMLTV guide.
    EXPECT_EQ(line,
              "#EXTM3U url-tvg=\"http://127.0.0.1:4000/xmltv.php?username=demo&password=demo\" "
              "x-tvg-url=\"http://127.0.0.1:4000/xmltv.php?username=demo&password=demo\"");
    int live = 0, movies = 0, episodes = 0;
    std::string lastSeries;
    int runs = 0;
    // After the header, entries come as pairs of lines, #EXTINF then the address, and the address
    // path decides the kind.
    while (std::getline(in, info) && std::getline(in, line)) {
        ASSERT_EQ(info.rfind("#EXTINF:-1 tvg-id=\"", 0), 0u) << info;
        EXPECT_NE(info.find("tvg-name=\""), std::string::npos);
        EXPECT_NE(info.find("group-title=\""), std::string::npos);
        if (line.find("/movie/demo/demo/") != std::string::npos) {
            ++movies;
        } else if (line.find("/series/demo/demo/") != std::string::npos) {
            ++episodes;
            // Names end in " Sxx Eyy"; each series is one run of consecutive entries.
            auto name = info.substr(info.find("tvg-name=\"") + 10);
            name = name.substr(0, name.find('"'));
            ASSERT_GE(name.size(), 8u);
            // In a name like "Show S01 E02", size-7 is the 'S' and the last 8 characters " S01
            // E02" are dropped to get the series name.
            EXPECT_EQ(name[name.size() - 7], 'S') << name;
            const std::string series = name.substr(0, name.size() - 8);
            if (series != lastSeries) ++runs;
            lastSeries = series;
        } else {
            EXPECT_EQ(line.rfind("http://127.0.0.1:4000/demo/demo/", 0), 0u) << line;
            ++live;
        }
    }
    // Counting changes of series name equals the series count only if each series's episodes are
    // consecutive.
    EXPECT_EQ(runs, c.seriesCount());
    EXPECT_EQ(live, c.channelCount());
    EXPECT_EQ(movies, c.movieCount());
    EXPECT_EQ(episodes, c.episodeCount());

    const std::string hls = m3uExport(c, kLinks, true, M3uOutput::Hls);
    // The HLS export gives live channels a .m3u8 address under /live/.
    EXPECT_NE(hls.find("http://127.0.0.1:4000/live/demo/demo/1.m3u8\n"), std::string::npos);
    const std::string plain = m3uExport(c, kLinks, false, M3uOutput::Ts);
    // The plain list carries no tvg- attributes at all.
    EXPECT_EQ(plain.find("tvg-"), std::string::npos);
}

TEST(Catalog, MovieDatabaseCastAndFilmographyAgree)
{
    Catalog c{CatalogConfig{}};
    Movie m = c.movie(0);
    ASSERT_NE(m.tmdb, 0);
    // The movie-database id must lead back to the same catalogue index, here 0.
    ASSERT_EQ(c.movieByTmdb(m.tmdb), 0);
    auto credits = parsed(tmdbMovieCredits(c, 0));
    const auto& cast = credits.find("cast")->items();
    ASSERT_GE(cast.size(), 4u);
    bool sawNullPortrait = false;
    for (int i = 0; i < c.movieCount(); ++i) {
        if (c.movie(i).tmdb == 0) continue;
        // At least one credited person somewhere in the catalogue must have no portrait.
        for (const auto& p : c.cast(c.movie(i))) sawNullPortrait |= !p.hasPortrait;
    }
    EXPECT_TRUE(sawNullPortrait);

    const int64_t person = static_cast<int64_t>(cast[0].find("id")->asNumber());
    auto films = parsed(tmdbPersonCredits(c, person));
    bool found = false;
    // The first cast member's filmography must include the movie and give each release date as a
    // string.
    for (const auto& f : films.find("cast")->items()) {
        found |= static_cast<int64_t>(f.find("id")->asNumber()) == m.tmdb;
        EXPECT_TRUE(f.find("release_date")->isString());
    }
    EXPECT_TRUE(found);
    EXPECT_FALSE(c.movieByTmdb(1000 + 9));  // every tenth movie has no movie-database id
}

}  // namespace
}  // namespace provsim
