// M3U playlists as public lists write them: stream options in every form, archive (catch-up)
// attributes and their addresses, and guides with zone names, tvg-shift and name matches.
#include "catalog/catchup_url.h"
#include "catalog/m3u_options.h"
#include "catalog/m3u_parser.h"
#include "catalog/xmltv_guide.h"

#include <gtest/gtest.h>

using namespace tavlo;

namespace {

// Joins the entry's headers as name=value pairs with '|' between them, in the order the extras
// store them, so one string can be checked against a case. A null extras gives an empty string,
// which is how an entry without options matches an expected "".
QString headersText(const M3UEntryExtras* extras)
{
    if (!extras) return QString();
    QStringList parts;
    for (const auto& [name, value] : extras->headers) parts << name + QLatin1Char('=') + value;
    return parts.join(QLatin1Char('|'));
}

// The records of a one-entry playlist, whatever their kind.
struct One {
    // The stream address with any '|' option suffix already removed by the parser.
    QString url;
    QString headers;
    // Borrowed from the chosen entry's m3uExtras and not owned here. It stays nullptr when the
    // playlist has no entry, or when the entry has no extras.
    const M3UEntryExtras* extras = nullptr;
    // Kept beside extras so that the entry the pointer refers to stays held for as long as this
    // One lives.
    M3UPlaylist playlist;
};

// Takes the first channel, else the first movie, else the first episode of the first series. This
// lets one case table cover every kind the parser sorts entries into. With no entry at all, url
// and headers stay empty.
One readOne(const std::string& text)
{
    One one;
    one.playlist = parseM3UText(std::string_view(text));
    if (!one.playlist.channels.isEmpty()) {
        one.url = one.playlist.channels[0]->m3uUrl;
        one.extras = one.playlist.channels[0]->m3uExtras.get();
    } else if (!one.playlist.movies.isEmpty()) {
        one.url = one.playlist.movies[0]->m3uUrl;
        one.extras = one.playlist.movies[0]->m3uExtras.get();
    } else if (!one.playlist.series.isEmpty() && !one.playlist.series[0]->episodes.isEmpty()) {
        one.url = one.playlist.series[0]->episodes[0]->m3uUrl;
        one.extras = one.playlist.series[0]->episodes[0]->m3uExtras.get();
    }
    // Computed after the branches so the no-entry path also gets the empty-string form.
    one.headers = headersText(one.extras);
    return one;
}

}  // namespace

