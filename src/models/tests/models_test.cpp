/*
 * Table-driven tests of each record type's fromJson. They check which JSON types each field
 * accepts, the defaults when a key is missing or null, and the errors for wrong types or missing
 * required keys, and they also cover ContentModel::toJson and the text forms of the enums. Each
 * case parses a JSON literal with testjson::parse and passes its map to the record's reader.
 */
#include "models/models.h"

#include "test_json.h"

#include <gtest/gtest.h>

using namespace tavlo;

// The expectations show that '=' characters are dropped from the channel name. "===" becomes empty
// text rather than "Unknown", while a missing, null or empty name gives "Unknown". tv_archive
// counts 1 and 1.0 as true, but 0 and "1" as false. container_extension defaults to "ts" when
// missing or null.
TEST(ChannelModel, ReadsFieldsByTheRules)
{
    struct Case {
        const char* json;
        const char* title;
        bool tvArchive;
        const char* extension;
    } cases[] = {
        {R"({"name":"A=B==C"})", "ABC", false, "ts"},
        {R"({})", "Unknown", false, "ts"},
        {R"({"name":""})", "Unknown", false, "ts"},
        {R"({"name":"==="})", "", false, "ts"},
        {R"({"name":null,"tv_archive":1})", "Unknown", true, "ts"},
        {R"({"name":7,"tv_archive":"1"})", "7", false, "ts"},
        {R"({"tv_archive":0,"container_extension":"m3u8"})", "Unknown", false, "m3u8"},
        {R"({"tv_archive":1.0,"container_extension":null})", "Unknown", true, "ts"},
    };
    for (const auto& c : cases) {
        auto p = testjson::parse(c.json);
        auto ch = ChannelModel::fromJson(p.map);
        ASSERT_TRUE(ch.ok()) << c.json;
        EXPECT_EQ((*ch)->title, QString::fromUtf8(c.title)) << c.json;
        EXPECT_EQ((*ch)->tvArchive, c.tvArchive) << c.json;
        EXPECT_EQ((*ch)->containerExtension, QString::fromUtf8(c.extension)) << c.json;
        // fromJson is expected to leave programs unset.
        EXPECT_FALSE((*ch)->programs);
    }

    // The integers stream_id and category_id come out as text. The escaped "\/" in stream_icon is
    // decoded to "/". The unknown key "extra" does not cause an error.
    auto full =
        testjson::parse(R"({"stream_id":101,"name":"News","stream_type":"live","stream_icon":"http:\/\/x\/l.png",
        "added":"1600000000","category_id":5,"m3u_url":"http://m","liked":true,"watched":false,"extra":[1]})");
    auto ch = ChannelModel::fromJson(full.map);
    ASSERT_TRUE(ch.ok());
    EXPECT_EQ((*ch)->id, "101");
    EXPECT_EQ((*ch)->icon, "http://x/l.png");
    EXPECT_EQ((*ch)->categoryId, "5");
    EXPECT_EQ((*ch)->m3uUrl, "http://m");
    EXPECT_TRUE((*ch)->liked);
    EXPECT_FALSE((*ch)->watched);
}

// Each case names the record to read, using "episod" as it stands. A passing case needs a failed
// Result with the expected code and a non-empty message. For program, "description":null counts as
// missing, because null is treated like absent.
TEST(Records, WrongTypesAndMissingRequiredKeysFail)
{
    struct Case {
        const char* record;
        const char* json;
        ErrorCode code;
    } cases[] = {
        {"channel", R"({"stream_icon":3})", ErrorCode::TypeError},
        {"channel", R"({"stream_type":1})", ErrorCode::TypeError},
        {"channel", R"({"container_extension":false})", ErrorCode::TypeError},
        {"channel", R"({"liked":"true"})", ErrorCode::TypeError},
        {"content", R"({"icon":1})", ErrorCode::TypeError},
        {"content", R"({"rating":7.5})", ErrorCode::TypeError},
        {"content", R"({"rating5":3})", ErrorCode::TypeError},
        {"content", R"({"progress":1})", ErrorCode::TypeError},
        {"content", R"({"trailer":{}})", ErrorCode::TypeError},
        {"episod", R"({"container_extension":4})", ErrorCode::TypeError},
        {"episod", R"({"overview":[]})", ErrorCode::TypeError},
        {"program", R"({"title":"x"})", ErrorCode::MissingKey},
        {"program", R"({"description":null})", ErrorCode::MissingKey},
        {"program", R"({"description":5})", ErrorCode::TypeError},
        {"playlist", R"({"name":"x"})", ErrorCode::MissingKey},
        {"playlist", R"({"url":1})", ErrorCode::TypeError},
        {"season", R"({"cover":1})", ErrorCode::TypeError},
        {"season", R"({"releaseDate":20200101})", ErrorCode::TypeError},
        {"cast", R"({"name":1})", ErrorCode::TypeError},
        {"castmovie", R"({"release_date":2020})", ErrorCode::TypeError},
    };
    for (const auto& c : cases) {
        auto p = testjson::parse(c.json);
        const std::string r = c.record;
        std::optional<Error> error;
        // The lambda is generic because each fromJson returns a different Result type. It keeps
        // only the error of a failed read.
        auto check = [&](const auto& result) {
            if (!result.ok()) error = result.error();
        };
        if (r == "channel") check(ChannelModel::fromJson(p.map));
        if (r == "content") check(ContentModel::fromJson(p.map));
        if (r == "episod") check(EpisodeModel::fromJson(p.map));
        if (r == "program") check(ProgramModel::fromJson(p.map));
        if (r == "playlist") check(PlayListModel::fromJson(p.map));
        if (r == "season") check(SeasonModel::fromJson(p.map));
        // Cast records also take an image base URL, which they join to their picture paths.
        if (r == "cast") check(CastModel::fromJson(p.map, "https://img"));
        if (r == "castmovie") check(CastMovieModel::fromJson(p.map, "https://img"));
        ASSERT_TRUE(error.has_value()) << c.record << " " << c.json;
        EXPECT_EQ(error->code, c.code) << c.record << " " << c.json;
        EXPECT_FALSE(error->message.isEmpty());
    }
}

