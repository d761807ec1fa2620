/*
 * Tests parseM3UText and the saved copy against small texts built from entry and header: where
 * entries split, how the address decides the kind, how attributes, display names, groups and guide
 * addresses are read, how series collect seasons and episodes, and how marks follow entry
 * positions. Large texts check that two threads give the same dump as one pass, that broken bytes
 * are mended alike in either part, that random lines agree with the format's regular expressions,
 * and that record blocks left by one parse serve the next.
 */
#include "catalog/m3u_parser.h"
#include "catalog/m3u_saved_copy.h"
#include "models/arena.h"

#include <gtest/gtest.h>

#include <QHash>

#include <random>
#include <regex>

using namespace tavlo;

namespace {

std::string entry(const std::string& attributes, const std::string& url, const std::string& duration = "-1")
{
    return "#EXTINF:" + duration + " " + attributes + ",Display\n" + url + "\n";
}

// A header line with one guide address, put before most test texts.
const std::string header = "#EXTM3U url-tvg=\"http://epg\"\n";

// Category ids in list order, so the pseudo-categories and the groups compare as one list.
QStringList ids(const CategoryList& list)
{
    QStringList out;
    for (const auto& c : list) out << c->id;
    return out;
}

// Ids of any list of records: entry positions for movies, channels and episodes, title-based ids
// for series.
template <class List>
QStringList recordIds(const List& list)
{
    QStringList out;
    for (const auto& r : list) out << r->id;
    return out;
}

}  // namespace

TEST(M3UParser, SplitsAtEveryDirectiveWithADuration)
{
    // Each case gives the channels and entries expected; a directive counts only in upper case and
    // with a digit, or a minus and a digit, right after the colon.
    struct Case {
        const char* name;
        std::string text;
        int channels;
        qsizetype entries;
    } cases[] = {
        {"minus one", header + entry("tvg-name=\"A\"", "http://h/live/1.ts"), 1, 1},
        {"zero duration is an entry of its own",
         header + entry("tvg-name=\"A\"", "http://h/live/1.ts") + entry("tvg-name=\"B\"", "http://h/live/2.ts", "0"), 2,
         2},
        {"only non-negative durations",
         header + entry("tvg-name=\"A\"", "http://h/live/1.ts", "0") +
             entry("tvg-name=\"B\"", "http://h/live/2.ts", "120"),
         2, 2},
        {"minus ten splits after its first digit", header + entry("tvg-name=\"A\"", "http://h/live/1.ts", "-10"), 1, 1},
        {"minus without digit", header + entry("tvg-name=\"A\"", "http://h/live/1.ts", "-x"), 0, 0},
        {"lower case directive", header + "#extinf:-1 tvg-name=\"A\",A\nhttp://h/live/1.ts\n", 0, 0},
        {"no header", entry("tvg-name=\"A\"", "http://h/live/1.ts") + entry("tvg-name=\"B\"", "http://h/live/2.ts"), 2,
         2},
        {"no tvg- anywhere", header + "#EXTINF:-1 group-title=\"G\",A\nhttp://h/live/1.ts\n", 1, 1},
        {"colon without duration", header + "#EXTINF: tvg-name=\"A\",A\nhttp://h/live/1.ts\n", 0, 0},
        {"empty", "", 0, 0},
    };
    // Every text goes through one parse with default marks, texts and threads.
    for (const auto& c : cases) {
        auto p = parseM3UText(std::string_view(c.text));
        EXPECT_EQ(p.channels.size(), c.channels) << c.name;
        EXPECT_EQ(p.entryCount, c.entries) << c.name;
    }
}

TEST(M3UParser, ClassifiesByTheStreamAddress)
{
    // kind names the one list expected to hold a record; none means the entry yields no record.
    struct Case {
        const char* url;
        const char* kind;  // movie, series, live, none
    } cases[] = {
        {"http://h:8080/movie/u/p/1.mp4", "movie"},
        {"http://h/movies/1.mp4", "movie"},
        // The scheme and host never decide: only the path and query.
        {"http://vodcdn.example/live/1.ts", "live"},
        {"https://movies.example.net.au/live.m3u8", "live"},
        {"http://vod.example.com:8080/channel/7.ts", "live"},
        {"http://h/x/vod/1.ts", "movie"},
        {"http://h?id=movie", "movie"},  // the query counts
        {"http://h?x=vod", "movie"},
        {"http://movies.h|Referer=http://h/movies/", "live"},  // the suffix is no part of the address
        {"http://h/get.php?type=movie&id=1", "movie"},
        {"http://h/x==movie==/1", "movie"},
        {"http://h/series/u/p/1.mkv", "series"},
        {"http://h/Series/u/p/1.mkv", "live"},  // case-sensitive
        {"http://h/live/u/p/1.ts", "live"},
        {"https://h/stream.m3u8", "live"},
        {"rtmp://h/live/1", "none"},
        // "http" anywhere lets an entry in; the path still decides its kind.
        {"rtmp://h/live/1?backup=http://b/1", "live"},
        {"udp://h/movie/1?via=http", "movie"},
        {"#EXTVLCOPT:network-caching=1000", "none"},
        {"#EXTVLCOPT:http-user-agent=x", "none"},  // an option line is never the address
        {"", "none"},
    };
    for (const auto& c : cases) {
        // The series-shaped name lets a /series/ address become an episode of Show in season 1;
        // for the other kinds it is only a title.
        const std::string text = header + entry("tvg-name=\"Show S01 E01\" group-title=\"G\"", c.url);
        auto p = parseM3UText(std::string_view(text));
        const std::string kind = c.kind;
        EXPECT_EQ(p.movies.size(), kind == "movie" ? 1 : 0) << c.url;
        EXPECT_EQ(p.series.size(), kind == "series" ? 1 : 0) << c.url;
        EXPECT_EQ(p.channels.size(), kind == "live" ? 1 : 0) << c.url;
    }
}

