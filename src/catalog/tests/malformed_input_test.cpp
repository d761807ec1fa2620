// Broken, truncated and random input must give a clear outcome (an error value or empty
// lists) and never crash.
#include "catalog/m3u_parser.h"
#include "catalog/m3u_saved_copy.h"
#include "catalog/xmltv_guide.h"
#include "catalog/xtream_readers.h"

#include <gtest/gtest.h>

#include <random>

using namespace tavlo;
using namespace tavlo::xtream;

namespace {

const std::string kMovies =
    R"([{"stream_id":1,"name":"A","stream_icon":"http:\/\/i","rating":7.5,"added":"1","category_id":"2"},)"
    R"({"stream_id":2,"name":"B \u00e9","container_extension":"mp4","tmdb":5}])";
const std::string kSeriesInfo =
    R"({"seasons":[{"season_number":1,"name":"S1"}],"episodes":{"1":[{"id":"7","title":"x","info":{"movie_image":"m"}}]}})";
const std::string kPrograms =
    R"({"epg_listings":[{"id":"1","title":"QQ==","start":"2024-01-01 09:00:00","end":"2024-01-01 10:00:00","description":""}]})";
const std::string kM3U =
    "#EXTM3U\n#EXTINF:-1 tvg-name=\"Show S01 E01\" tvg-logo=\"l\" group-title=\"G,H\",x\nhttp://h/series/1.mkv\n"
    "#EXTINF:-1 tvg-name=\"M\",x\nhttp://h/movie/1.mp4\n#EXTINF:-1 tvg-name=\"C\",x\nhttp://h/live/1.ts\n";

void readEverything(std::string_view body)
{
    ContentModel series;
    series.id = "1";
    (void)readCategories(body, ContentsType::movie, {});
    (void)readContents(body, ContentsType::movie, {});
    (void)readContents(body, ContentsType::series, {});
    (void)readChannels(body, {});
    (void)readPrograms(body, 0, 0);
    (void)readDetailsInfo(body, ContentsType::movie);
    (void)readSeriesEpisodes(body, series, {});
    (void)decodeM3USavedCopy(body);
    (void)parseM3UText(body);
    (void)xmltv::Guide::decode(body);
    // The guide reader in one piece and in small ones.
    for (const std::size_t piece : {body.size() + 1, std::size_t(3)}) {
        xmltv::ChannelKeys keys;
        keys.addChannel("a", "B");
        xmltv::Reader reader(keys, xmltv::Window{0, 4102444800});
        for (std::size_t at = 0; at < body.size(); at += piece) reader.feed(body.substr(at, piece));
        (void)reader.endDocument();
        (void)reader.takeGuide();
    }
}

}  // namespace

TEST(MalformedInput, EveryTruncationOfAValidReplyFailsCleanly)
{
    for (const std::string* full : {&kMovies, &kSeriesInfo, &kPrograms}) {
        for (std::size_t n = 0; n < full->size(); ++n) {
            const std::string_view cut(full->data(), n);
            readEverything(cut);
        }
    }
    for (std::size_t n = 0; n < kMovies.size() - 1; ++n)
        EXPECT_FALSE(readContents(std::string_view(kMovies.data(), n), ContentsType::movie, {}).ok()) << n;
}

TEST(MalformedInput, TruncatedPlaylistsKeepTheirWholeEntries)
{
    for (std::size_t n = 0; n <= kM3U.size(); ++n) {
        auto p = parseM3UText(std::string_view(kM3U.data(), n));
        EXPECT_LE(p.series.size() + p.movies.size() + p.channels.size(), 3);
        for (const auto& s : p.series) EXPECT_EQ(s->episodes.size(), 1);
    }
}

TEST(MalformedInput, RandomBytesNeverCrash)
{
    std::mt19937 rng(1234);
    const std::string alphabet =
        "[]{}\",:0123456789.-eE truefalsn\\u/#EXTINF:-1tvg-name=\"group-title\nhttp/series/S01"
        "<tv><programme start=\"20240101000000 +0000\" channel=\"a\"></title><desc><!--]]>&#x1;&amp;";
    for (int round = 0; round < 3000; ++round) {
        std::string s;
        const int len = int(rng() % 200);
        for (int i = 0; i < len; ++i) {
            if (rng() % 4 == 0)
                s += char(rng() % 256);
            else
                s += alphabet[rng() % alphabet.size()];
        }
        readEverything(s);
    }
    // Wrong shapes of well-formed JSON.
    for (const char* body : {"null", "true", "1", "\"s\"", "[]", "{}", "[[]]", "[null]", "[{\"stream_id\":{}}]",
                             "{\"seasons\":null,\"episodes\":null}", "{\"epg_listings\":[null]}"}) {
        readEverything(body);
    }
}