// Each case parses one playlist and checks the address and the joined headers of its only entry.
TEST(M3UOptions, ReaderTakesEveryShapeOfStreamOptions)
{
    const std::string head = "#EXTM3U\n";
    // The cases share this line, so they differ only in where and how the options are written
    // around it.
    const std::string inf = "#EXTINF:-1 tvg-id=\"a\" tvg-name=\"A\" group-title=\"G\",A\n";
    // The expectations fix these rules. Option names come out in one spelling: http-referrer and
    // http-referer both become Referer, and user-agent becomes User-Agent. Non-header options such
    // as network-caching and manifest_type are dropped. A directive before #EXTINF belongs to the
    // entry that follows it. A '|' suffix is cut from the address, percent-decoded, and replaces a
    // directive's value. Non-string #EXTHTTP members are ignored.
    struct Case {
        const char* name;
        std::string text;
        const char* url;
        const char* headers;
    } cases[] = {
        {"none", head + inf + "http://h/live/1.ts\n", "http://h/live/1.ts", ""},
        {"directive after #EXTINF", head + inf + "#EXTVLCOPT:http-user-agent=UA/1.0 (X; Y)\nhttp://h/live/1.ts\n",
         "http://h/live/1.ts", "User-Agent=UA/1.0 (X; Y)"},
        {"directive before #EXTINF", head + "#EXTVLCOPT:http-referrer=http://r/\n" + inf + "http://h/live/1.ts\n",
         "http://h/live/1.ts", "Referer=http://r/"},
        {"both sides, several options",
         head + "#EXTVLCOPT:http-user-agent=UA\n\n" + inf +
             "#EXTVLCOPT:http-referrer=http://r/\n#EXTVLCOPT:network-caching=1000\n#EXTVLCOPT:http-origin=http://o\n"
             "#EXTGRP:News\nhttp://h/live/1.ts\n",
         "http://h/live/1.ts", "User-Agent=UA|Referer=http://r/|Origin=http://o"},
        {"CRLF",
         head + "#EXTVLCOPT:http-user-agent=UA\r\n" + "#EXTINF:-1 tvg-name=\"A\",A\r\n" +
             "#EXTVLCOPT:http-referer=http://r/\r\nhttp://h/live/1.ts\r\n",
         "http://h/live/1.ts", "User-Agent=UA|Referer=http://r/"},
        {"suffix, percent-encoded",
         head + inf + "http://h/live/1.ts|User-Agent=UA%2F2%20(Z)&Referer=http%3A%2F%2Fr%2F\n", "http://h/live/1.ts",
         "User-Agent=UA/2 (Z)|Referer=http://r/"},
        {"suffix wins over a directive", head + inf + "#EXTVLCOPT:http-user-agent=old\nhttp://h/1.ts|user-agent=new\n",
         "http://h/1.ts", "User-Agent=new"},
        {"EXTHTTP json", head + inf + "#EXTHTTP:{\"User-Agent\":\"UA\",\"Cookie\":\"k=v\",\"n\":1}\nhttp://h/1.ts\n",
         "http://h/1.ts", "User-Agent=UA|Cookie=k=v"},
        {"broken EXTHTTP adds nothing", head + inf + "#EXTHTTP:{\"User-Agent\":\nhttp://h/1.ts\n", "http://h/1.ts", ""},
        {"KODIPROP stream headers",
         head + "#KODIPROP:inputstream.adaptive.stream_headers=Referer=http%3A%2F%2Fr%2F&User-Agent=K\n" + inf +
             "#KODIPROP:inputstream.adaptive.manifest_type=hls\nhttp://h/1.m3u8\n",
         "http://h/1.m3u8", "Referer=http://r/|User-Agent=K"},
        {"movie keeps its options",
         head + "#EXTINF:-1 tvg-name=\"M\",M\n#EXTVLCOPT:http-user-agent=UA\nhttp://h/movie/1.mp4\n",
         "http://h/movie/1.mp4", "User-Agent=UA"},
        {"episode keeps its options",
         head + "#EXTINF:-1 tvg-name=\"Show S01 E01\",x\nhttp://h/series/1.mkv|Referer=http://r/\n",
         "http://h/series/1.mkv", "Referer=http://r/"},
        {"options of the previous entry stay there",
         head + inf + "#EXTVLCOPT:http-user-agent=first\nhttp://h/1.ts\n" + inf + "http://h/2.ts\n", "http://h/1.ts",
         "User-Agent=first"},
        // Kept as written: the engine refuses it when the stream opens (the entry plays without it).
        {"value with a control character",
         head + inf +
             "#EXTVLCOPT:http-user-agent=A\x01"
             "B\nhttp://h/1.ts\n",
         "http://h/1.ts",
         "User-Agent=A\x01"
         "B"},
    };
    // The case name is streamed into each failure so a broken row can be found in the table.
    for (const auto& c : cases) {
        const One one = readOne(c.text);
        EXPECT_EQ(one.url.toStdString(), c.url) << c.name;
        EXPECT_EQ(one.headers.toStdString(), c.headers) << c.name;
    }

    // The entry after a directive-before entry gets only its own options.
    const M3UPlaylist two = parseM3UText(
        std::string_view(head + inf + "http://h/1.ts\n#EXTVLCOPT:http-user-agent=second\n" + inf + "http://h/2.ts\n"));
    // Both entries must survive as channels before their extras are indexed.
    ASSERT_EQ(two.channels.size(), 2);
    // The first entry has no extras at all, not just empty ones. A directive written after an
    // entry's address goes to the next entry.
    EXPECT_EQ(two.channels[0]->m3uExtras, nullptr);
    EXPECT_EQ(headersText(two.channels[1]->m3uExtras.get()), "User-Agent=second");
}

