/*
 * Checks the xtream readers that turn provider JSON replies into catalog models: category lists,
 * movie, series and channel lists, EPG listings, details info and series episodes. Each test feeds
 * a literal reply body, and sometimes stored marks read through a lookup callback, then checks the
 * fields produced and the error code returned for each malformed shape. The last two tests use
 * lists of tens of thousands of elements and one reused ListParser. They check that values, marks
 * and first-error reporting do not depend on list size or on what the parser read before.
 */
#include "catalog/xtream_readers.h"

#include <gtest/gtest.h>

#include <QHash>

#include <map>
#include <optional>

using namespace tavlo;
using namespace tavlo::xtream;

namespace {

// Stubs mark storage with a hash; QHash::value returns an empty QString for an absent key, so
// every mark the test does not set reads as empty.
CatalogMarks marksFrom(const QHash<QString, QString>& stored)
{
    return CatalogMarks::read([&](const QString& key) { return stored.value(key); });
}

// Flattens the list to its ids in order, so one comparison checks both which categories exist and
// their order.
QStringList ids(const CategoryList& list)
{
    QStringList out;
    for (const auto& c : list) out << c->id;
    return out;
}

}  // namespace

// Every kind that has categories gets three pseudo categories ahead of the provider's own, and the
// first of them depends on the kind. A provider name that is empty or null becomes "Unknown".
TEST(ReadCategories, PseudoCategoriesHeadEveryNonEmptyList)
{
    // The three entries cover a string id, a numeric id (expected as "7") and an entry with no
    // category_id at all, which is expected to read as "null".
    const std::string body = R"([{"category_id":"12","category_name":"Action","parent_id":0},
                                 {"category_id":7,"category_name":""},{"category_name":null}])";
    struct Case {
        ContentsType kind;
        const char* first;
        const char* firstTitle;
    } cases[] = {{ContentsType::movie, "continue-watching", "Resume to Watch"},
                 {ContentsType::series, "recent", "Recently Viewed"},
                 {ContentsType::channel, "recent", "Recently Viewed"}};
    for (const auto& c : cases) {
        // Default-constructed texts give the English titles asserted below.
        auto list = readCategories(body, c.kind, PseudoCategoryTexts{});
        ASSERT_TRUE(list.ok());
        EXPECT_EQ(ids(*list), (QStringList{c.first, "all", "favorites", "12", "7", "null"}));
        EXPECT_EQ((*list)[0]->title, c.firstTitle);
        EXPECT_EQ((*list)[1]->title, "ALL");
        EXPECT_EQ((*list)[2]->title, "Favorites");
        EXPECT_EQ((*list)[3]->title, "Action");
        EXPECT_EQ((*list)[4]->title, "Unknown");
        EXPECT_EQ((*list)[5]->title, "Unknown");
    }
    // Only the `all` text is overridden, so only index 1 is checked; the other titles keep their
    // defaults.
    PseudoCategoryTexts german;
    german.all = "ALLE";
    auto translated = readCategories(body, ContentsType::movie, german);
    EXPECT_EQ((*translated)[1]->title, "ALLE");

    // An empty provider list gets no pseudo categories, which is why the test name limits them to
    // non-empty lists.
    auto empty = readCategories("[]", ContentsType::movie, {});
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->isEmpty());
    // Episodes have no category list, so the read succeeds and yields nothing rather than failing.
    auto otherKind = readCategories(body, ContentsType::episode, {});
    ASSERT_TRUE(otherKind.ok());
    EXPECT_TRUE(otherKind->isEmpty());
}