// For ContentModel, an added value that is missing, null or an empty string gives "0", while an
// integer or a string gives its digits. The other fields keep their defaults: id "null", title
// "Unknown", rating "0.0", and progress 0.0.
TEST(ContentModel, DefaultsAndAdded)
{
    struct Case {
        const char* json;
        const char* added;
    } cases[] = {{R"({})", "0"},
                 {R"({"added":""})", "0"},
                 {R"({"added":null})", "0"},
                 {R"({"added":"1700000000"})", "1700000000"},
                 {R"({"added":1700000000})", "1700000000"}};
    for (const auto& c : cases) {
        auto p = testjson::parse(c.json);
        auto m = ContentModel::fromJson(p.map);
        ASSERT_TRUE(m.ok()) << c.json;
        EXPECT_EQ((*m)->added, QString::fromUtf8(c.added)) << c.json;
        EXPECT_EQ((*m)->id, "null");
        EXPECT_EQ((*m)->title, "Unknown");
        EXPECT_EQ((*m)->rating, "0.0");
        EXPECT_EQ((*m)->extension, "");
        EXPECT_EQ((*m)->categoryId, "");
        EXPECT_EQ((*m)->progress, 0.0);
        EXPECT_TRUE((*m)->seasons.isEmpty());
    }
    // rating is accepted here as the string "7.5", while the numeric 7.5 fails in the error table.
    // tmdb 603 is turned into text.
    auto p = testjson::parse(R"({"id":9,"tmdb":603,"progress":0.25,"liked":true,"rating":"7.5"})");
    auto m = ContentModel::fromJson(p.map);
    ASSERT_TRUE(m.ok());
    EXPECT_EQ((*m)->id, "9");
    EXPECT_EQ((*m)->tmdb, "603");
    EXPECT_EQ((*m)->rating, "7.5");
    EXPECT_DOUBLE_EQ((*m)->progress, 0.25);
    EXPECT_TRUE((*m)->liked);
}

TEST(EpisodeAndSeason, Defaults)
{
    // Episode defaults are season "1" and extension "mp4". The integer series_id 3 is read as "3".
    auto e = testjson::parse(R"({"id":"11","series_id":3})");
    auto ep = EpisodeModel::fromJson(e.map);
    ASSERT_TRUE(ep.ok());
    EXPECT_EQ((*ep)->season, "1");
    EXPECT_EQ((*ep)->extension, "mp4");
    EXPECT_EQ((*ep)->seriesId, "3");
    EXPECT_EQ((*ep)->title, "Unknown");

    // The integer season_number 2 gives "2". A missing season_number gives "null", following the
    // text-of rule, and the title falls back to "Unknown".
    auto s = testjson::parse(R"({"name":"Season 2","season_number":2})");
    auto season = SeasonModel::fromJson(s.map);
    ASSERT_TRUE(season.ok());
    EXPECT_EQ((*season)->seasonNumber, "2");
    auto none = testjson::parse(R"({})");
    auto bare = SeasonModel::fromJson(none.map);
    ASSERT_TRUE(bare.ok());
    EXPECT_EQ((*bare)->seasonNumber, "null");
    EXPECT_EQ((*bare)->title, "Unknown");
}

// has_archive is true only for 1 and "1"; 0, "0", a missing key, 1.0 and true all give false. This
// differs from the channel's tv_archive, which accepts 1.0. The title is read as the literal text
// given, and the missing stop timestamp gives "null".
TEST(ProgramModel, ArchiveFlagAndRequiredDescription)
{
    struct Case {
        const char* hasArchive;  // literal, "" for missing
        bool expected;
    } cases[] = {{"1", true}, {"\"1\"", true}, {"0", false},   {"\"0\"", false},
                 {"", false}, {"1.0", false},  {"true", false}};
    for (const auto& c : cases) {
        std::string json = R"({"id":1,"title":"VGl0bGU=","description":"RGVzYw==","start_timestamp":1700000000)";
        // The key is added only when the case literal is not empty, which is how the missing-key
        // case is built.
        if (*c.hasArchive) json += std::string(",\"has_archive\":") + c.hasArchive;
        json += "}";
        auto p = testjson::parse(json);
        auto m = ProgramModel::fromJson(p.map);
        ASSERT_TRUE(m.ok()) << json;
        EXPECT_EQ((*m)->hasArchive, c.expected) << json;
        EXPECT_EQ((*m)->title, "VGl0bGU=");
        EXPECT_EQ((*m)->startTimestamp, "1700000000");
        EXPECT_EQ((*m)->stopTimestamp, "null");
    }
}