TEST(M3UParser, OptionLinesBetweenDirectiveAndAddressArePassedOver)
{
    // Entry 0 has an option line, a blank line and an #EXTGRP line before its address; entry 1 has
    // only an option line before the next directive, so it yields nothing yet still takes position
    // 1.
    const std::string text = header +
                             "#EXTINF:-1 tvg-name=\"A\",A\n#EXTVLCOPT:network-caching=1000\n\n"
                             "#EXTGRP:News\nhttp://h/live/1.ts\n" +
                             "#EXTINF:-1 tvg-name=\"Gone\",Gone\n#EXTVLCOPT:network-caching=1000\n" +
                             entry("tvg-name=\"B\"", "http://h/live/2.ts");
    auto p = parseM3UText(std::string_view(text));
    ASSERT_EQ(p.channels.size(), 2);
    // The address is the first later line that is neither blank nor a directive.
    EXPECT_EQ(p.channels[0]->m3uUrl, "http://h/live/1.ts");
    EXPECT_EQ(p.channels[1]->id, "2");  // ids are positions among all entries, skipped ones too
    EXPECT_EQ(p.channels[1]->title, "B");
}

TEST(M3UParser, RecordsCategoriesAndIds)
{
    // Positions 0 to 4: a movie and a channel sharing the group "News,Local", a channel without
    // group, a channel with the group ",Odd", and a movie with an empty tvg-name.
    const std::string text =
        header +
        entry("tvg-id=\"a\" tvg-name=\"Heat\" tvg-logo=\"http://l/heat.png\" group-title=\"News,Local\"",
              "http://h/movie/u/p/10.mp4") +
        entry("tvg-name=\"CNN\" tvg-logo=\"http://l/cnn.png\" group-title=\"News,Local\"", "http://h/live/u/p/1.ts") +
        entry("tvg-name=\"No Group\"", "http://h/live/u/p/2.ts") +
        entry("tvg-name=\"A=B\" group-title=\",Odd\"", "http://h/live/u/p/3.ts") +
        entry("tvg-name=\"\" group-title=\"News\"", "http://h/movie/u/p/11.mp4");
    auto p = parseM3UText(std::string_view(text));

    // Movie categories keep the whole group title, comma included, in order of first use after the
    // three pseudo-categories.
    EXPECT_EQ(ids(p.movieCategories), (QStringList{"continue-watching", "all", "favorites", "News,Local", "News"}));
    EXPECT_EQ(p.movieCategories[0]->title, "Resume to Watch Movies");
    // Channel categories are cut at the first comma: "News,Local" gives News and ",Odd" an empty
    // id titled Unknown; an entry without group-title falls into Uncategorized.
    EXPECT_EQ(ids(p.channelCategories), (QStringList{"recent", "all", "favorites", "News", "Uncategorized", ""}));
    EXPECT_EQ(p.channelCategories.last()->title, "Unknown");
    EXPECT_TRUE(p.seriesCategories.isEmpty());

    ASSERT_EQ(p.movies.size(), 2);
    const auto& heat = *p.movies[0];
    EXPECT_EQ(heat.id, "0");
    EXPECT_EQ(heat.title, "Heat");
    EXPECT_EQ(heat.icon, "http://l/heat.png");
    EXPECT_EQ(heat.categoryId, "News,Local");
    EXPECT_EQ(heat.m3uUrl, "http://h/movie/u/p/10.mp4");
    // Fields a playlist cannot give are expected at fixed values: rating 0.0, no extension, added
    // 0.
    EXPECT_EQ(heat.rating, "0.0");
    EXPECT_EQ(heat.extension, "");
    EXPECT_EQ(heat.added, "0");
    EXPECT_EQ(p.movies[1]->id, "4");
    EXPECT_EQ(p.movies[1]->title, "Display");  // an empty tvg-name gives way to the display name

    EXPECT_EQ(recordIds(p.channels), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(p.channels[0]->categoryId, "News");
    EXPECT_EQ(p.channels[0]->containerExtension, "ts");
    EXPECT_FALSE(p.channels[0]->tvArchive);
    EXPECT_EQ(p.channels[1]->categoryId, "Uncategorized");
    // The channel title of tvg-name A=B is expected without its '=' sign.
    EXPECT_EQ(p.channels[2]->title, "AB");
    EXPECT_EQ(p.channels[2]->categoryId, "");
}

TEST(M3UParser, AttributesAsARegularExpressionFindsThem)
{
    // Attributes may come in any order; the first tvg-name wins; a value runs to the next quote,
    // so an unclosed one swallows text up to the next attribute's quote; a name missing its
    // closing quote counts as absent; xtvg-name matches, as the search is not tied to a word
    // start; unquoted and single-quoted values are ignored.
    struct Case {
        const char* line;
        const char* name;
        const char* logo;
        const char* group;
    } cases[] = {
        {"tvg-name=\"A\" tvg-logo=\"L\" group-title=\"G\"", "A", "L", "G"},
        {"group-title=\"G\" tvg-logo=\"L\" tvg-name=\"A\"", "A", "L", "G"},
        {"tvg-name=\"first\" tvg-name=\"second\"", "first", "", "Uncategorized"},
        {"tvg-name=\"open tvg-logo=\"L\"", "open tvg-logo=", "L", "Uncategorized"},
        {"tvg-name=\"unclosed", "", "", "Uncategorized"},
        {"xtvg-name=\"A\" tvg-logo=\"\"", "A", "", "Uncategorized"},
        {"tvg-name=A tvg-logo='L'", "", "", "Uncategorized"},
        {"tvg-name=\"Caf\xc3\xa9\" group-title=\"\xc3\x9c\"", "Caf\xc3\xa9", "", "\xc3\x9c"},
    };
    for (const auto& c : cases) {
        // Every line gets a /movie address, so each case yields exactly one movie.
        const std::string text = header + "#EXTINF:-1 " + c.line + ",Shown\nhttp://h/movie/1.mp4\n";
        auto p = parseM3UText(std::string_view(text));
        ASSERT_EQ(p.movies.size(), 1) << c.line;
        // An empty expected name means the tvg-name gives way to the display name Shown.
        const QString expectedName = *c.name ? QString::fromUtf8(c.name) : QStringLiteral("Shown");
        EXPECT_EQ(p.movies[0]->title, expectedName) << c.line;
        EXPECT_EQ(p.movies[0]->icon, QString::fromUtf8(c.logo)) << c.line;
        EXPECT_EQ(p.movies[0]->categoryId, QString::fromUtf8(c.group)) << c.line;
    }
}

TEST(M3UParser, CarriageReturnsLeaveTheAddress)
{
    // CRLF line ends and blanks around the address: the address is expected trimmed and the group
    // read without the CR.
    const std::string text = "#EXTM3U\r\n#EXTINF:-1 tvg-name=\"A\" group-title=\"G\",A\r\n  http://h/live/1.ts \r\n";
    auto p = parseM3UText(std::string_view(text));
    ASSERT_EQ(p.channels.size(), 1);
    EXPECT_EQ(p.channels[0]->m3uUrl, "http://h/live/1.ts");
    EXPECT_EQ(p.channels[0]->categoryId, "G");
}

// The shape of most public playlists: CRLF line ends, tvg-id and tvg-logo but no tvg-name and
// no group-title, option lines before the address, durations other than -1.
const std::string kPublicPlaylist =
    "#EXTM3U url-tvg=\"http://epg.example/guide.xml.gz, https://epg2.example/g.xml,ftp://epg3.example/g\" "
    "x-tvg-url=\"http://epg.example/guide.xml.gz\"\r\n"
    "#EXTINF:-1 tvg-id=\"one.uk\" tvg-logo=\"http://l/1.png\",BBC One HD\r\n"
    "http://h/live/1.ts\r\n"
    "#EXTINF:-1 tvg-id=\"news.us\" tvg-logo=\"http://l/a,b.png\",  CNN, International \r\n"
    "#EXTVLCOPT:http-referrer=http://ref.example/\r\n"
    "#EXTVLCOPT:http-user-agent=Mozilla/5.0\r\n"
    "http://h/live/2.m3u8 \r\n"
    "#EXTINF:0 tvg-id=\"\",Radio Zero\r\n"
    "#EXTGRP:Radio\r\n"
    "\r\n"
    "http://h/live/3.aac\r\n"
    "#EXTINF:120 tvg-logo=\"\",Film Two\r\n"
    "http://h/movie/4.mp4\r\n"
    "#EXTINF:-1,Show S01 E02\r\n"
    "http://h/series/5.mkv\r\n"
    "#EXTINF:-1 tvg-id=\"gone\",No Address\r\n"
    "#EXTVLCOPT:network-caching=1000\r\n"
    "#EXTINF:-1 tvg-name=\"Named\" tvg-id=\"named.id\",Shown\r\n"
    "http://h/live/7.ts";  // no line end at the end of the file

TEST(M3UParser, ReadsPublicPlaylistsWithoutNamesOrGroups)
{
    // One case per expected record, keyed by entry position.
    struct Case {
        const char* id;
        const char* kind;  // live, movie, episode
        const char* title;
        const char* url;
        const char* epgId;
    } cases[] = {
        {"0", "live", "BBC One HD", "http://h/live/1.ts", "one.uk"},
        {"1", "live", "CNN, International", "http://h/live/2.m3u8", "news.us"},  // quoted comma in the logo
        {"2", "live", "Radio Zero", "http://h/live/3.aac", ""},
        {"3", "movie", "Film Two", "http://h/movie/4.mp4", ""},
        {"4", "episode", "Show S01 E02", "http://h/series/5.mkv", ""},
        // entry 5 has no address: only an option line before the next directive
        {"6", "live", "Named", "http://h/live/7.ts", "named.id"},
    };
    const auto p = parseM3UText(std::string_view(kPublicPlaylist));
    EXPECT_EQ(p.entryCount, 7);
    // The url-tvg list is split at commas and trimmed and its ftp address dropped; x-tvg-url
    // repeats the first address, which is listed once.
    EXPECT_EQ(p.guideUrls, (QStringList{"http://epg.example/guide.xml.gz", "https://epg2.example/g.xml"}));
    // Records are looked up by id, so the checks do not depend on order within a list, and a
    // record with no case or with a case of another kind fails.
    QHash<QString, const Case*> byId;
    for (const auto& c : cases) byId.insert(QString::fromLatin1(c.id), &c);

    qsizetype seen = 0;
    for (const auto& ch : p.channels) {
        const Case* c = byId.value(ch->id);
        ASSERT_TRUE(c && std::string(c->kind) == "live") << ch->id.toStdString();
        EXPECT_EQ(ch->title, QString::fromUtf8(c->title)) << c->id;
        EXPECT_EQ(ch->m3uUrl, QString::fromUtf8(c->url)) << c->id;
        EXPECT_EQ(ch->epgId, QString::fromUtf8(c->epgId)) << c->id;
        // Without group-title, each channel falls into Uncategorized.
        EXPECT_EQ(ch->categoryId, "Uncategorized") << c->id;
        ++seen;
    }
    for (const auto& m : p.movies) {
        const Case* c = byId.value(m->id);
        ASSERT_TRUE(c && std::string(c->kind) == "movie") << m->id.toStdString();
        EXPECT_EQ(m->title, QString::fromUtf8(c->title));
        EXPECT_EQ(m->m3uUrl, QString::fromUtf8(c->url));
        ++seen;
    }
    ASSERT_EQ(p.series.size(), 1);
    // The series title is the display name up to its season code, trailing blank kept.
    EXPECT_EQ(p.series[0]->title, "Show ");
    for (const auto& e : p.series[0]->episodes) {
        const Case* c = byId.value(e->id);
        ASSERT_TRUE(c && std::string(c->kind) == "episode") << e->id.toStdString();
        EXPECT_EQ(e->title, QString::fromUtf8(c->title));
        EXPECT_EQ(e->m3uUrl, QString::fromUtf8(c->url));
        ++seen;
    }
    // The counts agree, so no expected record is missing.
    EXPECT_EQ(seen, qsizetype(std::size(cases)));

    // The saved copy is the whole text: read back, it gives the same lists, tvg-ids included.
    const QByteArray saved = encodeM3USavedCopy(kPublicPlaylist);
    const auto back = decodeM3USavedCopy(std::string_view(saved.constData(), std::size_t(saved.size())));
    ASSERT_TRUE(back.ok());
    // The decoded bytes are parsed again; channel count, first tvg-id and guide addresses must
    // come back.
    const auto again = parseM3UText(std::string_view(back->constData(), std::size_t(back->size())));
    ASSERT_EQ(again.channels.size(), p.channels.size());
    EXPECT_EQ(again.channels[0]->epgId, "one.uk");
    EXPECT_EQ(again.guideUrls, p.guideUrls);
}

TEST(M3UParser, GuideAddressesComeFromTheHeaderLineOnly)
{
    // Only the header line counts; tvg-url, url-tvg and x-tvg-url are read, the scheme check
    // ignores case so HTTP passes, and blanks, empty items and a file address are dropped.
    struct Case {
        const char* text;
        QStringList urls;
    } cases[] = {
        {"#EXTM3U x-tvg-url=\"https://a/g.xml\"\n", {"https://a/g.xml"}},
        {"#EXTM3U tvg-url=\"HTTP://A/g.xml\" url-tvg=\" http://b/g.gz ,, file:///etc/passwd\"\n",
         {"HTTP://A/g.xml", "http://b/g.gz"}},
        {"#EXTM3U url-tvg=\"http://a/g.xml\n", {}},                                      // unclosed
        {"#EXTM3U\n#EXTINF:-1 url-tvg=\"http://a/g.xml\",A\nhttp://h/live/1.ts\n", {}},  // not the header
        {"#EXTM3U other=\"http://a/g.xml\"\n", {}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseM3UText(std::string_view(c.text)).guideUrls, c.urls) << c.text;
}

TEST(M3UParser, SeriesGroupIntoSeasonsAndEpisodes)
{
    // Builds an episode entry whose logo and address are numbered n, all in the group "Drama,Old".
    const auto series = [](const char* name, int n) {
        return entry(std::string("tvg-name=\"") + name + "\" tvg-logo=\"http://l/" + std::to_string(n) +
                         ".png\" group-title=\"Drama,Old\"",
                     "http://h/series/u/p/" + std::to_string(n) + ".mkv");
    };
    // Positions 0 to 7: three Show episodes over two seasons, an entry without season code,
    // My-Show, one more Show episode, a live channel, and Other with no blank before its episode
    // code.
    const std::string text = header + series("Show S01 E01", 1) + series("Show S01 E02", 2) +
                             series("Show S02 E01", 3) + series("No code here", 4) + series("My-Show S10 E01", 5) +
                             series("Show S01 E03", 6) + entry("tvg-name=\"Live\"", "http://h/live/1.ts") +
                             series("Other S01E01", 8);
    auto p = parseM3UText(std::string_view(text));

    // Series groups are cut at the first comma, so "Drama,Old" becomes Drama.
    EXPECT_EQ(ids(p.seriesCategories), (QStringList{"recent", "all", "favorites", "Drama"}));
    EXPECT_EQ(p.seriesCategories[0]->title, "Recently Viewed Series");
    // A series id is its title without blanks and '-' (My-Show gives MyShow); Show is listed twice
    // because My-Show interrupts its run, and the entry without season code gives no series of its
    // own.
    ASSERT_EQ(recordIds(p.series), (QStringList{"Show", "MyShow", "Show", "Other"}));

    const auto& show = *p.series[0];
    EXPECT_EQ(show.title, "Show ");
    EXPECT_EQ(show.categoryId, "Drama");
    // The series icon is expected empty though each episode has a logo.
    EXPECT_EQ(show.icon, "");
    ASSERT_EQ(show.seasons.size(), 2);
    // Season numbers come from the code without its leading zero: S01 gives Season 1 and number 1,
    // S10 gives Season 10.
    EXPECT_EQ(show.seasons[0]->title, "Season 1");
    EXPECT_EQ(show.seasons[0]->seasonNumber, "1");
    EXPECT_EQ(show.seasons[1]->title, "Season 2");
    ASSERT_EQ(show.episodes.size(), 3);
    // Episode ids are entry positions.
    EXPECT_EQ(recordIds(show.episodes), (QStringList{"0", "1", "2"}));
    EXPECT_EQ(show.episodes[0]->seriesId, "Show");
    EXPECT_EQ(show.episodes[0]->title, "Show S01 E01");
    EXPECT_EQ(show.episodes[0]->icon, "http://l/1.png");
    EXPECT_EQ(show.episodes[0]->season, "1");
    // The episode extension is expected as mp4 though the address ends in .mkv.
    EXPECT_EQ(show.episodes[0]->extension, "mp4");
    EXPECT_EQ(show.episodes[2]->season, "2");
    EXPECT_EQ(show.episodes[2]->m3uUrl, "http://h/series/u/p/3.mkv");

    const auto& myShow = *p.series[1];
    EXPECT_EQ(myShow.title, "My-Show ");
    ASSERT_EQ(myShow.seasons.size(), 1);
    EXPECT_EQ(myShow.seasons[0]->title, "Season 10");
    EXPECT_EQ(myShow.episodes[0]->id, "4");

    // An interrupted run is listed again with its own episodes.
    EXPECT_EQ(recordIds(p.series[2]->episodes), (QStringList{"5"}));
    // The last series of the file is closed like the others.
    EXPECT_EQ(p.series[3]->title, "Other ");
    EXPECT_EQ(recordIds(p.series[3]->episodes), (QStringList{"7"}));
    EXPECT_EQ(p.series[3]->seasons.size(), 1);
}

TEST(M3UParser, MarksFollowPositions)
{
    // Positions: 0 movie M, 1 channel C, 2 and 3 episodes of Show.
    const std::string text = header + entry("tvg-name=\"M\"", "http://h/movie/1.mp4") +
                             entry("tvg-name=\"C\"", "http://h/live/1.ts") +
                             entry("tvg-name=\"Show S01 E01\"", "http://h/series/1.mp4") +
                             entry("tvg-name=\"Show S01 E02\"", "http://h/series/2.mp4");
    // Marks name positions, not titles: favorite-movies 0 hits the movie and favorite-channels 1
    // the channel, while watched-movies 1 and watched-channels 0 point at records of the other
    // kind, so nothing there is watched. Episode marks are the series id, a dash and the position:
    // Show-3 is the second episode, Show-2 the first.
    const QHash<QString, QString> stored{{"favorite-movies", "0,"},          {"watched-movies", "1"},
                                         {"favorite-channels", "1"},         {"watched-channels", "0"},
                                         {"favorite-series", "Show"},        {"watched-series", ""},
                                         {"favorite-episods", "Show-3"},     {"watched-episods", "Show-2,Show-3"},
                                         {"continue-watch-movies", "0-0.50"}};
    const auto marks = CatalogMarks::read([&](const QString& k) { return stored.value(k); });
    auto p = parseM3UText(std::string_view(text), marks);
    ASSERT_EQ(p.movies.size(), 1);
    EXPECT_TRUE(p.movies[0]->liked);
    EXPECT_FALSE(p.movies[0]->watched);
    EXPECT_EQ(p.movies[0]->progress, 0.0);  // the parser passes no resume fraction
    EXPECT_TRUE(p.channels[0]->liked);
    EXPECT_FALSE(p.channels[0]->watched);
    ASSERT_EQ(p.series.size(), 1);
    EXPECT_TRUE(p.series[0]->liked);
    EXPECT_FALSE(p.series[0]->watched);
    EXPECT_FALSE(p.series[0]->episodes[0]->liked);
    EXPECT_TRUE(p.series[0]->episodes[0]->watched);
    EXPECT_TRUE(p.series[0]->episodes[1]->liked);

    // One entry inserted above moves every mark to the neighbour.
    const std::string shifted = header + entry("tvg-name=\"New\"", "http://h/movie/0.mp4") + text.substr(header.size());
    auto q = parseM3UText(std::string_view(shifted), marks);
    EXPECT_TRUE(q.movies[0]->liked);
    EXPECT_FALSE(q.movies[1]->liked);
    EXPECT_TRUE(q.movies[1]->watched);
}

TEST(M3UParser, SavedCopyRoundTrips)
{
    const std::string samples[] = {
        "",
        header + entry("tvg-name=\"Q\\\"x\"", "http://h/live/1.ts"),
        std::string("tabs\tand\r\nbreaks \x01\x1f back\\slash \"quotes\" caf\xc3\xa9 \xf0\x9f\x93\xba"),
    };
    for (const auto& s : samples) {
        const QByteArray saved = encodeM3USavedCopy(s);
        EXPECT_TRUE(saved.startsWith('"'));
        auto back = decodeM3USavedCopy(std::string_view(saved.constData(), std::size_t(saved.size())));
        ASSERT_TRUE(back.ok()) << s;
        EXPECT_EQ(back->toStdString(), s);
    }
    // Invalid UTF-8 is replaced, so the copy still decodes.
    const QByteArray saved = encodeM3USavedCopy("bad \xff byte");
    auto back = decodeM3USavedCopy(std::string_view(saved.constData(), std::size_t(saved.size())));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(QString::fromUtf8(*back), QString::fromUtf8("bad \xef\xbf\xbd byte"));

    EXPECT_FALSE(decodeM3USavedCopy("[1]").ok());
    EXPECT_FALSE(decodeM3USavedCopy("\"unterminated").ok());
    EXPECT_FALSE(decodeM3USavedCopy("").ok());
}

namespace {

// One JSON line per record, in list order.
template <class List>
std::string dump(const List& list)
{
    std::string out;
    for (const auto& r : list) out += r->toJson() + "\n";
    return out;
}

// All six lists and the entry count in one string, so a single comparison shows any difference
// between two parses.
std::string dumpAll(const M3UPlaylist& p)
{
    return dump(p.movieCategories) + dump(p.seriesCategories) + dump(p.channelCategories) + dump(p.movies) +
           dump(p.series) + dump(p.channels) + std::to_string(p.entryCount);
}

}  // namespace

TEST(M3UParser, TwoThreadsGiveWhatOnePassGives)
{
    // Large enough to be split; the middle falls inside one series' run and within a season,
    // and some groups appear on both sides, some on one. Once with named LF entries, once in
    // the public shape (CRLF, display names, tvg-ids, option lines, durations 0 and -1).
    for (const bool publicShape : {false, true}) {
        std::string text = header;
        int n = 0;
        // Appends the entry at position n: in the plain shape with a name and a group; in the
        // public shape with only a display name, a tvg-id cycling through 1000 values, duration 0
        // for every fourth entry and an option line for every fifth, all with CRLF.
        auto add = [&](const std::string& name, const std::string& group, const std::string& path) {
            const std::string logo = " tvg-logo=\"http://l/" + std::to_string(n % 7) + ".png\"";
            const std::string url = "http://h/" + path + "/" + std::to_string(n) + ".ts";
            if (publicShape) {
                text += "#EXTINF:" + std::string(n % 4 ? "-1" : "0") + " tvg-id=\"id" + std::to_string(n % 1000) +
                        "\" tvg-country=\"UK\" tvg-language=\"English\"" + logo + "," + name + "\r\n" +
                        (n % 5 ? "" : "#EXTVLCOPT:http-referrer=http://r/\r\n") + url + "\r\n";
            } else {
                text += entry("tvg-name=\"" + name + "\"" + logo + " group-title=\"" + group + "\"", url);
            }
            ++n;
        };
        // 12000 channels and movies (every third a movie), one series of 3 seasons of 6000
        // episodes, then 12000 more with every second a movie: 42000 entries.
        for (int i = 0; i < 12000; ++i)
            add("Ch " + std::to_string(i), "G" + std::to_string(i % 13), i % 3 ? "live" : "movie");
        for (int s = 1; s <= 3; ++s)
            for (int e = 1; e <= 6000; ++e)
                add("Long Show S0" + std::to_string(s) + " E" + std::to_string(e), "Drama,x", "series");
        for (int i = 0; i < 12000; ++i)
            add("Late " + std::to_string(i), "H" + std::to_string(i % 17), i % 2 ? "live" : "movie");
        // 4 << 20 is 4 MiB.
        ASSERT_GT(text.size(), std::size_t(4) << 20);  // the size from which a second thread is used

        // Marks at positions 0 and 1 fall before the series run, 12003, 20000 and 29000 inside it.
        const QHash<QString, QString> stored{{"favorite-movies", "0,12003"},
                                             {"watched-channels", "1,29000"},
                                             {"favorite-episods", "LongShow-20000"},
                                             {"favorite-series", "LongShow"}};
        const auto marks = CatalogMarks::read([&](const QString& k) { return stored.value(k); });
        // threads 1 forces a single pass; 2 lets the text be split.
        const auto one = parseM3UText(std::string_view(text), marks, {}, 1);
        const auto two = parseM3UText(std::string_view(text), marks, {}, 2);
        EXPECT_EQ(one.entryCount, 42000);
        // The series run is contiguous, so however the text is split it must come out as one
        // series.
        ASSERT_EQ(one.series.size(), 1);
        EXPECT_EQ(one.series[0]->seasons.size(), 3);
        EXPECT_EQ(one.series[0]->episodes.size(), 18000);
        EXPECT_EQ(one.channels.size() + one.movies.size(), 24000);
        EXPECT_EQ(dumpAll(one), dumpAll(two)) << publicShape;
        EXPECT_EQ(one.guideUrls, two.guideUrls);
    }
}

// A playlist's bytes are checked once per part; a part with a broken byte anywhere has each
// of its texts checked, so the broken ones are mended as QString::fromUtf8 mends them and
// the rest stay as they came.
TEST(M3UParser, BrokenBytesAreMendedWhereverTheyFall)
{
    struct Case {
        const char* name;
        int brokenAt;  // the entry whose name and logo hold broken bytes; -1: none
    } cases[] = {{"none", -1}, {"first part", 10}, {"second part", 39000}};
    for (const auto& c : cases) {
        std::string text = header;
        for (int i = 0; i < 40000; ++i) {
            const bool broken = i == c.brokenAt;
            // The broken entry holds cut and invalid sequences in its name and logo; the others
            // are valid, numbered names.
            const std::string name = broken ? "Caf\xc3 \xff Noir long name" : "Caf\xc3\xa9 " + std::to_string(i);
            const std::string logo = broken ? "http://l/\xe2\x82-logo-address.png" : "http://l/logo-address.png";
            text += entry("tvg-name=\"" + name + "\" tvg-logo=\"" + logo + "\" group-title=\"G\"",
                          "http://h/live/" + std::to_string(i) + ".ts");
        }
        ASSERT_GT(text.size(), std::size_t(4) << 20) << c.name;  // two parts with two threads
        const auto one = parseM3UText(std::string_view(text), {}, {}, 1);
        const auto two = parseM3UText(std::string_view(text), {}, {}, 2);
        ASSERT_EQ(one.channels.size(), 40000) << c.name;
        EXPECT_EQ(dumpAll(one), dumpAll(two)) << c.name;
        for (const auto& channel : two.channels) {
            // Mended or not, every title and icon must come out as valid UTF-8.
            ASSERT_TRUE(isValidUtf8(channel->title.utf8())) << c.name;
            ASSERT_TRUE(isValidUtf8(channel->icon.utf8())) << c.name;
        }
        if (c.brokenAt >= 0) {
            const auto& channel = *two.channels[c.brokenAt];
            EXPECT_EQ(QString(channel.title), QString::fromUtf8("Caf\xc3 \xff Noir long name")) << c.name;
            EXPECT_EQ(QString(channel.icon), QString::fromUtf8("http://l/\xe2\x82-logo-address.png")) << c.name;
        }
        // An entry away from the broken one keeps its bytes unchanged.
        EXPECT_EQ(two.channels[5]->title.utf8(), "Caf\xc3\xa9 5") << c.name;
    }
}

// The scanners must find exactly what the regular expressions of the playlist format find.
TEST(M3UParser, ScannersMatchTheRegularExpressions)
{
    // A fixed seed makes every run draw the same lines.
    std::mt19937 rng(11);
    // Pieces of attribute syntax, quotes, commas, season-like codes and a multibyte character,
    // joined at random, up to 11 per line.
    const std::vector<std::string> pieces = {
        "tvg-name=\"", "tvg-logo=\"", "group-title=\"", "\"",       "=",        " ",      "a", "S0", "S12",
        "1",           ",",           "tvg-",           "title=\"", "\xc3\xa9", "x=\"y\""};
    const std::regex name("tvg-name=\"([^\"]*)\""), logo("tvg-logo=\"([^\"]*)\""), group("group-title=\"([^\"]*)\"");
    // displayName takes the text after the first comma outside quoted values, lastComma is the
    // fallback for a quote that never closes, and blanks trims leading and trailing spaces only.
    const std::regex displayName("^(?:[^\",]|\"[^\"]*\")*,(.*)$"), lastComma(".*,(.*)$"), blanks("^ +| +$");
    auto firstMatch = [](const std::string& line, const std::regex& re) {
        std::smatch m;
        return std::regex_search(line, m, re) ? m[1].str() : std::string();
    };
    for (int round = 0; round < 2000; ++round) {
        std::string line;
        // n may be 0, so an empty attribute line is drawn too; it must still yield a movie, titled
        // Unknown.
        const int n = int(rng() % 12);
        for (int i = 0; i < n; ++i) line += pieces[rng() % pieces.size()];
        const std::string text = "#EXTINF:-1 " + line + "\nhttp://h/movie/1.mp4\n";
        auto p = parseM3UText(std::string_view(text));
        ASSERT_EQ(p.movies.size(), 1) << line;
        std::string expectedName = firstMatch(line, name);
        if (expectedName.empty()) {
            // The display name: after the first comma outside quoted values (after the last
            // comma when a quote never closes), without surrounding blanks.
            std::smatch m;
            if (std::regex_search(line, m, displayName) || std::regex_search(line, m, lastComma))
                expectedName = std::regex_replace(m[1].str(), blanks, "");
        }
        const std::string expectedGroup = firstMatch(line, group);
        // An empty name is expected as Unknown and an empty group as Uncategorized; the logo has
        // no fallback.
        EXPECT_EQ(p.movies[0]->title.toStdString(), expectedName.empty() ? "Unknown" : expectedName) << line;
        EXPECT_EQ(p.movies[0]->icon.toStdString(), firstMatch(line, logo)) << line;
        EXPECT_EQ(p.movies[0]->categoryId.toStdString(), expectedGroup.empty() ? "Uncategorized" : expectedGroup)
            << line;
    }

    // Splitting and classification against the same rules written as regular expressions.
    const std::vector<std::string> urlPieces = {
        "http", "://",       "h",      "/", "movie",    "movies", "series",     "vod",       "v", "od",
        "=",    "==movie==", "=movie", "s", "/series/", "x",      "#EXTINF:-1", "#EXTINF:0", "\n"};
    // An entry starts at #EXTINF: with an optional minus and a digit; the address pieces can add
    // directives and line breaks, so one address may turn into several entries.
    const std::regex split("#EXTINF:-?[0-9]");
    for (int round = 0; round < 2000; ++round) {
        std::string url;
        const int n = 1 + int(rng() % 10);
        for (int i = 0; i < n; ++i) url += urlPieces[rng() % urlPieces.size()];
        const std::string text = "#EXTM3U\n#EXTINF:-1 tvg-name=\"Show S01 E01\"\n" + url + "\n";
        auto p = parseM3UText(std::string_view(text));
        const auto pieces = std::distance(std::sregex_token_iterator(text.begin(), text.end(), split, -1),
                                          std::sregex_token_iterator());
        // The header is the first piece of the split, so the entries are the pieces after it.
        EXPECT_EQ(p.entryCount, std::max<long>(0, long(pieces) - 1)) << url;
        // The first line of the first entry after its directive line that is neither empty nor a
        // directive decides its kind.
        const std::vector<std::string> entries(std::sregex_token_iterator(text.begin(), text.end(), split, -1),
                                               std::sregex_token_iterator());
        std::string address;
        {
            // entries[1] is the first entry; its first line is the rest of the directive line, so
            // the search starts after its LF.
            std::size_t at = entries[1].find('\n');
            while (at != std::string::npos && address.empty()) {
                const std::size_t end = entries[1].find('\n', at + 1);
                const std::string line =
                    entries[1].substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
                // Empty lines and lines starting with '#' are passed over; the first other line is
                // the address.
                if (!line.empty() && line[0] != '#') address = line;
                at = end;
            }
        }
        std::string expected = "none";
        // Without http anywhere the entry yields no record.
        if (address.find("http") != std::string::npos) {
            // The scheme and host (up to the first "/", "?" or "#" after "://") take no part.
            std::string path = address;
            if (const std::size_t scheme = address.find("://"); scheme != std::string::npos) {
                const std::size_t at = address.find_first_of("/?#", scheme + 3);
                path = at == std::string::npos ? std::string() : address.substr(at);
            }
            // The movie patterns are tried before /series/, so a path with both counts as a movie.
            if (std::regex_search(path, std::regex("/movies|/movie|vod|=movie|==movie==")))
                expected = "movie";
            else if (path.find("/series/") != std::string::npos)
                expected = "series";
            else
                expected = "live";
        }
        // Later entries may add records of their own; check the first entry's.
        std::string got = "none";
        // The first entry's record is the one with id 0, whichever list holds it.
        if (!p.movies.isEmpty() && p.movies[0]->id == "0")
            got = "movie";
        else if (!p.series.isEmpty() && p.series[0]->episodes[0]->id == "0")
            got = "series";
        else if (!p.channels.isEmpty() && p.channels[0]->id == "0")
            got = "live";
        EXPECT_EQ(got, expected) << url;
    }
}

TEST(M3UParser, SavedCopyDecodesEveryJsonEscape)
{
    // Each case is a JSON text, whether it decodes and the bytes expected; blanks around the value
    // are allowed, while text after the string, a raw tab, lone surrogates, short or unknown
    // escapes and invalid UTF-8 are refused.
    struct Case {
        const char* json;
        bool ok;
        const char* text;
    } cases[] = {
        {R"("plain")", true, "plain"},
        {" \n\t\"spaced\"\r\n", true, "spaced"},
        {R"("a\/b\\c\"d")", true, "a/b\\c\"d"},
        {R"("\b\f\n\r\t")", true, "\b\f\n\r\t"},
        {R"("caf\u00e9 \u20AC")", true, "caf\xc3\xa9 \xe2\x82\xac"},
        {R"("tv \ud83d\udcfa")", true, "tv \xf0\x9f\x93\xba"},
        {R"("")", true, ""},
        {R"("lone \ud83d")", false, ""},
        {R"("lone \udcfa")", false, ""},
        {R"("bad \x")", false, ""},
        {R"("short \u12")", false, ""},
        {R"("cut \")", false, ""},
        {R"("a" "b")", false, ""},
        {"\"tab\tinside\"", false, ""},
        {R"(x"a")", false, ""},
        {R"(")", false, ""},
        {"\"\xff\"", false, ""},
    };
    for (const auto& c : cases) {
        auto r = decodeM3USavedCopy(c.json);
        ASSERT_EQ(r.ok(), c.ok) << c.json;
        if (c.ok) {
            EXPECT_EQ(r->toStdString(), c.text) << c.json;
        }
    }
}

// The record blocks of a large playlist are kept once its records are gone and serve the next
// parse, which must hold its own entries and nothing of the playlist before.
TEST(M3UParser, ALargeParseTakesTheBlocksTheOneBeforeLeftAndKeepsNothingOfIt)
{
    // Builds 60000 channel entries whose id, logo, group, name and address all carry the word, so
    // any value left from the other playlist would show.
    auto playlist = [](const std::string& word) {
        std::string s = "#EXTM3U\n";
        for (int i = 0; i < 60000; ++i) {
            const std::string n = std::to_string(i);
            s += "#EXTINF:-1 tvg-id=\"" + word + n + "\" tvg-logo=\"http://logo.example/" + word +
                 ".png\" group-title=\"" + word + "\"," + word + " channel " + n + "\nhttp://example.com/live/" + word +
                 "/" + n + ".ts\n";
        }
        return s;
    };
    // Spare blocks left by earlier tests are dropped, so kept measures only this parse.
    releaseSpareBlocks();
    const std::string first = playlist("alpha"), second = playlist("beta");
    ASSERT_GT(first.size(), std::size_t(8) << 20);  // large enough for blocks of their own
    {
        // one goes out of scope at the closing brace, so its record blocks become spare.
        const M3UPlaylist one = parseM3UText(std::string_view(first), {}, {}, 1);
        ASSERT_EQ(one.channels.size(), 60000);
    }
    const std::size_t kept = spareBlockBytes();
    EXPECT_GT(kept, 0u);
    const M3UPlaylist two = parseM3UText(std::string_view(second), {}, {}, 1);
    // The second parse takes some of the spare blocks, so fewer spare bytes remain.
    EXPECT_LT(spareBlockBytes(), kept);
    ASSERT_EQ(two.channels.size(), 60000);
    // First, middle and last records must hold beta values only.
    for (qsizetype i : {0, 31234, 59999}) {
        const auto& channel = *two.channels[i];
        EXPECT_EQ(channel.title, "beta channel " + QString::number(i));
        EXPECT_EQ(channel.epgId, "beta" + QString::number(i));
        EXPECT_EQ(channel.m3uUrl, "http://example.com/live/beta/" + QString::number(i) + ".ts");
        EXPECT_EQ(channel.categoryId, "beta");
    }
    // Releasing leaves no spare bytes.
    releaseSpareBlocks();
    EXPECT_EQ(spareBlockBytes(), 0u);
}