// Failures come back as error values with a code: unparsable text is NotJson, valid JSON that is
// not a list is WrongShape, and a list holding a non-object or a wrongly typed field is TypeError.
// replyWasList tells the last group apart from the others.
TEST(ReadLists, ShapeFailuresAreReportedAsValues)
{
    struct Case {
        const char* body;
        ErrorCode code;
        bool wasList;
    } cases[] = {
        {"", ErrorCode::NotJson, false},
        {"[{\"stream_id\":1}", ErrorCode::NotJson, false},
        {"<html>502</html>", ErrorCode::NotJson, false},
        {"{\"user_info\":{}}", ErrorCode::WrongShape, false},
        {"\"text\"", ErrorCode::WrongShape, false},
        {"[1,2]", ErrorCode::TypeError, true},
        {"[{\"stream_id\":1},{\"stream_icon\":5}]", ErrorCode::TypeError, true},
        {"[{\"name\":\"a\",\"container_extension\":[]}]", ErrorCode::TypeError, true},
    };
    for (const auto& c : cases) {
        auto movies = readContents(c.body, ContentsType::movie, {});
        ASSERT_FALSE(movies.ok()) << c.body;
        EXPECT_EQ(movies.error().code, c.code) << c.body;
        // Only TypeError cases report that the reply was a list; an object or a bare string is
        // not.
        EXPECT_EQ(replyWasList(movies.error()), c.wasList) << c.body;
        EXPECT_FALSE(readChannels(c.body, {}).ok()) << c.body;
        // The category check runs only on bodies that are not lists and on the list of bare
        // numbers; the other list bodies are flawed only in movie fields.
        if (!c.wasList || std::string(c.body) == "[1,2]") {
            EXPECT_FALSE(readCategories(c.body, ContentsType::channel, {}).ok()) << c.body;
        }
    }
}

// Missing or empty fields fall back to defaults: title "Unknown", extension "mp4", added "0",
// rating "0", and an object with no stream_id gets id "null". Numbers are kept as their JSON text,
// so rating 6.0 reads as "6.0" and tmdb 949 as "949".
TEST(ReadContents, MoviesTakeTheProviderFieldsWithTheirDefaults)
{
    const std::string body = R"([
      {"num":1,"name":"Heat","stream_type":"movie","stream_id":101,"stream_icon":"http:\/\/img\/heat.jpg",
       "rating":"7.5","rating_5based":3.8,"added":"1600000000","category_id":"12","container_extension":"mkv",
       "custom_sid":null,"direct_source":"","tmdb":949,"trailer":"abc"},
      {"stream_id":"102","rating":8,"added":"","name":""},
      {"stream_id":103,"rating":6.0,"added":1700000000,"category_id":4,"tmdb":"","trailer":null},
      {}
    ])";
    // Marks are comma-separated ids, and a trailing comma is harmless. Progress entries are
    // id-fraction pairs; 103 appears twice and the expected 0.40 is its first entry, not the later
    // 0.90, while 101 takes 0.75.
    const auto marks = marksFrom({{"favorite-movies", "101,"},
                                  {"watched-movies", "102"},
                                  {"continue-watch-movies", "103-0.40,101-0.75,103-0.90"}});
    auto list = readContents(body, ContentsType::movie, marks);
    ASSERT_TRUE(list.ok()) << list.error().message.toStdString();
    ASSERT_EQ(list->size(), 4);
    struct Expect {
        const char *id, *title, *icon, *rating, *extension, *added, *categoryId, *tmdb, *trailer;
        bool liked, watched;
        double progress;
    } expected[] = {
        {"101", "Heat", "http://img/heat.jpg", "7.5", "mkv", "1600000000", "12", "949", "abc", true, false, 0.75},
        {"102", "Unknown", "", "8", "mp4", "0", "", "", "", false, true, 0.0},
        {"103", "Unknown", "", "6.0", "mp4", "1700000000", "4", "", "", false, false, 0.40},
        {"null", "Unknown", "", "0", "mp4", "0", "", "", "", false, false, 0.0},
    };
    // Row 4 is the empty object {}: every field takes its default, and no mark applies.
    for (int i = 0; i < 4; ++i) {
        const auto& m = *(*list)[i];
        const auto& e = expected[i];
        EXPECT_EQ(m.id, e.id) << i;
        EXPECT_EQ(m.title, e.title) << i;
        EXPECT_EQ(m.icon, e.icon) << i;
        EXPECT_EQ(m.rating, e.rating) << i;
        EXPECT_EQ(m.extension, e.extension) << i;
        EXPECT_EQ(m.added, e.added) << i;
        EXPECT_EQ(m.categoryId, e.categoryId) << i;
        EXPECT_EQ(m.tmdb, e.tmdb) << i;
        EXPECT_EQ(m.trailer, e.trailer) << i;
        EXPECT_EQ(m.liked, e.liked) << i;
        EXPECT_EQ(m.watched, e.watched) << i;
        EXPECT_DOUBLE_EQ(m.progress, e.progress) << i;
        // Movies read from the provider list never carry an m3u URL.
        EXPECT_EQ(m.m3uUrl, "") << i;
    }
}