// isSendableHeader must refuse CR, LF and DEL in a value, a space or colon in a name, and an empty
// name. A tab and an empty value are accepted.
TEST(M3UOptions, OnlyHeadersThatCannotBreakARequestAreSendable)
{
    struct Case {
        const char* name;
        const char* value;
        bool ok;
    } cases[] = {
        {"User-Agent", "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko)", true},
        {"Referer", "http://r/\tx", true},
        {"Referer", "http://r/\r\nX-Injected: 1", false},
        {"Referer", "a\nb", false},
        {"Referer", "a\x7f", false},
        {"Bad Name", "v", false},
        {"Bad:Name", "v", false},
        {"", "v", false},
        {"X-Token", "", true},
    };
    // QString::fromUtf8 is used because the long User-Agent row tests the name and value as text,
    // not bytes.
    for (const auto& c : cases)
        EXPECT_EQ(isSendableHeader(QString::fromUtf8(c.name), QString::fromUtf8(c.value)), c.ok)
            << c.name << " " << c.value;
}

// The cases fix how catchup attributes map to an archive. "fs" becomes flussonic and "XC" becomes
// xc. timeshift and tvg-rec stand in for catchup-days, and days with no scheme mean shift. Default
// with no source, or an unknown scheme, leaves no archive and drops the days. Unreadable days
// become 0 but keep the mode.
TEST(M3UCatchup, AttributesMarkAnArchiveOrLeaveNone)
{
    struct Case {
        const char* name;
        std::string header;
        std::string attributes;
        const char* mode;  // "" = no archive
        int days;
        const char* source;
    } cases[] = {
        {"none", "", "", "", 0, ""},
        {"default with source", "", "catchup=\"default\" catchup-days=\"7\" catchup-source=\"http://a/{utc}\"",
         "default", 7, "http://a/{utc}"},
        {"default without source", "", "catchup=\"default\"", "", 0, ""},
        {"append", "", "catchup=\"append\" catchup-source=\"?utc={utc}\"", "append", 0, "?utc={utc}"},
        {"shift, days from timeshift", "", "catchup=\"shift\" timeshift=\"2\"", "shift", 2, ""},
        {"flussonic spellings", "", "catchup=\"fs\"", "flussonic", 0, ""},
        {"xc", "", "catchup=\"XC\" tvg-rec=\"5\"", "xc", 5, ""},
        {"unknown scheme", "", "catchup=\"vod-magic\" catchup-days=\"3\"", "", 0, ""},
        {"days alone mean shift", "", "tvg-rec=\"3\"", "shift", 3, ""},
        {"header gives the default", " catchup=\"shift\" catchup-days=\"4\"", "", "shift", 4, ""},
        {"entry wins over header", " catchup=\"shift\" catchup-days=\"4\"", "catchup=\"xc\" catchup-days=\"1\"", "xc",
         1, ""},
        {"header days, entry scheme", " catchup-days=\"3\"", "catchup=\"append\"", "append", 3, ""},
        {"unreadable days", "", "catchup=\"shift\" catchup-days=\"many\"", "shift", 0, ""},
    };
    for (const auto& c : cases) {
        // The header text is glued straight onto #EXTM3U, which is why the header strings in the
        // table start with a space. Header attributes act as defaults that the entry overrides one
        // attribute at a time: "header days, entry scheme" combines both.
        const std::string text =
            "#EXTM3U" + c.header + "\n#EXTINF:-1 tvg-id=\"x\" " + c.attributes + ",X\nhttp://h/live/1.ts\n";
        const M3UPlaylist p = parseM3UText(std::string_view(text));
        ASSERT_EQ(p.channels.size(), 1) << c.name;
        const ChannelModel& ch = *p.channels[0];
        // A channel without extras is read as an empty M3UCatchup, so the "none" row compares
        // against empty mode, zero days and empty source.
        const M3UCatchup catchup = ch.m3uExtras ? ch.m3uExtras->catchup : M3UCatchup{};
        EXPECT_EQ(catchup.mode.toStdString(), c.mode) << c.name;
        EXPECT_EQ(catchup.days, c.days) << c.name;
        EXPECT_EQ(catchup.source.toStdString(), c.source) << c.name;
        // tvArchive must be set exactly when a mode survived, so it can never disagree with
        // catchup.mode.
        EXPECT_EQ(ch.tvArchive, std::string(c.mode) != "") << c.name;
    }
}

