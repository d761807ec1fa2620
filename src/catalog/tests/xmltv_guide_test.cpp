/*
 * Tests the XMLTV guide reader and the Guide it builds. A Reader is made with ChannelKeys, which
 * say which channels to keep, and a Window of epoch seconds; it is fed bytes in any pieces, plain
 * or gzip, then endDocument gives an Outcome, after which error, takeGuide and summary report the
 * result, the order readWhole follows. The Guide stores programmes per channel key with shared
 * texts, answers programsOf queries like the Xtream guide, and encodes to and decodes from a saved
 * form. parseTime, liveWindow and ChannelKeys are also tested on their own.
 */
#include "catalog/xmltv_guide.h"
#include "catalog/xtream_readers.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <random>

using namespace tavlo;
using namespace tavlo::xmltv;

namespace {

constexpr qint64 kJan1 = 1704067200;  // 2024-01-01 00:00:00 UTC
constexpr qint64 kHour = 3600;
// Two days from the start of 2024-01-01 UTC; every fixture time falls inside it except the
// programme dated in December.
const Window kTwoDays{kJan1, kJan1 + 48 * kHour};

// Compresses text into one gzip member; 16 + MAX_WBITS asks zlib for a gzip header and trailer
// instead of a zlib wrapper, and two outputs joined form a two-member stream.
std::string gzip(std::string_view text)
{
    z_stream zs{};
    deflateInit2(&zs, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound plus 32 bytes leaves room for all the output, so the single Z_FINISH call ends
    // the stream and total_out is its full length.
    std::string out(deflateBound(&zs, uLong(text.size())) + 32, '\0');
    // zlib declares next_in without const; deflate only reads the input.
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    zs.avail_in = uInt(text.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    // Trims the buffer to the bytes actually written.
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// A playlist channel as keys and Guide::find see it: epgId is its tvg-id and title its name.
ChannelPtr channel(const char* epgId, const char* name)
{
    auto c = std::make_shared<ChannelModel>();
    c->epgId = QString::fromUtf8(epgId);
    c->title = QString::fromUtf8(name);
    return c;
}

// Builds one programme element; an empty stop leaves the attribute out, which the window test uses
// for programmes without a stop.
std::string programme(const char* channelId, const std::string& start, const std::string& stop,
                      const std::string& inner = "<title>T</title>")
{
    std::string s = "<programme start=\"" + start + "\"";
    if (!stop.empty()) s += " stop=\"" + stop + "\"";
    return s + " channel=\"" + channelId + "\">" + inner + "</programme>\n";
}

// A guide shaped like the real ones: declaration, doctype, channels first, then programmes
// grouped by channel, with the children readers ignore.
const std::string kGuide =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"
    "<tv generator-info-name=\"test\">\n"
    "  <channel id=\"one.uk\"><display-name lang=\"en\">BBC One</display-name><icon "
    "src=\"http://i/1.png\"/></channel>\n"
    "  <channel id=\"news.us\"><display-name>CNN "
    "International</display-name><display-name>CNN</display-name></channel>\n"
    "  <channel id=\"other\"><display-name>Other</display-name></channel>\n"
    "  <!-- a comment that mentions </programme> -->\n"
    "  <programme start=\"20240101100000 +0000\" stop=\"20240101110000 +0000\" channel=\"one.uk\">\n"
    "    <title lang=\"de\">Nachrichten</title><title>Morning &amp; News</title><title>Third</title>\n"
    "    <sub-title>ignored</sub-title>\n"
    "    <desc lang=\"en\">First &lt;desc&gt; &#233;&#x20AC;</desc><desc lang=\"fr\">Second</desc>\n"
    "    <credits><actor>Someone</actor></credits><category>News</category>\n"
    "  </programme>\n"
    "  <programme start=\"20240101110000 +0100\" stop=\"20240101120000 +0100\" channel=\"one.uk\">"
    "<title><![CDATA[Cut <raw> & kept]]></title></programme>\n"
    "  <programme start=\"20240101120000\" stop=\"20240101130000\" channel=\"one.uk\"><title>Noon</title></programme>\n"
    "  <programme start=\"20240101120000 +0000\" channel=\"other\"><title>Not wanted\n"
    "    <!-- </programme> inside a comment --></title><desc><![CDATA[</programme>]]></desc></programme>\n"
    "  <programme start=\"20240101090000 +0000\" stop=\"20240101093000 +0000\" "
    "channel=\"news.us\"><title>Headlines</title></programme>\n"
    "  <programme start=\"2024-01-01 10:00\" stop=\"20240101110000\" channel=\"news.us\"><title>Bad "
    "start</title></programme>\n"
    "  <programme start=\"20240101120000 +0000\" stop=\"20240101110000 +0000\" "
    "channel=\"news.us\"><title>Backwards</title></programme>\n"
    "  <programme start=\"20231225100000 +0000\" stop=\"20231225110000 +0000\" channel=\"news.us\"><title>Too "
    "early</title></programme>\n"
    "</tv>\n";

// Everything one read produces, gathered so tests can compare outcome, counts and guide together.
struct Read {
    Outcome outcome;
    Summary summary;
    Guide guide;
    QString error;
};

// A piece of 0 feeds all bytes in one call; any other size feeds slices of that many bytes with
// the last one shorter, so 10 bytes in pieces of 4 go as 4, 4 and 2.
Read readWhole(const std::string& bytes, ChannelKeys keys, Window window = kTwoDays, std::size_t piece = 0)
{
    Reader reader(std::move(keys), window);
    if (piece == 0) {
        reader.feed(bytes);
    } else {
        for (std::size_t at = 0; at < bytes.size(); at += piece)
            reader.feed(bytes.data() + at, std::min(piece, bytes.size() - at));
    }
    Read r;
    // The outcome is taken first, so error, guide and summary describe the ended document.
    r.outcome = reader.endDocument();
    r.error = reader.error();
    r.guide = reader.takeGuide();
    r.summary = reader.summary();
    return r;
}

ChannelKeys wanted()
{
    // BBC One by tvg-id; CNN without one, matched by its display name in another case.
    return ChannelKeys::ofChannels({channel("ONE.UK", "BBC One HD"), channel("", "cnn")});
}

// Every kept programme as one line, for comparisons.
std::string dump(const Guide& guide)
{
    std::string out;
    // Channels come out in byte order of their keys, which fixes the order of the expected strings
    // below: cnn before one.uk, and a key starting with é after undeclared.
    for (const auto& [key, ch] : guide.channels())
        for (const auto& p : ch.programmes)
            out += key + " " + std::to_string(p.start) + "-" + std::to_string(p.stop) + " [" + std::string(p.title) +
                   "] [" + std::string(p.description) + "]\n";
    return out;
}

}  // namespace

TEST(XmltvTime, ReadsZonesAndRefusesMalformedValues)
{
    const qint64 noon = kJan1 + 12 * kHour;
    // A zone ahead of UTC gives an earlier UTC time: 12:00 +0100 is 11:00 UTC, and 12:00 -0530 is
    // 17:30 UTC, noon plus 5 hours and 1800 seconds.
    struct Case {
        const char* text;
        std::optional<qint64> secs;
    } cases[] = {
        {"20240101120000 +0000", noon},
        {"20240101120000 +0100", noon - kHour},
        {"20240101120000 -0530", noon + 5 * kHour + 1800},
        {"20240101120000+0200", noon - 2 * kHour},
        {"20240101120000 +02:00", noon - 2 * kHour},
        {"20240101120000 +02", noon - 2 * kHour},
        {"20240101120000 Z", noon},
        {"20240101120000 UTC", noon},
        {"20240101120000", noon},      // no zone: UTC
        {"202401011200 +0000", noon},  // no seconds
        {"2024010112", noon},
        {"20240101", kJan1},
        {"  20240101120030 +0000  ", noon + 30},
        {"20240229000000 +0000", kJan1 + 59 * 24 * kHour},  // leap day
        {"19700101000000 +0000", 0},
        {"20240101235959 -1200", kJan1 + 24 * kHour - 1 + 12 * kHour},
        {"", std::nullopt},
        {"2024", std::nullopt},
        {"202401011", std::nullopt},             // odd number of digits
        {"20241301120000 +0000", std::nullopt},  // month 13
        {"20230229120000 +0000", std::nullopt},  // not a leap year
        {"20240100120000 +0000", std::nullopt},
        {"20240101240000 +0000", std::nullopt},
        {"20240101126000 +0000", std::nullopt},
        {"20240101120000 +2500", std::nullopt},
        {"20240101120000 +01:7", std::nullopt},
        // Zone names with a fixed offset, in any case; others are refused.
        {"20240101120000 CET", noon - kHour},
        {"202401011200 BST", noon - kHour},
        {"20240101120000 cest", noon - 2 * kHour},
        {"20240101120000 EET", noon - 2 * kHour},
        {"20240101120000 EEST", noon - 3 * kHour},
        {"20240101120000 MSK", noon - 3 * kHour},
        {"20240101120000 GMT", noon},
        {"20240101120000 EST", noon + 5 * kHour},
        {"20240101120000 EDT", noon + 4 * kHour},
        {"20240101120000 CST", noon + 6 * kHour},
        {"20240101120000 CDT", noon + 5 * kHour},
        {"20240101120000 MST", noon + 7 * kHour},
        {"20240101120000 MDT", noon + 6 * kHour},
        {"20240101120000 PST", noon + 8 * kHour},
        {"20240101120000 PDT", noon + 7 * kHour},
        {"20240101120000 IST", std::nullopt},  // India, Ireland or Israel: not guessed
        {"20240101120000 XYZ", std::nullopt},
        {"20240101120000 Europe/Berlin", std::nullopt},
        {"20240101120000 +0100 x", std::nullopt},
        {"2024-01-01 12:00:00", std::nullopt},
        {"2024010112000000000", std::nullopt},  // more digits than a time has
    };
    // parseTime returns epoch seconds, or nullopt for anything it refuses.
    for (const auto& c : cases) EXPECT_EQ(parseTime(c.text), c.secs) << c.text;
}

TEST(XmltvReader, KeepsWantedChannelsWithinTheWindow)
{
    // Of the eight programmes in kGuide three are kept, BBC One at 10:00 and 12:00 and Headlines;
    // the 11:00 +0100 one repeats 10:00 UTC, "other" is not wanted and the December one lies
    // outside the window, and none of these counts as skipped.
    const Read r = readWhole(kGuide, wanted());
    ASSERT_EQ(r.outcome, Outcome::complete) << r.error.toStdString();
    // one.uk matches through the lowercased tvg-id ONE.UK, news.us through its display name CNN
    // against the wanted name cnn.
    EXPECT_EQ(r.summary.channelsMatched, 2);
    EXPECT_EQ(r.summary.programmesKept, 3);
    EXPECT_EQ(r.summary.programmesSkipped, 2);  // the bad start and the stop before the start
    // bytesRead counts every input byte, the leading byte order mark included.
    EXPECT_EQ(r.summary.bytesRead, qint64(kGuide.size()));
    // 11:00 +0100 is 10:00 UTC, the start of the first: kept once. The title without lang
    // wins over the first; the description is the first.
    const Guide::Channel* bbc = r.guide.find("one.uk");
    ASSERT_TRUE(bbc);
    ASSERT_EQ(bbc->programmes.size(), 2u);
    EXPECT_EQ(bbc->programmes[0].start, kJan1 + 10 * kHour);
    EXPECT_EQ(bbc->programmes[0].title, "Morning & News");
    // The character references come out as UTF-8, and &lt; and &gt; as angle brackets.
    EXPECT_EQ(bbc->programmes[0].description, "First <desc> \xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(bbc->programmes[1].start, kJan1 + 12 * kHour);
    EXPECT_EQ(bbc->programmes[1].title, "Noon");
    // CNN's programmes are filed under the wanted channel's key cnn, not under the guide's id
    // news.us.
    const Guide::Channel* cnn = r.guide.find("cnn");
    ASSERT_TRUE(cnn);
    ASSERT_EQ(cnn->programmes.size(), 1u);
    EXPECT_EQ(cnn->programmes[0].title, "Headlines");
    // Not asked for, so nothing is stored under it.
    EXPECT_FALSE(r.guide.find("other"));
}

TEST(XmltvReader, MatchesByIdFirstThenByDisplayNameIgnoringCase)
{
    // Channel a is named Sport while another channel has the id sport, so a name key and an id key
    // collide.
    const std::string guide =
        "<tv>"
        "<channel id=\"a\"><display-name>Sport</display-name></channel>"
        "<channel id=\"sport\"><display-name>Sport Two</display-name></channel>"
        "<channel id=\"c\"><display-name>\xC3\x89"
        "cole TV</display-name></channel>" +
        programme("a", "20240101100000", "20240101110000", "<title>from a</title>") +
        programme("sport", "20240101100000", "20240101110000", "<title>from sport</title>") +
        programme("c", "20240101100000", "20240101110000", "<title>ecole</title>") +
        programme("undeclared", "20240101100000", "20240101110000", "<title>direct</title>") + "</tv>";
    ChannelKeys keys;
    keys.addChannel("", "SPORT");  // the id "sport" wins over the name "Sport" of "a"
    keys.addChannel("",
                    "\xC3\xA9"
                    "COLE tv");         // Unicode case folding
    keys.addChannel("Undeclared", "");  // a programme's channel never declared
    keys.addChannel("missing", "Missing");
    const Read r = readWhole(guide, keys);
    ASSERT_EQ(r.outcome, Outcome::complete);
    // Three of the four keys match: the name SPORT, the é name and the id Undeclared; missing
    // matches nothing.
    EXPECT_EQ(r.summary.channelsMatched, 3);
    EXPECT_EQ(dump(r.guide),
              "sport 1704103200-1704106800 [from sport] []\n"
              "undeclared 1704103200-1704106800 [direct] []\n"
              "\xC3\xA9"
              "coletv 1704103200-1704106800 [ecole] []\n");

    // A playlist channel looks itself up by tvg-id, then by name.
    EXPECT_TRUE(r.guide.find(*channel("UNDECLARED", "x")));
    // unknown-id is not in the guide, so the lookup falls back to the name, whose key sport holds
    // the programme.
    EXPECT_TRUE(r.guide.find(*channel("unknown-id", "Sport")));
    // No tvg-id and a name the guide lacks, so find returns nothing.
    EXPECT_FALSE(r.guide.find(*channel("", "Missing")));

    // A channel whose tvg-id the guide knows is kept under it alone, not under its name too.
    ChannelKeys both;
    // Both keys of this channel reach channel sport, by its id and by its display name Sport Two,
    // yet dump shows its programme once.
    both.addChannel("sport", "Sport Two");
    const Read once = readWhole(guide, both);
    EXPECT_EQ(dump(once.guide), "sport 1704103200-1704106800 [from sport] []\n");

    // Without a channel set every channel is kept under its own id.
    const Read all = readWhole(guide, ChannelKeys::all());
    // All four guide channels, a, sport, c and undeclared, are kept under their own ids.
    EXPECT_EQ(all.summary.channelsMatched, 4);
    EXPECT_EQ(all.guide.channels().size(), 4u);
}

TEST(XmltvReader, WindowKeepsOverlapsAndSettlesMissingStops)
{
    // at(h) gives the XMLTV time h hours from the start of 2024-01-01 UTC, so at(-1) is
    // 20231231230000 +0000.
    auto at = [](int hours) {
        const QDateTime t = QDateTime::fromSecsSinceEpoch(kJan1 + qint64(hours) * kHour, Qt::UTC);
        return t.toString(QStringLiteral("yyyyMMddHHmmss")).toStdString() + " +0000";
    };
    std::string guide = "<tv>";
    // A programme is kept when its stop is after the window's from and its start is before its to:
    // ending exactly at from or starting exactly at to drops it.
    guide += programme("x", at(-2), at(-1), "<title>ends before</title>");
    guide += programme("x", at(-1), at(0), "<title>ends at from</title>");
    guide += programme("x", at(-1), at(1), "<title>crosses from</title>");
    guide += programme("x", at(47), at(49), "<title>crosses to</title>");
    guide += programme("x", at(48), at(49), "<title>starts at to</title>");
    // This programme has no stop, so it takes the start of the next one on y, 6:00; the last one
    // on y has no next and is skipped.
    guide += programme("y", at(5), "", "<title>no stop</title>");
    guide += programme("y", at(6), at(7), "<title>next</title>");
    guide += programme("y", at(8), "", "<title>last without stop</title>");
    guide += "</tv>";
    ChannelKeys keys;
    keys.addChannel("x", "");
    keys.addChannel("y", "");
    const Read r = readWhole(guide, keys, Window{kJan1, kJan1 + 48 * kHour});
    ASSERT_EQ(r.outcome, Outcome::complete);
    std::vector<std::string> titles;
    for (const auto& [key, ch] : r.guide.channels())
        for (const auto& p : ch.programmes) titles.emplace_back(p.title);
    // x's titles come before y's because keys are in byte order, and each channel's titles are in
    // start order.
    EXPECT_EQ(titles, (std::vector<std::string>{"crosses from", "crosses to", "no stop", "next"}));
    EXPECT_EQ(r.guide.find("y")->programmes[0].stop, kJan1 + 6 * kHour);
    // Only the last programme without a stop counts as skipped; those outside the window do not.
    EXPECT_EQ(r.summary.programmesSkipped, 1);  // the last one without a stop
    EXPECT_EQ(r.summary.programmesKept, 4);
}

TEST(XmltvReader, BrokenInputGivesAClearOutcome)
{
    // Cut just before the Noon programme, so only the 10:00 programme is kept; its 11:00 +0100
    // repeat adds nothing.
    const std::string cut = kGuide.substr(0, kGuide.find("<programme start=\"20240101120000\""));
    // Cut inside the Headlines start tag, so the two BBC One programmes before it are kept.
    const std::string midTag = kGuide.substr(0, kGuide.find("channel=\"news.us\"><title>Headlines"));
    struct Case {
        const char* name;
        std::string bytes;
        Outcome outcome;
        // A value of -1 skips the count check.
        qint64 kept;
    } cases[] = {
        {"cut between programmes", cut, Outcome::incomplete, 1},
        {"cut inside a tag", midTag, Outcome::incomplete, 2},
        {"gzip cut off", gzip(kGuide).substr(0, gzip(kGuide).size() / 2), Outcome::incomplete, -1},
        {"gzip without its last bytes", gzip(kGuide).substr(0, gzip(kGuide).size() - 4), Outcome::incomplete, 3},
        {"damaged gzip", "\x1f\x8b\x08\x00garbage that is not deflate data", Outcome::failed, 0},
        {"empty", "", Outcome::failed, 0},
        {"blanks", " \r\n\t", Outcome::failed, 0},
        {"plain text", "Not Found: the guide moved", Outcome::failed, 0},
        {"JSON", "{\"error\":\"no guide\"}", Outcome::failed, 0},
        {"an HTML page", "<!DOCTYPE html><html><body>blocked</body></html>", Outcome::failed, 0},
        {"binary", std::string("\x00\x01\x02\xff<tv>", 8), Outcome::failed, 0},
        {"end tag first", "</tv>", Outcome::failed, 0},
        {"never closes a tag", "<tv><programme start=\"2024", Outcome::incomplete, 0},
    };
    // The last four bytes of a gzip member hold the input length, so without them all the text
    // still decodes and three programmes are kept while the outcome stays incomplete; empty or
    // non-XML inputs fail with nothing kept.
    for (const auto& c : cases) {
        const Read r = readWhole(c.bytes, wanted());
        EXPECT_EQ(r.outcome, c.outcome) << c.name;
        // Every outcome other than complete carries an error message.
        EXPECT_FALSE(r.error.isEmpty()) << c.name;
        if (c.kept >= 0) {
            EXPECT_EQ(r.summary.programmesKept, c.kept) << c.name;
        }
    }
    // A tag that does not end within the limit fails instead of growing without bound.
    Reader reader(wanted(), kTwoDays, Reader::Limits{1024, 64});
    EXPECT_TRUE(reader.feed("<tv><channel id=\""));
    // feed returns false once the reader has failed, which ends the loop early.
    for (int i = 0; i < 4 && reader.feed(std::string(512, 'x')); ++i) {
    }
    EXPECT_EQ(reader.endDocument(), Outcome::failed);
    EXPECT_TRUE(reader.error().contains(QLatin1String("longer than")));
}

TEST(XmltvReader, StrayOrNestedTagsDoNotEndTheGuideEarly)
{
    // The one wanted programme that every case must still yield after what comes before it.
    const std::string wantedOne = programme("one.uk", "20240101100000", "20240101110000", "<title>kept</title>");
    // Each case puts a stray end tag, a nested programme with unreadable times or an unknown
    // element before the wanted programme, and the document must still end complete.
    const std::string cases[] = {
        "<tv></stray>" + wantedOne + "</tv>",
        // A programme inside an unwanted programme: the outer one's end is a stray tag.
        "<tv>" + programme("other", "20240101100000", "20240101110000", programme("x", "1", "2")) + wantedOne + "</tv>",
        "<tv><unknown a=\"1\"><deep>text</deep></unknown>" + wantedOne + "</tv>",
    };
    for (const auto& text : cases) {
        const Read r = readWhole(text, wanted());
        EXPECT_EQ(r.outcome, Outcome::complete) << text;
        EXPECT_EQ(dump(r.guide), "one.uk 1704103200-1704106800 [kept] []\n") << text;
    }
}

TEST(XmltvReader, GzipAndAnyPiecesGiveTheSameGuide)
{
    // The plain read in one piece gives the reference that every other way of feeding must
    // reproduce.
    const Read whole = readWhole(kGuide, wanted());
    const std::string expected = dump(whole.guide);
    ASSERT_FALSE(expected.empty());
    const std::string compressed = gzip(kGuide);
    // Two gzip members one after the other read as one document.
    const std::string half = kGuide.substr(0, kGuide.size() / 2);
    // Splitting the text at its middle makes the second member start mid-element.
    const std::string members = gzip(half) + gzip(kGuide.substr(half.size()));
    struct Case {
        const char* name;
        const std::string* bytes;
        std::size_t piece;
    } cases[] = {
        {"plain, byte by byte", &kGuide, 1},    {"plain, 7 bytes", &kGuide, 7},
        {"plain, 64 bytes", &kGuide, 64},       {"gzip whole", &compressed, 0},
        {"gzip, byte by byte", &compressed, 1}, {"gzip, 13 bytes", &compressed, 13},
        {"two gzip members", &members, 5},
    };
    for (const auto& c : cases) {
        const Read r = readWhole(*c.bytes, wanted(), kTwoDays, c.piece);
        EXPECT_EQ(r.outcome, Outcome::complete) << c.name << ": " << r.error.toStdString();
        EXPECT_EQ(dump(r.guide), expected) << c.name;
        // bytesRead counts the bytes fed, the compressed ones for gzip, not the decoded text.
        EXPECT_EQ(r.summary.bytesRead, qint64(c.bytes->size())) << c.name;
        EXPECT_EQ(r.summary.programmesSkipped, whole.summary.programmesSkipped) << c.name;
    }
    // Random cuts, with long texts and references across them.
    std::string longGuide = "<tv>";
    // 200 programmes with entity and character references and comments of growing length, so
    // random cuts land inside references, texts and comments.
    for (int i = 0; i < 200; ++i)
        longGuide += programme("one.uk", "2024010100" + std::to_string(1000 + i).substr(2) + "00",
                               "2024010100" + std::to_string(1001 + i).substr(2) + "00",
                               "<title>T&amp;" + std::to_string(i) + "</title><desc>" + std::string(300, 'd') +
                                   "&#x41;&lt;</desc><!-- " + std::string(i, '-') + " x -->");
    longGuide += "</tv>";
    const std::string reference = dump(readWhole(longGuide, wanted()).guide);
    std::mt19937 rng(5);
    for (int round = 0; round < 20; ++round) {
        Reader reader(wanted(), kTwoDays);
        for (std::size_t at = 0; at < longGuide.size();) {
            // Pieces of 1 to 97 bytes, the last one clipped to what is left.
            const std::size_t n = std::min<std::size_t>(1 + rng() % 97, longGuide.size() - at);
            reader.feed(longGuide.data() + at, n);
            at += n;
        }
        ASSERT_EQ(reader.endDocument(), Outcome::complete);
        EXPECT_EQ(dump(reader.takeGuide()), reference) << round;
    }
}

TEST(XmltvReader, TextsAreDecodedTrimmedAndBounded)
{
    // The declaration says ISO-8859-1, so the single byte E9 is read as é and stored as UTF-8.
    const std::string guide = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<tv>" +
                              programme("one.uk", "20240101100000", "20240101110000",
                                        "<title>\n  Caf\xE9 &#38; &unknown; &#xD800; &#0; &amp\n</title><desc>" +
                                            std::string(100, 'x') + "</desc>") +
                              "</tv>";
    // The second limit caps each text at 40 bytes, so the 100-byte description keeps 40.
    Reader reader(wanted(), kTwoDays, Reader::Limits{1 << 20, 40});
    reader.feed(guide);
    ASSERT_EQ(reader.endDocument(), Outcome::complete);
    const Guide g = reader.takeGuide();
    ASSERT_TRUE(g.find("one.uk"));
    const auto& p = g.find("one.uk")->programmes.at(0);
    // Surrounding whitespace is trimmed, &#38; becomes &, an unknown entity and &amp without its
    // semicolon stay as written, and both &#xD800; and &#0; become the replacement character.
    EXPECT_EQ(p.title, "Caf\xC3\xA9 & &unknown; \xEF\xBF\xBD \xEF\xBF\xBD &amp");
    EXPECT_EQ(p.description, std::string(40, 'x'));
}

TEST(XmltvReader, SeveralDocumentsMakeOneGuide)
{
    Reader reader(wanted(), kTwoDays);
    reader.feed("<tv>" + programme("one.uk", "20240101100000", "20240101110000", "<title>first</title>") + "</tv>");
    EXPECT_EQ(reader.endDocument(), Outcome::complete);
    // beginDocument starts a second document on the same reader; its programmes join the same
    // guide.
    reader.beginDocument();
    // The second document is gzip while the first was plain; the reader takes either one per
    // document.
    reader.feed(gzip("<tv><channel id=\"z\"><display-name>CNN</display-name></channel>" +
                     programme("z", "20240101100000", "20240101110000", "<title>second</title>") +
                     programme("one.uk", "20240101100000", "20240101110000", "<title>repeated</title>") + "</tv>"));
    EXPECT_EQ(reader.endDocument(), Outcome::complete);
    const Guide g = reader.takeGuide();
    EXPECT_EQ(reader.summary().channelsMatched, 2);
    // Channel z is kept under cnn through its display name, the repeated one.uk programme at 10:00
    // loses to the first one, and one.uk is counted once across both documents, giving 2.
    EXPECT_EQ(dump(g), "cnn 1704103200-1704106800 [second] []\none.uk 1704103200-1704106800 [first] []\n");
}

TEST(XmltvGuide, AnswersLikeTheXtreamGuideAndSavesCompactly)
{
    const Read r = readWhole(kGuide, wanted());
    // r is const, so the cast lets the guide be moved out instead of copied.
    Guide guide = std::move(const_cast<Read&>(r).guide);
    guide.savedAt = QStringLiteral("2024-01-01 09");

    const auto bbc = channel("one.uk", "BBC One HD");
    // At 10:30 BBC One's list holds its two programmes, and the one from 10:00 to 11:00 is
    // current.
    const ChannelPrograms at1030 = programsOf(guide, *bbc, kJan1 + 10 * kHour + 1800);
    ASSERT_TRUE(at1030.programs);
    ASSERT_EQ(at1030.programs->size(), 2);
    const ProgramPtr& first = at1030.programs->at(0);
    EXPECT_EQ(at1030.currentProgram, first);
    // Titles and descriptions come out encoded as the Xtream guide gives them, base64 as the Noon
    // check below shows; decodeProgramText turns them back into text.
    EXPECT_EQ(xtream::decodeProgramText(first->title), QStringLiteral("Morning & News"));
    EXPECT_EQ(xtream::decodeProgramText(first->description), QString::fromUtf8("First <desc> \xC3\xA9\xE2\x82\xAC"));
    // Times are decimal strings of epoch seconds.
    EXPECT_EQ(first->startTimestamp, QString::number(kJan1 + 10 * kHour));
    EXPECT_EQ(first->stopTimestamp, QString::number(kJan1 + 11 * kHour));
    EXPECT_FALSE(first->hasArchive);
    EXPECT_NE(first->id, at1030.programs->at(1)->id);
    const auto cnnList = programsOf(guide, *channel("", "CNN"), 0);
    ASSERT_TRUE(cnnList.programs);
    EXPECT_NE(cnnList.programs->at(0)->id, first->id);  // ids are unique across channels
    // The current programme: start <= now < stop.
    const ChannelPrograms at10 = programsOf(guide, *bbc, kJan1 + 10 * kHour);
    EXPECT_EQ(at10.currentProgram, at10.programs->at(0));
    // At 11:00 the first programme has ended, its stop being exclusive, and Noon has not begun, so
    // none is current.
    EXPECT_EQ(programsOf(guide, *bbc, kJan1 + 11 * kHour).currentProgram, nullptr);
    EXPECT_EQ(programsOf(guide, *bbc, kJan1 + 12 * kHour).currentProgram->title,
              QString::fromLatin1(QByteArray("Noon").toBase64()));
    const ChannelPrograms unknown = programsOf(guide, *channel("nope", "Nope"), kJan1);
    // A channel the guide does not hold gets no list and no current programme.
    EXPECT_FALSE(unknown.programs);
    EXPECT_FALSE(unknown.currentProgram);

    // The saved form reads back to the same guide.
    const std::string saved = guide.encode();
    auto back = Guide::decode(saved);
    ASSERT_TRUE(back.ok()) << back.error().message.toStdString();
    EXPECT_EQ(dump(*back), dump(guide));
    EXPECT_EQ(back->savedAt, guide.savedAt);
    EXPECT_EQ(back->keysFingerprint, guide.keysFingerprint);
    EXPECT_EQ(back->window.from, guide.window.from);
    // Programme ids survive the round trip through the saved form.
    EXPECT_EQ(programsOf(*back, *bbc, 0).programs->at(1)->id, at1030.programs->at(1)->id);

    // Anything else is refused with an error, never a crash.
    const std::string& good = saved;
    // Every seventh prefix of the saved form, starting with the empty one, must be refused.
    for (std::size_t n = 0; n < good.size(); n += 7)
        EXPECT_FALSE(Guide::decode(std::string_view(good.data(), n)).ok()) << n;
    // Besides empty and wrongly shaped JSON, an unknown version, a programme row whose stop
    // precedes its start, a row of three fields and a channel given as an object rather than a
    // list of rows are each refused.
    for (
        const char* bad :
        {"", "[]", "{}", "null", R"({"format":"tavlo-xmltv","version":2})",
         R"({"format":"tavlo-xmltv","version":1,"savedAt":"","from":0,"to":1,"keys":"zz","channels":{}})",
         R"({"format":"tavlo-xmltv","version":1,"savedAt":"","from":0,"to":1,"keys":"0000000000000000","channels":{"a":[[1,0,"t","d"]]}})",
         R"({"format":"tavlo-xmltv","version":1,"savedAt":"","from":0,"to":1,"keys":"0000000000000000","channels":{"a":[[0,1,"t"]]}})",
         R"({"format":"tavlo-xmltv","version":1,"savedAt":"","from":0,"to":1,"keys":"0000000000000000","channels":{"a":{}}})"})
        EXPECT_FALSE(Guide::decode(bad).ok()) << bad;
}

TEST(XmltvGuide, ChannelKeysComeFromTvgIdsAndNames)
{
    const ChannelKeys keys =
        ChannelKeys::ofChannels({channel("One.UK", "BBC One"), channel("", " CNN "), channel("", "")});
    EXPECT_EQ(keys.keys(), (std::vector<std::string>{"one.uk", "bbcone", "cnn"}));
    EXPECT_EQ(keys.channels().size(), 2u);
    const ChannelKeys reordered = ChannelKeys::ofChannels({channel("", "cnn"), channel("one.uk", "bbc one")});
    // The fingerprint depends on the set of keys, not on the order of the channels, and it changes
    // when a channel is left out.
    EXPECT_EQ(keys.fingerprint(), reordered.fingerprint());
    EXPECT_NE(keys.fingerprint(), ChannelKeys::ofChannels({channel("", "cnn")}).fingerprint());

    // The live window: the start of yesterday to the end of the day after tomorrow, local.
    const QDateTime now(QDate(2024, 3, 10), QTime(15, 30));
    // From 15:30 on 10 March the window runs from 00:00 on 9 March to 00:00 on 13 March, local
    // time, which is the end of 12 March.
    const Window w = liveWindow(now);
    EXPECT_EQ(QDateTime::fromSecsSinceEpoch(w.from), QDateTime(QDate(2024, 3, 9), QTime(0, 0)));
    EXPECT_EQ(QDateTime::fromSecsSinceEpoch(w.to), QDateTime(QDate(2024, 3, 13), QTime(0, 0)));
}

// A title or description that repeats is kept once; every text reads back as it was given,
// through the table's growth, and long ones (past 64 KiB, and past the 128 KiB that go to a
// block of their own) as well.
TEST(XmltvGuide, RepeatedTextsAreKeptOnce)
{
    Guide guide;
    // keepText returns a view into the guide's own storage, so equal texts share one address.
    const std::string_view news = guide.keepText("News");
    EXPECT_EQ(guide.keepText(std::string("News")).data(), news.data());
    EXPECT_NE(guide.keepText("News at Ten").data(), news.data());
    // The empty text gives an empty view.
    EXPECT_TRUE(guide.keepText("").empty());

    std::vector<std::pair<std::string, std::string_view>> kept;
    // 50,000 distinct texts of up to about 315 bytes make the table grow many times; views taken
    // earlier must still read correctly afterwards.
    for (int i = 0; i < 50000; ++i) {
        std::string text = "Programme " + std::to_string(i) + std::string(std::size_t(i % 300), 'x');
        const std::string_view view = guide.keepText(text);
        kept.emplace_back(std::move(text), view);
    }
    // Sizes just below 64 KiB, at 64 KiB and well past 128 KiB exercise the block boundaries named
    // above.
    for (const std::size_t size : {std::size_t(0xFFFF), std::size_t(0x10000), std::size_t(300000)}) {
        std::string text(size, 'd');
        text.front() = 'A';
        const std::string_view view = guide.keepText(text);
        kept.emplace_back(std::move(text), view);
    }
    for (const auto& [text, view] : kept) {
        ASSERT_EQ(view, text);
        EXPECT_EQ(guide.keepText(text), text);
    }
    // Text 123 carries 123 x's, since 123 % 300 is 123, so this lookup must return the very
    // address stored in kept[123].
    EXPECT_EQ(guide.keepText("Programme 123" + std::string(123, 'x')).data(), kept[123].second.data());
    EXPECT_EQ(guide.keepText("News").data(), news.data());
}

// A guide of long descriptions that never repeat stops keeping new ones once its texts
// reach the budget; every programme stays with its times and title, a description the guide
// already holds is still given, and a saved guide read back keeps to the same budget.
TEST(XmltvReader, DescriptionsStopAtTheBudgetAndProgrammesStay)
{
    // 6000 programmes 20 seconds apart span 120,000 seconds, about 33 hours, all inside the
    // two-day window.
    const int count = 6000;
    std::string xml = "<tv>\n";
    for (int i = 0; i < count; ++i) {
        const qint64 start = kJan1 + qint64(i) * 20;
        char at[32], end[32];
        const QDateTime s = QDateTime::fromSecsSinceEpoch(start, Qt::UTC);
        std::snprintf(at, sizeof at, "%s +0000", s.toString("yyyyMMddHHmmss").toLatin1().constData());
        std::snprintf(end, sizeof end, "%s +0000", s.addSecs(20).toString("yyyyMMddHHmmss").toLatin1().constData());
        // Every tenth has the one description that repeats; the others one of their own.
        const std::string desc =
            i % 10 == 0 ? "The same old story" : "Episode " + std::to_string(i) + " " + std::string(600, 'z');
        xml +=
            programme("one.uk", at, end, "<title>Show " + std::to_string(i % 7) + "</title><desc>" + desc + "</desc>");
    }
    xml += "</tv>\n";

    struct Case {
        const char* name;
        std::size_t budget;
        bool allKept;
    } cases[] = {
        {"within the default budget", Guide::kDescriptionBudget, true},
        {"a small budget", std::size_t(2) << 20, false},
    };
    for (const auto& c : cases) {
        // Default limits, with only the description budget changed.
        Reader::Limits limits;
        limits.descriptionBudget = c.budget;
        Reader reader(wanted(), kTwoDays, limits);
        reader.feed(xml);
        ASSERT_EQ(reader.endDocument(), Outcome::complete) << c.name;
        Guide guide = reader.takeGuide();
        const Summary summary = reader.summary();
        // Every programme is kept whatever the budget; only descriptions are dropped.
        EXPECT_EQ(summary.programmesKept, count) << c.name;
        const Guide::Channel* bbc = guide.find("one.uk");
        ASSERT_TRUE(bbc) << c.name;
        ASSERT_EQ(bbc->programmes.size(), std::size_t(count)) << c.name;
        int withDescription = 0;
        for (int i = 0; i < count; ++i) {
            const auto& p = bbc->programmes[std::size_t(i)];
            ASSERT_EQ(p.title.view(), "Show " + std::to_string(i % 7)) << c.name;
            // The repeated description is already held when the budget runs out, so every tenth
            // programme keeps it.
            if (i % 10 == 0) {
                ASSERT_EQ(p.description.view(), "The same old story") << c.name << " " << i;
            }
            if (!p.description.empty()) ++withDescription;
        }
        // descriptionsDropped counts exactly the programmes left without a description.
        EXPECT_EQ(summary.descriptionsDropped, count - withDescription) << c.name;
        if (c.allKept) {
            EXPECT_EQ(withDescription, count) << c.name;
            auto same = Guide::decode(guide.encode());
            ASSERT_TRUE(same) << c.name;
            EXPECT_EQ(dump(*same), dump(guide)) << c.name;
            // A saved guide kept before its descriptions had a budget is read back within it.
            auto smaller = Guide::decode(guide.encode(), std::size_t(2) << 20);
            ASSERT_TRUE(smaller) << c.name;
            ASSERT_TRUE(smaller->find("one.uk")) << c.name;
            EXPECT_EQ(smaller->find("one.uk")->programmes.size(), std::size_t(count)) << c.name;
            EXPECT_GT(smaller->descriptionsDropped(), std::size_t(count / 4)) << c.name;
        } else {
            // At about 613 bytes each, 2 MiB holds roughly 3,400 unique descriptions, plus the 600
            // repeats, between the 1500 and 4500 checked here.
            EXPECT_LT(withDescription, count * 3 / 4) << c.name;
            EXPECT_GT(withDescription, count / 4) << c.name;
            // The budget bounds the texts within the one block a last text may open.
            EXPECT_LE(guide.textBytes(), c.budget + (std::size_t(1) << 20)) << c.name;
        }
    }
}