// Series take id from series_id, icon from cover, added from last_modified and trailer from
// youtube_trailer. The wrongly typed stream_icon, added and trailer keys are not errors, because
// series do not read those keys.
TEST(ReadContents, SeriesUseTheirOwnKeysAndNoProgress)
{
    const std::string body = R"([{"num":1,"name":"Dark","series_id":55,"cover":"http:\/\/c.jpg","plot":"p",
        "rating":"8.8","last_modified":"1650000000","youtube_trailer":"yt1","category_id":"3","tmdb":"70523",
        "stream_icon":99,"added":"x","trailer":5},
        {"series_id":56,"last_modified":""}])";
    // Series use their own favorite and watched keys, and no series progress is read; the 55-0.50
    // entry under the movie progress key must not reach series 55.
    const auto marks =
        marksFrom({{"favorite-series", "56"}, {"watched-series", "55"}, {"continue-watch-movies", "55-0.50"}});
    auto list = readContents(body, ContentsType::series, marks);
    ASSERT_TRUE(list.ok()) << list.error().message.toStdString();
    ASSERT_EQ(list->size(), 2);
    const auto& dark = *(*list)[0];
    EXPECT_EQ(dark.id, "55");
    EXPECT_EQ(dark.icon, "http://c.jpg");
    // "x" under added is ignored in favour of last_modified; the empty last_modified on the second
    // entry becomes "0" as checked below.
    EXPECT_EQ(dark.added, "1650000000");
    EXPECT_EQ(dark.trailer, "yt1");
    EXPECT_EQ(dark.extension, "mp4");
    EXPECT_TRUE(dark.watched);
    EXPECT_FALSE(dark.liked);
    EXPECT_EQ(dark.progress, 0.0);
    EXPECT_EQ((*list)[1]->added, "0");
    EXPECT_TRUE((*list)[1]->liked);
    // Asking for channels through readContents gives an empty list, not an error.
    EXPECT_TRUE(readContents(body, ContentsType::channel, {})->isEmpty());
}

// Channels come from readChannels. The provider's own liked and watched fields are dropped in
// favour of the stored marks, so News is not liked despite "liked":true and Sport is not watched
// despite "watched":true.
TEST(ReadChannels, WholeObjectWithMarksReplacingTheProvidersOwn)
{
    const std::string body = R"([
      {"num":1,"name":"News=HD","stream_type":"live","stream_id":7,"stream_icon":"","epg_channel_id":"n",
       "added":"1500000000","category_id":"2","custom_sid":"","tv_archive":1,"direct_source":"",
       "tv_archive_duration":3,"liked":true},
      {"stream_id":8,"name":"Sport","tv_archive":"1","container_extension":"m3u8","watched":true}
    ])";
    auto list = readChannels(body, marksFrom({{"favorite-channels", "8"}, {"watched-channels", "7,"}}));
    ASSERT_TRUE(list.ok()) << list.error().message.toStdString();
    ASSERT_EQ(list->size(), 2);
    const auto& news = *(*list)[0];
    EXPECT_EQ(news.id, "7");
    // The '=' in "News=HD" is removed from the title.
    EXPECT_EQ(news.title, "NewsHD");
    // Only the number 1 turns tv_archive on; the string "1" on Sport reads as false.
    EXPECT_TRUE(news.tvArchive);
    // With no container_extension the channel defaults to "ts", while Sport keeps its own "m3u8".
    EXPECT_EQ(news.containerExtension, "ts");
    EXPECT_EQ(news.categoryId, "2");
    EXPECT_EQ(news.epgId, "n");  // its key in the provider's XMLTV guide
    EXPECT_FALSE(news.liked);
    EXPECT_TRUE(news.watched);
    const auto& sport = *(*list)[1];
    EXPECT_FALSE(sport.tvArchive);
    EXPECT_EQ(sport.containerExtension, "m3u8");
    EXPECT_EQ(sport.epgId, "");
    EXPECT_TRUE(sport.liked);
    EXPECT_FALSE(sport.watched);

    // A numeric stream_type is a type error even though every other field is fine.
    auto bad = readChannels(R"([{"stream_id":1,"stream_type":2}])", {});
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().code, ErrorCode::TypeError);
}