// Each scheme turns the live address and fixed times into an archive address. An empty expected
// string means no address can be built.
TEST(M3UCatchup, AddressFollowsEachSchemeWithAFixedClock)
{
    // 2024-03-05 21:30:00 UTC, an hour and a half long, asked for at 23:10:00.
    const CatchupTimes t{1709674200, 1709679600, 1709680200};
    // Unknown placeholders are removed while an unclosed brace stays literal. A zero or
    // non-numeric divisor drops the placeholder. A source that is not http gives no address.
    // append joins with '&' when the live address already has a query. append without a source
    // behaves like shift. flussonic inserts start-duration into index/video .m3u8 names, or uses
    // timeshift_abs-start.ts for mpegts and .ts. xc builds timeshift/user/pass/minutes/start/id
    // and adds .ts when the address has no extension.
    struct Case {
        const char* name;
        const char* mode;
        const char* source;
        const char* live;
        const char* expected;
    } cases[] = {
        {"default: seconds", "default", "http://a/ch1/{utc}-{utcend}-{duration}?n={lutc}&o={offset}", "http://h/1.ts",
         "http://a/ch1/1709674200-1709679600-5400?n=1709680200&o=6000"},
        {"default: dollar forms", "default", "http://a/${start}/${end}/${timestamp}/${duration}/${offset}",
         "http://h/1.ts", "http://a/1709674200/1709679600/1709680200/5400/6000"},
        {"default: start and end", "default", "http://a/{start}/{end}/{now}/{timestamp}", "http://h/1.ts",
         "http://a/1709674200/1709679600/1709680200/1709680200"},
        {"default: date parts (UTC)", "default", "http://a/{Y}/{m}/{d}/{H}-{M}-{S}.ts", "http://h/1.ts",
         "http://a/2024/03/05/21-30-00.ts"},
        {"default: formats and divisors", "default",
         "http://a/{utc:Y-m-d:H-M}/{utcend:YmdHMS}/{duration:60}/{offset:60}", "http://h/1.ts",
         "http://a/2024-03-05:21-30/20240305230000/90/100"},
        {"default: unknown placeholders left out", "default", "http://a/{utc}{channel}/{x:y}/${z}/x", "http://h/1.ts",
         "http://a/1709674200///x"},
        {"default: unclosed brace stays", "default", "http://a/{utc", "http://h/1.ts", "http://a/{utc"},
        {"default: bad divisor left out", "default", "http://a/{duration:0}{duration:x}", "http://h/1.ts", "http://a/"},
        {"default: not http", "default", "rtmp://a/{utc}", "http://h/1.ts", ""},
        {"append: query", "append", "?utc={utc}&lutc={lutc}", "http://h/live/1.ts",
         "http://h/live/1.ts?utc=1709674200&lutc=1709680200"},
        {"append: to a query", "append", "?utc={utc}", "http://h/live/1.ts?token=t",
         "http://h/live/1.ts?token=t&utc=1709674200"},
        {"append: path", "append", "/timeshift/{utc}.ts", "http://h/live/1", "http://h/live/1/timeshift/1709674200.ts"},
        {"append: no source", "append", "", "http://h/1.ts", "http://h/1.ts?utc=1709674200&lutc=1709680200"},
        {"shift", "shift", "", "http://h/live/1.ts", "http://h/live/1.ts?utc=1709674200&lutc=1709680200"},
        {"shift: to a query", "shift", "", "http://h/1.ts?t=1", "http://h/1.ts?t=1&utc=1709674200&lutc=1709680200"},
        {"flussonic: hls", "flussonic", "", "http://f/ch/index.m3u8?token=t",
         "http://f/ch/index-1709674200-5400.m3u8?token=t"},
        {"flussonic: video.m3u8", "flussonic", "", "http://f/ch/video.m3u8", "http://f/ch/video-1709674200-5400.m3u8"},
        {"flussonic: mpegts", "flussonic", "", "http://f/ch/mpegts", "http://f/ch/timeshift_abs-1709674200.ts"},
        {"flussonic: ts", "flussonic", "", "http://f/ch/live.ts", "http://f/ch/timeshift_abs-1709674200.ts"},
        {"flussonic: other address", "flussonic", "", "http://f/ch/stream", ""},
        {"xc: live form", "xc", "", "http://x:8080/live/u/p/12.ts",
         "http://x:8080/timeshift/u/p/90/2024-03-05:21-30/12.ts"},
        {"xc: short form", "xc", "", "http://x/u/p/12", "http://x/timeshift/u/p/90/2024-03-05:21-30/12.ts"},
        {"xc: hls", "xc", "", "http://x/live/u/p/12.m3u8", "http://x/timeshift/u/p/90/2024-03-05:21-30/12.m3u8"},
        {"xc: not an xc address", "xc", "", "http://x/channel/12.ts", ""},
        {"unknown mode", "vod-magic", "http://a/{utc}", "http://h/1.ts", ""},
        {"no mode", "", "", "http://h/1.ts", ""},
    };
    for (const auto& c : cases) {
        // Days are fixed at 3 for every row; no expected address contains them.
        const M3UCatchup catchup{QString::fromUtf8(c.mode), QString::fromUtf8(c.source), 3};
        EXPECT_EQ(catchupUrl(catchup, QString::fromUtf8(c.live), t).toStdString(), c.expected) << c.name;
    }
}