TEST(CastAndPlaylist, ImagesAndProtection)
{
    // image is the base URL, then "/t/p/w220_and_h330_face", then profile_path. Without a path
    // only the prefix remains, and name defaults to "".
    auto a = testjson::parse(R"({"id":5,"name":"Ann","profile_path":"/a.jpg","popularity":3.5})");
    auto cast = CastModel::fromJson(a.map, "https://img");
    ASSERT_TRUE(cast.ok());
    EXPECT_EQ((*cast)->image, "https://img/t/p/w220_and_h330_face/a.jpg");
    auto b = testjson::parse(R"({"id":6})");
    auto bare = CastModel::fromJson(b.map, "https://img");
    ASSERT_TRUE(bare.ok());
    EXPECT_EQ((*bare)->image, "https://img/t/p/w220_and_h330_face");
    EXPECT_EQ((*bare)->name, "");

    // A null poster_path gives the same bare prefix. The integer vote_average 6 gives "6", and a
    // missing one gives "0.0".
    auto m = testjson::parse(R"({"id":7,"title":"T","poster_path":null,"vote_average":6})");
    auto movie = CastMovieModel::fromJson(m.map, "https://img");
    ASSERT_TRUE(movie.ok());
    EXPECT_EQ((*movie)->poster, "https://img/t/p/w220_and_h330_face");
    EXPECT_EQ((*movie)->voteAverage, "6");
    auto m2 = testjson::parse(R"({"id":8})");
    EXPECT_EQ((*CastMovieModel::fromJson(m2.map, "b"))->voteAverage, "0.0");

    // is_protected counts 1 and "1" as true. The title is "Unknown" because no name is given.
    struct Case {
        const char* json;
        bool isProtected;
    } cases[] = {{R"({"url":"u","is_protected":1})", true},
                 {R"({"url":"u","is_protected":"1"})", true},
                 {R"({"url":"u","is_protected":0})", false},
                 {R"({"url":"u"})", false}};
    for (const auto& c : cases) {
        auto p = testjson::parse(c.json);
        auto pl = PlayListModel::fromJson(p.map);
        ASSERT_TRUE(pl.ok()) << c.json;
        EXPECT_EQ((*pl)->isProtected, c.isProtected) << c.json;
        EXPECT_EQ((*pl)->title, "Unknown");
    }
}

// toJson writes every field in a fixed order. Strings are quoted with quotes and newlines escaped,
// and defaults are written out. progress is a bare number, and seasons and episods are empty
// arrays. The result must also parse again as JSON.
TEST(Records, JsonOutputCarriesEveryField)
{
    auto p = testjson::parse(R"({"id":1,"title":"Say \"hi\"\n","icon":"i","progress":0.5})");
    auto m = ContentModel::fromJson(p.map);
    ASSERT_TRUE(m.ok());
    EXPECT_EQ((*m)->toJson(),
              R"({"id":"1","categoryId":"","title":"Say \"hi\"\n","icon":"i","rating":"0.0","extension":"",)"
              R"("added":"0","m3uUrl":"","trailer":"","tmdb":"","liked":false,"watched":false,"progress":0.5,)"
              R"("seasons":[],"episods":[]})");
    // The output is valid JSON.
    EXPECT_TRUE(JsonDocument::parse((*m)->toJson()).ok());
}

TEST(Enums, PositionsAndTextForms)
{
    // Only the listed positions are pinned. The text forms keep the "episod" and "Episods"
    // spellings, and contentsTypeAt maps an out-of-range index such as 99 to none.
    EXPECT_EQ(int(ContentsType::movie), 0);
    EXPECT_EQ(int(ContentsType::episode), 1);
    EXPECT_EQ(int(ContentsType::series), 2);
    EXPECT_EQ(int(ContentsType::channel), 3);
    EXPECT_EQ(int(ContentsType::m3u), 6);
    EXPECT_EQ(int(ContentsType::file), 7);
    EXPECT_EQ(toText(ContentsType::episode), "ContentsType.episod");
    EXPECT_EQ(toText(PlayerStatus::buffering), "PlayerStatus.buffering");
    EXPECT_EQ(toText(ContentProcessStatus::UPDATED_PROGRAMS), "ContentProcessStatus.UPDATED_PROGRAMS");
    EXPECT_EQ(toText(EpisodesProcessStatus::SELECTED_EPISODE), "EpisodsProcessStatus.SELECTED_EPISOD");
    EXPECT_EQ(contentsTypeAt(3), ContentsType::channel);
    EXPECT_EQ(contentsTypeAt(99), ContentsType::none);
}