// Start and stop timestamps come from the start and end texts read in the given time zone plus the
// offset, and the provider's own start_timestamp and stop_timestamp are ignored. For example,
// 09:00 UTC is 1704099600, and with a 3600 offset it becomes 1704103200.
TEST(ReadPrograms, TimesOffsetAndCurrentProgramme)
{
    const QTimeZone utc = QTimeZone::utc();
    // 2024-01-01 10:00:00 UTC = 1704103200
    const std::string body = R"({"epg_listings":[
      {"id":"1","epg_id":"x","title":"QQ==","lang":"","start":"2024-01-01 09:00:00","end":"2024-01-01 10:00:00",
       "description":"RA==","channel_id":"c","start_timestamp":"1","stop_timestamp":"2","now_playing":0,"has_archive":1},
      {"id":"2","title":"Qg==","start":"2024-01-01 10:00:00","end":"2024-01-01 11:00:00","description":"","has_archive":"0"},
      {"id":"3","title":"Qw==","start":"2024-01-01 10:30:00","end":"2024-01-01 12:00:00","description":""}
    ]})";
    struct Case {
        qint64 now;
        qint64 offset;
        const char* current;  // "" for none
    } cases[] = {
        {1704103200, 0, ""},          // 10:00 exactly: the second starts now, so nothing is on
        {1704103201, 0, "2"},         // just after
        {1704105000, 0, "2"},         // 10:30, two on air: the first wins
        {1704103200 - 1800, 0, "1"},  // 09:30
        {1704103260, 3600, "1"},      // provider one hour behind: its 09:00 is 10:00
        {1704200000, 0, ""},          // all past
    };
    for (const auto& c : cases) {
        // The same three programmes are read for each `now`; only which programme is current
        // changes.
        auto guide = readPrograms(body, c.now, c.offset, utc);
        ASSERT_TRUE(guide.ok()) << guide.error().message.toStdString();
        ASSERT_TRUE(guide->programs.has_value());
        ASSERT_EQ(guide->programs->size(), 3);
        // The expected values are 09:00 and 10:00 UTC shifted by the case's offset.
        EXPECT_EQ(guide->programs->at(0)->startTimestamp, QString::number(1704099600 + c.offset));
        EXPECT_EQ(guide->programs->at(0)->stopTimestamp, QString::number(1704103200 + c.offset));
        // An empty expected id means no programme may be reported as current.
        if (*c.current) {
            ASSERT_TRUE(guide->currentProgram) << c.now;
            EXPECT_EQ(guide->currentProgram->id, c.current) << c.now;
        } else {
            EXPECT_FALSE(guide->currentProgram) << c.now;
        }
    }
    // The has_archive number 1 reads as true, and the string "0" reads as false.
    auto guide = readPrograms(body, 0, 0, utc);
    EXPECT_TRUE(guide->programs->at(0)->hasArchive);
    EXPECT_FALSE(guide->programs->at(1)->hasArchive);
    // Titles are stored exactly as the provider sent them; decoding happens separately through
    // decodeProgramText.
    EXPECT_EQ(guide->programs->at(0)->title, "QQ==");
    EXPECT_EQ(decodeProgramText(guide->programs->at(0)->title), QString("A"));
    EXPECT_EQ(decodeProgramText(QStringLiteral("w6k=")), QString::fromUtf8("\xc3\xa9"));
    // Text that cannot be decoded gives no value rather than an empty string.
    EXPECT_FALSE(decodeProgramText(QStringLiteral("%%%")).has_value());
}