// One playlist and one guide check three things: guide addresses from the header, times written
// with zone names, and matching channels by tvg-id, tvg-name or display name.
TEST(M3UGuide, ZoneNamesShiftAndNameMatchesReachTheChannels)
{
    // Noon UTC on 2024-01-01; the guide writes times with zone names.
    constexpr qint64 noon = 1704110400;
    constexpr qint64 hour = 3600;
    // url-tvg lists addresses separated by commas with spaces, and x-tvg-url adds one more. All
    // end up in guideUrls, trimmed and in order.
    const std::string playlist =
        "#EXTM3U url-tvg=\"http://g/a.xml, http://g/b.xml.gz\" x-tvg-url=\"http://g/c.xml\"\n"
        "#EXTINF:-1 tvg-id=\"one.uk\" catchup=\"default\" catchup-days=\"1\" catchup-source=\"http://a/{utc}\",BBC "
        "One\n"
        "http://h/live/1.ts\n"
        "#EXTINF:-1 tvg-id=\"one.uk\" tvg-shift=\"-1.5\",BBC One minus 90\n"
        "http://h/live/2.ts\n"
        "#EXTINF:-1 tvg-name=\"News  channel\",Some Other Name\n"  // no tvg-id: by tvg-name
        "http://h/live/3.ts\n"
        "#EXTINF:-1 tvg-name=\"Unknown Name\",  SPORT   extra \n"  // the display name matches
        "http://h/live/4.ts\n";
    const M3UPlaylist p = parseM3UText(std::string_view(playlist));
    ASSERT_EQ(p.channels.size(), 4);
    EXPECT_EQ(p.guideUrls, (QStringList{"http://g/a.xml", "http://g/b.xml.gz", "http://g/c.xml"}));
    // tvg-shift is given in hours: -1.5 × 3600 = -5400 seconds.
    EXPECT_EQ(p.channels[1]->m3uExtras->tvgShiftSecs, -5400);
    // The display name after the comma is trimmed at both ends, but its inner run of spaces is
    // kept. Matching then has to ignore it.
    EXPECT_EQ(p.channels[3]->m3uExtras->displayName, QStringLiteral("SPORT   extra"));

    const std::string guide =
        "<tv>"
        "<channel id=\"one.uk\"><display-name>BBC One</display-name></channel>"
        "<channel id=\"n\"><display-name>news channel</display-name></channel>"
        "<channel id=\"s\"><display-name>Sport Extra</display-name></channel>"
        "<programme start=\"20240101110000 BST\" stop=\"20240101120000 BST\" "
        "channel=\"one.uk\"><title>Ten</title></programme>"
        "<programme start=\"20240101130000 CET\" stop=\"20240101140000 CET\" "
        "channel=\"one.uk\"><title>Noon</title></programme>"
        "<programme start=\"20240101160000 MSK\" stop=\"20240101170000 MSK\" "
        "channel=\"one.uk\"><title>One</title></programme>"
        "<programme start=\"20240101080000 EDT\" stop=\"20240101090000 EDT\" "
        "channel=\"n\"><title>News</title></programme>"
        "<programme start=\"20240101120000 Mars/Olympus\" stop=\"20240101130000\" channel=\"n\"><title>Bad "
        "zone</title></programme>"
        "<programme start=\"20240101040000 PST\" stop=\"20240101050000 PST\" "
        "channel=\"s\"><title>Match</title></programme>"
        "</tv>";
    // Keys come from the parsed channels, so the guide is read only for them. Programmes are kept
    // only within a day either side of noon.
    xmltv::Reader reader(xmltv::ChannelKeys::ofChannels(p.channels), {noon - 24 * hour, noon + 24 * hour});
    reader.feed(guide);
    // The guide's error text is shown if the document does not finish as complete.
    ASSERT_EQ(reader.endDocument(), xmltv::Outcome::complete) << reader.error().toStdString();
    EXPECT_EQ(reader.summary().programmesSkipped, 1);  // the unknown zone
    const xmltv::Guide g = reader.takeGuide();

    // Returns each programme's start and archive flag for one channel at a given time. A channel
    // with no programmes gives an empty list.
    auto starts = [&](int channel, qint64 now) {
        const xmltv::ChannelPrograms found = xmltv::programsOf(g, *p.channels[channel], now);
        std::vector<std::pair<qint64, bool>> out;
        for (const auto& program : found.programs.value_or(ProgramList{}))
            out.emplace_back(program->startTimestamp.toLongLong(), program->hasArchive);
        return out;
    };
    // Zone names: 11:00 BST, 13:00 CET and 16:00 MSK are 10:00, 12:00 and 13:00 UTC. At 12:30
    // the archive holds what has begun.
    using V = std::vector<std::pair<qint64, bool>>;
    // BST is applied as +1 even in January, so zone names act as fixed offsets. At the last check,
    // now is noon + 24h + 1800. One catchup day reaches back to noon + 1800, so the programmes at
    // noon - 2h and noon fall outside it. The one at noon + h has begun inside it and stays in the
    // archive.
    EXPECT_EQ(starts(0, noon + 1800), (V{{noon - 2 * hour, true}, {noon, true}, {noon + hour, false}}));
    // tvg-shift moves the same programmes 90 minutes earlier; that channel has no archive.
    EXPECT_EQ(starts(1, noon + 1800),
              (V{{noon - 2 * hour - 5400, false}, {noon - 5400, false}, {noon + hour - 5400, false}}));
    // By tvg-name across case and spaces; 08:00 EDT is 12:00 UTC.
    EXPECT_EQ(starts(2, noon), (V{{noon, false}}));
    // By the display name after the comma when the tvg-name is unknown; 04:00 PST is 12:00 UTC.
    EXPECT_EQ(starts(3, noon), (V{{noon, false}}));
    // The archive reaches back catchup-days (1) only.
    EXPECT_EQ(starts(0, noon + 24 * hour + 1800), (V{{noon - 2 * hour, false}, {noon, false}, {noon + hour, true}}));
}