// A missing or null epg_listings is a successful read with no programme list, while an empty list
// is a successful read with an empty one. A listings object, a listing missing end or description,
// an unparsable or numeric time, or a top-level list all fail.
TEST(ReadPrograms, MissingListingsAndBadListings)
{
    struct Case {
        const char* body;
        bool ok;
        bool hasPrograms;
    } cases[] = {
        {R"({})", true, false},
        {R"({"epg_listings":null})", true, false},
        {R"({"epg_listings":[]})", true, true},
        {R"({"epg_listings":{}})", false, false},
        {R"({"epg_listings":[{"start":"2024-01-01 10:00:00","description":""}]})", false, false},
        {R"({"epg_listings":[{"start":"yesterday","end":"2024-01-01 10:00:00","description":""}]})", false, false},
        {R"({"epg_listings":[{"start":"2024-01-01 09:00:00","end":"2024-01-01 10:00:00"}]})", false, false},
        {R"({"epg_listings":[{"start":1,"end":2,"description":""}]})", false, false},
        {R"([])", false, false},
    };
    for (const auto& c : cases) {
        auto guide = readPrograms(c.body, 0, 0, QTimeZone::utc());
        // Whether a programme list exists is checked only when the read succeeds.
        ASSERT_EQ(guide.ok(), c.ok) << c.body;
        if (c.ok) {
            EXPECT_EQ(guide->programs.has_value(), c.hasPrograms) << c.body;
        }
    }
}

// The backdrop comes from cover_big for movies and from cover for series, read from the same info
// object.
TEST(ReadDetailsInfo, TakesTheKindsBackdrop)
{
    const std::string body = R"({"info":{"description":"Plot","youtube_trailer":"yt","cover":"c.jpg",
        "cover_big":"big.jpg","releasedate":"2020-01-01","cast":"A, B"},"movie_data":{}})";
    auto movie = readDetailsInfo(body, ContentsType::movie);
    ASSERT_TRUE(movie.ok());
    EXPECT_TRUE(movie->hasInfo);
    EXPECT_EQ(movie->plot, "Plot");
    EXPECT_EQ(movie->trailer, "yt");
    EXPECT_EQ(movie->backdrop, "big.jpg");
    EXPECT_EQ(movie->releaseDate, "2020-01-01");
    EXPECT_EQ(readDetailsInfo(body, ContentsType::series)->backdrop, "c.jpg");

    // A reply with no info object, or whose info is a list, still succeeds but reports hasInfo
    // false.
    EXPECT_FALSE(readDetailsInfo(R"({"episodes":{}})", ContentsType::series)->hasInfo);
    EXPECT_FALSE(readDetailsInfo(R"({"info":[]})", ContentsType::movie)->hasInfo);
    // An info object without cover_big leaves the movie backdrop empty instead of falling back to
    // cover.
    auto partial = readDetailsInfo(R"({"info":{"description":"x"}})", ContentsType::movie);
    EXPECT_EQ(partial->backdrop, "");
    // A wrongly typed field inside info, here a numeric releasedate, fails the whole read.
    EXPECT_FALSE(readDetailsInfo(R"({"info":{"releasedate":2020}})", ContentsType::movie).ok());
    EXPECT_FALSE(readDetailsInfo(R"([1])", ContentsType::movie).ok());
}

namespace {

// Parent series passed to the episode reader: its title builds fallback episode titles and its
// icon is the cover used when the provider lists no seasons.
std::shared_ptr<ContentModel> darkSeries()
{
    auto series = std::make_shared<ContentModel>();
    series->id = "10";
    series->title = "Dark";
    series->icon = "series.jpg";
    return series;
}

// Joins each season's title, number and cover so one list comparison checks all three.
QStringList seasonTitles(const SeriesEpisodes& e)
{
    QStringList out;
    for (const auto& s : e.seasons) out << s->title + "|" + s->seasonNumber + "|" + s->cover;
    return out;
}

// Joins id, title, season and icon per episode in result order.
QStringList episodeSummary(const SeriesEpisodes& e)
{
    QStringList out;
    for (const auto& ep : e.episodes) out << ep->id + "|" + ep->title + "|" + ep->season + "|" + ep->icon;
    return out;
}

}  // namespace

// Seasons appear only for episode groups present, in the order of the episodes object, so Season 3
// is dropped and 2 comes before 1. An untitled episode is named after the series and its
// episode_num, for example "Dark-1". It takes its season's cover only when it has no info object;
// info [] or a numeric movie_image leaves the icon empty.
TEST(ReadSeriesEpisodes, EpisodesKeyedBySeason)
{
    const std::string body = R"({
      "seasons":[{"name":"Season 1","season_number":1,"cover":"s1.jpg"},
                 {"name":"Season 2","season_number":2,"cover":"s2.jpg","air_date":"2019"},
                 {"name":"Season 3","season_number":3,"cover":"s3.jpg"}],
      "info":{"name":"Dark"},
      "episodes":{
        "2":[{"id":"201","episode_num":1,"title":"Ghosts","container_extension":"mkv","season":2,
              "info":{"movie_image":"e201.jpg","overview":"o201","duration":"50"}}],
        "1":[{"id":"101","episode_num":1,"title":"","season":"1"},
             {"id":"102","episode_num":2,"season":1,"info":[]},
             {"id":"103","episode_num":3,"title":"Lies","season":"1","info":{"movie_image":5,"overview":"o"}}]
      }})";
    // Episode marks are scoped by series: favorites and watched use series-episode pairs, and
    // progress uses series:episode-fraction. So only 10:101 applies here, and the 0.90 entry
    // belonging to series 11 is ignored.
    const auto marks = CatalogMarks::read([](const QString& key) -> QString {
        if (key == "favorite-episods") return "10-102,";
        if (key == "watched-episods") return "10-201";
        if (key == "continue-watch-episods") return "10:101-0.25,11:101-0.90";
        return {};
    });
    auto result = readSeriesEpisodes(body, *darkSeries(), marks);
    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
    // The seasons follow the body's key order "2", "1", not the provider's seasons order.
    EXPECT_EQ(seasonTitles(*result), (QStringList{"Season 2|2|s2.jpg", "Season 1|1|s1.jpg"}));
    EXPECT_EQ(episodeSummary(*result),
              (QStringList{"201|Ghosts|2|e201.jpg", "101|Dark-1|1|s1.jpg", "102|Dark-2|1|", "103|Lies|1|"}));
    const auto& eps = result->episodes;
    EXPECT_EQ(eps[0]->extension, "mkv");
    EXPECT_EQ(eps[0]->overview, "o201");
    EXPECT_EQ(eps[0]->seriesId, "10");
    EXPECT_TRUE(eps[0]->watched);
    EXPECT_DOUBLE_EQ(eps[1]->progress, 0.25);
    // Episode 101 gives no container_extension, so it takes the "mp4" default.
    EXPECT_EQ(eps[1]->extension, "mp4");
    EXPECT_TRUE(eps[2]->liked);
    EXPECT_EQ(eps[3]->overview, "o");
}

// Episodes may arrive as a list of groups instead of an object keyed by season. When the provider
// lists no seasons, each one is built from the given label and its number, with the series icon as
// cover.
TEST(ReadSeriesEpisodes, ListOfListsAndSeasonsTheProviderDoesNotList)
{
    const std::string body = R"({"seasons":[],
      "episodes":[[{"id":"301","season":3,"title":"A"},{"id":"302","season":3}],
                  [{"id":"401","season":"4","title":"B"}]]})";
    auto result = readSeriesEpisodes(body, *darkSeries(), {}, QStringLiteral("Staffel"));
    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
    // Episode 302 has neither title nor episode_num, so its fallback title ends in a bare "Dark-".
    EXPECT_EQ(seasonTitles(*result), (QStringList{"Staffel 3|3|series.jpg", "Staffel 4|4|series.jpg"}));
    EXPECT_EQ(episodeSummary(*result),
              (QStringList{"301|A|3|series.jpg", "302|Dark-|3|series.jpg", "401|B|4|series.jpg"}));
}

TEST(ReadSeriesEpisodes, UnreadableDetailsFail)
{
    // Each body is missing a required part, has a part of the wrong kind, or is not JSON, and
    // every one must fail.
    for (const char* body : {
             R"({"episodes":{}})",                             // no seasons
             R"({"seasons":{},"episodes":{}})",                // seasons not a list
             R"({"seasons":[]})",                              // no episodes
             R"({"seasons":[],"episodes":"x"})",               // episodes of no shape
             R"({"seasons":[],"episodes":{"x":[{"id":1}]}})",  // key not a number
             R"({"seasons":[],"episodes":{"1":{"id":1}}})",    // group not a list
             R"({"seasons":[],"episodes":[[]]})",              // empty group
             R"({"seasons":[],"episodes":[[1]]})",             // episode not an object
             R"({"seasons":[5],"episodes":{}})",               // season not an object
             R"({"seasons":[],"episodes":{"1":[{"id":1,"container_extension":4}]}})",
             R"([])",
             R"({"seasons":[)",
         }) {
        EXPECT_FALSE(readSeriesEpisodes(body, *darkSeries(), {}).ok()) << body;
    }
    // A key matching a listed season needs no number.
    auto ok = readSeriesEpisodes(R"({"seasons":[{"season_number":"x"}],"episodes":{"x":[]}})", *darkSeries(), {});
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(ok->seasons.size(), 1);
}

// A 20 000-element reply must read the same throughout: ids, titles and marks are checked at the
// start, the middle and the end.
TEST(ReadContents, LargeListsReadTheSameInEveryPart)
{
    // Large enough to be built in two halves.
    auto body = [](int badAt1, int badAt2) {
        // Normal elements use stream_id i, title M<i> and category i % 7, while a bad element has
        // a numeric stream_icon.
        std::string s = "[";
        for (int i = 0; i < 20000; ++i) {
            if (i) s += ',';
            if (i == badAt1 || i == badAt2)
                s += R"({"stream_id":)" + std::to_string(i) + R"(,"stream_icon":1})";
            else
                s += R"({"stream_id":)" + std::to_string(i) + R"(,"name":"M)" + std::to_string(i) +
                     R"(","category_id":)" + std::to_string(i % 7) + "}";
        }
        return s + "]";
    };
    // The favorite at 19999 and the progress at 15000 check that marks reach elements far into the
    // list.
    const auto marks = marksFrom({{"favorite-movies", "3,19999"}, {"continue-watch-movies", "15000-0.50"}});
    auto list = readContents(body(-1, -1), ContentsType::movie, marks);
    ASSERT_TRUE(list.ok());
    ASSERT_EQ(list->size(), 20000);
    // The step of 1234 samples seventeen elements across the whole range.
    for (int i = 0; i < 20000; i += 1234) {
        EXPECT_EQ((*list)[i]->id, QString::number(i));
        EXPECT_EQ((*list)[i]->title, QStringLiteral("M%1").arg(i));
    }
    EXPECT_TRUE((*list)[3]->liked);
    EXPECT_TRUE((*list)[19999]->liked);
    EXPECT_DOUBLE_EQ((*list)[15000]->progress, 0.5);

    // The first bad element in list order is the one reported.
    auto bad = readContents(body(3000, 15000), ContentsType::movie, marks);
    // With bad elements at 3000 and 15000, the error must name 3000, the earlier one in list
    // order.
    ASSERT_FALSE(bad.ok());
    EXPECT_TRUE(bad.error().message.startsWith("element 3000:")) << bad.error().message.toStdString();
    // With only 15000 bad, the error names that index, so late failures are reported too.
    auto lateBad = readContents(body(-1, 15000), ContentsType::movie, marks);
    ASSERT_FALSE(lateBad.ok());
    EXPECT_TRUE(lateBad.error().message.startsWith("element 15000:")) << lateBad.error().message.toStdString();
}

// A list long enough for two building threads and many batches, read again and again with
// one parser: each reply gets its own outcome, whatever the one before it was. A bad element
// fails the list as a whole at its index, unless the reply is not well-formed JSON anywhere,
// which outranks it.
TEST(ReadLists, LongListsReadWithOneParserGiveEachReplyItsOwnOutcome)
{
    // 10 000 movies; `replaced` puts other texts in place of some elements.
    auto movies = [](std::map<int, std::string> replaced, const std::string& after = "") {
        // Each movie name holds escaped quotes and brackets inside a string, and reading it must
        // not treat them as list structure; "whole" checks the decoded title.
        std::string s = "[";
        for (int i = 0; i < 10000; ++i) {
            if (i) s += ",\n ";
            if (replaced.count(i))
                s += replaced[i];
            else
                s += R"({"stream_id":)" + std::to_string(i) + R"(,"name":"Movie \")" + std::to_string(i) +
                     R"(\" {[x]}","category_id":"3"})";
        }
        return s + "]" + after;
    };
    // The message field gives only the start of the expected error text; an empty one accepts any
    // message.
    struct Case {
        const char* what;
        std::string body;
        std::optional<ErrorCode> code;  // none: read whole
        QString message;                // how the failure's message starts
    } cases[] = {
        {"whole", movies({}), std::nullopt, ""},
        {"short", R"([{"stream_id":7,"name":"Only"}])", std::nullopt, ""},
        {"not an object", movies({{9000, "5"}}), ErrorCode::TypeError, "element 9000 is not an object"},
        {"bad field", movies({{9000, R"({"stream_id":1,"stream_icon":5})"}}), ErrorCode::TypeError, "element 9000:"},
        {"first bad field wins", movies({{9000, R"({"stream_icon":5})"}, {100, R"({"stream_icon":6})"}}),
         ErrorCode::TypeError, "element 100:"},
        {"ill-formed element", movies({{9000, R"({"stream_id":1,"name":tru})"}}), ErrorCode::NotJson, ""},
        {"ill-formed after a bad field", movies({{100, "[]"}, {9000, R"({"name" "x"})"}}), ErrorCode::NotJson, ""},
        {"text behind the list", movies({}, " x"), ErrorCode::NotJson, ""},
        {"cut short", movies({}).substr(0, 200000), ErrorCode::NotJson, ""},
        {"empty list", " [ ] ", std::nullopt, ""},
    };
    // One parser serves all twenty reads, ten cases each with and without padding. Each outcome
    // must match its case no matter which case ran just before, including a failed one.
    ListParser parser;
    // The same text is read with padded false and then true.
    for (bool padded : {false, true}) {
        for (const auto& c : cases) {
            std::string body = c.body;
            const std::size_t size = body.size();
            // The string_view below still covers only the original text; the 64 spaces lie past
            // its end in the same buffer.
            body.append(64, ' ');
            const auto read =
                readContents(std::string_view(body.data(), size), ContentsType::movie, {}, &parser, padded);
            // A failure must carry the expected code, and its message must begin with the expected
            // text; for example "first bad field wins" must name element 100, not 9000.
            if (c.code) {
                ASSERT_FALSE(read.ok()) << c.what;
                EXPECT_EQ(read.error().code, *c.code) << c.what;
                EXPECT_TRUE(read.error().message.startsWith(c.message))
                    << c.what << ": " << qPrintable(read.error().message);
                continue;
            }
            ASSERT_TRUE(read.ok()) << c.what << ": " << qPrintable(read.error().message);
            // Only "whole" and "short" have elements to check; the one remaining success case is
            // the empty list written with surrounding spaces.
            if (std::string(c.what) == "whole") {
                ASSERT_EQ(read->size(), 10000);
                EXPECT_EQ(read->at(9999)->title, "Movie \"9999\" {[x]}");
                EXPECT_EQ(read->at(4321)->id, "4321");
            } else if (std::string(c.what) == "short") {
                ASSERT_EQ(read->size(), 1);
                EXPECT_EQ(read->at(0)->title, "Only");
            } else {
                EXPECT_TRUE(read->isEmpty());
            }
        }
    }
}
