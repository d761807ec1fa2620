// The XMLTV guide against the player API's guide, its two addresses, and the
// M3U exports that point at it.
#include <gtest/gtest.h>
#include <httplib.h>
#include <zlib.h>

#include <map>
#include <set>
#include <sstream>

#include "catalog.h"
#include "envelope.h"
#include "json.h"
#include "replies.h"
#include "server.h"
#include "xmltv.h"

#ifdef PROVSIM_TESTS_WITH_QT
#include <QString>
#include <QXmlStreamReader>
#endif

namespace provsim {
namespace {

// Base address and the two credentials that the guide and M3U builders put into their links. The
// paths below expect them as /demo/demo/.
const Links kLinks{"http://127.0.0.1:4000", "demo", "demo"};

struct GuideChannel {
    std::string id, name, icon;
};

struct GuideProgramme {
    std::string channel, start, stop, title, desc;
};

// Collects the channels and programmes in document order, so tests can compare them position by
// position.
struct Guide {
    std::vector<GuideChannel> channels;
    std::vector<GuideProgramme> programmes;
};

// Reads an XMLTV document with a real XML parser; the error text on failure.
std::string parseGuide(const std::string& xml, Guide& out)
{
#ifdef PROVSIM_TESTS_WITH_QT
    // fromRawData does not copy, so `xml` must outlive the reader, and it does because the reader
    // is local to this function.
    QXmlStreamReader r(QByteArray::fromRawData(xml.data(), static_cast<qsizetype>(xml.size())));
    auto attr = [&](const char* name) { return r.attributes().value(QLatin1String(name)).toString().toStdString(); };
    auto text = [&] { return r.readElementText().toStdString(); };
    // The root must be <tv>. Its children may only be <channel> and <programme>; anything else
    // ends the parse with a message.
    if (!r.readNextStartElement() || r.name() != QLatin1String("tv")) return "the root is not <tv>";
    while (r.readNextStartElement()) {
        if (r.name() == QLatin1String("channel")) {
            GuideChannel c{attr("id"), "", ""};
            while (r.readNextStartElement()) {
                if (r.name() == QLatin1String("display-name")) {
                    c.name = text();
                } else {
                    // Only the icon's src attribute is kept. Other children of <channel> are
                    // skipped whole, so their own children cannot be mistaken for siblings.
                    if (r.name() == QLatin1String("icon")) c.icon = attr("src");
                    r.skipCurrentElement();
                }
            }
            out.channels.push_back(c);
        } else if (r.name() == QLatin1String("programme")) {
            GuideProgramme p{attr("channel"), attr("start"), attr("stop"), "", ""};
            while (r.readNextStartElement()) {
                if (r.name() == QLatin1String("title"))
                    p.title = text();
                else if (r.name() == QLatin1String("desc"))
                    p.desc = text();
                else
                    r.skipCurrentElement();
            }
            out.programmes.push_back(p);
        } else {
            return "unexpected element " + r.name().toString().toStdString();
        }
    }
    // readNextStartElement also returns false on malformed XML, so errors are checked only once
    // the loop has stopped.
    if (r.hasError()) return r.errorString().toStdString() + " at line " + std::to_string(r.lineNumber());
    return {};
#else
    (void)xml;
    (void)out;
    // Without Qt the returned error is non-empty. Tests that need the parser therefore skip
    // through NEEDS_XML_PARSER instead of failing.
    return "no XML parser in this build";
#endif
}

#ifdef PROVSIM_TESTS_WITH_QT
#define NEEDS_XML_PARSER()
#else
#define NEEDS_XML_PARSER() GTEST_SKIP() << "built without Qt: no XML parser"
#endif

// Answers every pause request at once with true, so collect drains a paced body source without
// real-time waits.
class NoWait : public StreamControl {
public:
    bool pause(int) override { return true; }
};

// Pulls chunks until next reports the end. The source is consumed, so each call needs a freshly
// built source.
std::string collect(std::unique_ptr<BodySource> source)
{
    std::string out;
    NoWait control;
    while (source->next(out, control)) {
    }
    return out;
}

std::string gunzip(const std::string& gz)
{
    z_stream z{};
    // Window bits 15 + 16 tell zlib to expect a gzip wrapper rather than a raw zlib stream.
    EXPECT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
    z.avail_in = static_cast<uInt>(gz.size());
    std::string out;
    int rc = Z_OK;
    // inflate returns Z_OK while output is still coming. A stream that stops early ends with
    // Z_BUF_ERROR instead of Z_STREAM_END, and the check below reports that.
    while (rc == Z_OK) {
        char buf[65536];
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buf, sizeof buf - z.avail_out);
    }
    EXPECT_EQ(rc, Z_STREAM_END) << "gzip data incomplete or broken";
    inflateEnd(&z);
    return out;
}

TEST(Xmltv, TimesAreThePanelsLocalTimeWithItsOffset)
{
    // xmltvTime shifts UTC by tz minutes and writes YYYYMMDDhhmmss ±hhmm. For example, 1718000000
    // is 06:13:20 UTC, so 330 minutes gives 11:43:20 +0530.
    struct Case {
        int64_t t;
        int tz;
        const char* expected;
    } cases[] = {
        {1718000000, 120, "20240610081320 +0200"},  {1718000000, 0, "20240610061320 +0000"},
        {1718000000, -300, "20240610011320 -0500"}, {1718000000, 330, "20240610114320 +0530"},
        {1709683200, -60, "20240305230000 -0100"},  // back over midnight into the day before
        {1709164800, 0, "20240229000000 +0000"},    // leap day
        {1735689599, 840, "20250101135959 +1400"},  // forward over the new year
        {951782400, -720, "20000228120000 -1200"},
    };
    for (const auto& c : cases) EXPECT_EQ(xmltvTime(c.t, c.tz), c.expected) << c.t << " " << c.tz;
}

TEST(Xmltv, GuideCarriesThePlayerApiGuideAsPlainText)
{
    NEEDS_XML_PARSER();
    const int64_t now = 1718000000;
    // Three offsets, one whole-hour ahead, one behind and one a half-hour, checked against the
    // same moment.
    for (int tz : {120, -300, 330}) {
        CatalogConfig cfg;
        cfg.tzOffsetMinutes = tz;
        Catalog c(cfg);
        const std::string xml = collect(xmltvGuide(c, kLinks, GuideShape{c.channelCount(), cfg.epgDays, now}));
        Guide guide;
        ASSERT_EQ(parseGuide(xml, guide), "") << "tz " << tz;

        // One <channel> per catalogue channel with a guide, named by its guide id.
        std::vector<std::string> expectedIds;
        // Channels without a guide id get no <channel> element, so the expected ids keep catalogue
        // order but skip those.
        for (int i = 0; i < c.channelCount(); ++i) {
            if (!c.channel(i).epgId.empty()) expectedIds.push_back(c.channel(i).epgId);
        }
        ASSERT_EQ(guide.channels.size(), expectedIds.size());
        for (size_t i = 0; i < expectedIds.size(); ++i) EXPECT_EQ(guide.channels[i].id, expectedIds[i]);
        // rfind(prefix, 0) == 0 is a starts-with test.
        EXPECT_EQ(guide.channels[0].icon.rfind("http://127.0.0.1:4000/img/logo/", 0), 0u);

        std::map<std::string, std::vector<GuideProgramme>> byChannel;
        for (const auto& p : guide.programmes) byChannel[p.channel].push_back(p);
        EXPECT_EQ(byChannel.size(), expectedIds.size());
        // After the fourteen date-time digits each start time carries the offset, with a leading
        // space.
        const std::string suffix = tz == 120 ? " +0200" : tz == -300 ? " -0500" : " +0530";
        for (int i = 0; i < c.channelCount(); ++i) {
            const Channel ch = c.channel(i);
            if (ch.epgId.empty()) continue;
            // The player API's table for the same channel and clock is the reference: programmes
            // must pair up one-to-one with its listings.
            auto table = parseJson(simpleDataTableReply(c, i, now));
            const auto& listings = table.value->find("epg_listings")->items();
            const auto& programmes = byChannel[ch.epgId];
            ASSERT_EQ(programmes.size(), listings.size()) << ch.epgId;
            for (size_t k = 0; k < listings.size(); ++k) {
                const auto& l = listings[k];
                const auto& p = programmes[k];
                EXPECT_EQ(p.start, xmltvTime(std::stoll(l.find("start_timestamp")->asString()), tz));
                EXPECT_EQ(p.stop, xmltvTime(std::stoll(l.find("stop_timestamp")->asString()), tz));
                EXPECT_EQ(p.start.substr(14), suffix);
                // The table holds Base64 titles and descriptions, while the XMLTV guide holds the
                // decoded text. value_or("?") makes a decode failure show as a mismatch.
                EXPECT_EQ(p.title, base64Decode(l.find("title")->asString()).value_or("?"));
                EXPECT_EQ(p.desc, base64Decode(l.find("description")->asString()).value_or("?"));
            }
        }
    }
}

TEST(Xmltv, GzipIsTheSameDocumentAndBigGuidesReachPastTheCatalogue)
{
    Catalog c{CatalogConfig{}};
    // The shape asks for more channels than the catalogue has, so the guide continues past the
    // catalogue's own channels.
    const GuideShape shape{300, 1, 1718000000};  // 300 channels of a 40-channel catalogue
    const std::string xml = collect(xmltvGuide(c, kLinks, shape));
    // Two separate sources are built because collect consumes the one it is given.
    EXPECT_EQ(gunzip(collect(gzipped(xmltvGuide(c, kLinks, shape)))), xml);
    // Guide ids run from ch1.sim, so 300 channels end at ch300.sim.
    EXPECT_NE(xml.find("<channel id=\"ch300.sim\">"), std::string::npos);
    EXPECT_EQ(xml.find("<channel id=\"ch301.sim\">"), std::string::npos);
    EXPECT_EQ(xml.substr(xml.size() - 6), "</tv>\n");
}

// The plain export starts with an x-tvg-url header pointing at the gzip guide, uses CRLF line ends
// and carries no tvg-name or group-title attributes.
TEST(M3uExport, PlainListIsShapedLikeListsFoundInTheWild)
{
    Catalog c{CatalogConfig{}};
    const std::string text = m3uPlainExport(c, kLinks);
    EXPECT_EQ(text.rfind("#EXTM3U x-tvg-url=\"http://127.0.0.1:4000/epg/demo/demo/guide.xml.gz\"\r\n", 0), 0u);
    EXPECT_EQ(text.find("tvg-name"), std::string::npos);
    EXPECT_EQ(text.find("group-title"), std::string::npos);
    std::vector<std::string> lines;
    // Splits the text into lines. Every line must end in CRLF and none may be empty, including the
    // last.
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        ASSERT_NE(end, std::string::npos) << "the last line has no end";
        ASSERT_GT(end, at);
        ASSERT_EQ(text[end - 1], '\r') << "line " << lines.size();
        lines.push_back(text.substr(at, end - 1 - at));
        at = end + 1;
    }
    int entries = 0, options = 0;
    std::string info;
    // Entries are an #EXTINF line, optional #EXTVLCOPT lines, then the stream address. The nth
    // address belongs to the nth catalogue channel.
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.rfind("#EXTINF:-1", 0) == 0) {
            info = line;
        } else if (line.rfind("#EXTVLCOPT:", 0) == 0) {
            ASSERT_FALSE(info.empty()) << "an option before its entry";
            ++options;
        } else {
            // The address of the entry before; its guide id and name match the channel.
            const Channel ch = c.channel(entries);
            EXPECT_EQ(line, "http://127.0.0.1:4000/live/demo/demo/" + std::to_string(ch.streamId) + ".ts");
            // A tvg-id attribute appears exactly when the channel has a guide id, and the display
            // name follows the last comma.
            EXPECT_EQ(info.find("tvg-id=\"") != std::string::npos, !ch.epgId.empty()) << info;
            if (!ch.epgId.empty()) {
                EXPECT_NE(info.find("tvg-id=\"" + ch.epgId + "\""), std::string::npos);
            }
            EXPECT_EQ(info.substr(info.rfind(',') + 1), ch.name);
            info.clear();
            ++entries;
        }
    }
    EXPECT_EQ(entries, c.channelCount());
    // At least a quarter of the channels carry a player option line.
    EXPECT_GE(options, c.channelCount() / 4);
}

// One server serves the whole suite. Its guide covers 120 channels, three times the catalogue, so
// the guide endpoints exercise the channels beyond it.
class GuideServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ServerOptions opt;
        opt.threads = 8;
        opt.guideChannels = 120;  // more than the 40 channels of the catalogue
        opt.guideDays = 1;
        server_ = new SimServer(opt);
        ASSERT_EQ(server_->start(), "");
    }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }
    // Every test starts after a reset. FaultsApplyToTheGuide leaves its faults registered, so the
    // other tests depend on this.
    void SetUp() override { client().Post("/_sim/reset", "", "application/json"); }

    // Each call makes a new client. Decompression is off so the gzip guide arrives as raw gzip
    // bytes for gunzip.
    static httplib::Client client()
    {
        httplib::Client c("127.0.0.1", server_->port());
        c.set_read_timeout(20, 0);
        c.set_decompress(false);  // the .gz file must arrive as sent
        return c;
    }

    static SimServer* server_;
};

SimServer* GuideServerTest::server_ = nullptr;

TEST_F(GuideServerTest, BothAddressesServeTheGuideChunked)
{
    auto plain = client().Get("/xmltv.php?username=demo&password=demo");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->status, 200);
    EXPECT_EQ(plain->get_header_value("Content-Type"), "application/xml; charset=utf-8");
    EXPECT_EQ(plain->get_header_value("Transfer-Encoding"), "chunked");
    // ch120.sim is present because guideChannels is 120.
    EXPECT_NE(plain->body.find("<channel id=\"ch120.sim\">"), std::string::npos);

    auto gz = client().Get("/epg/demo/demo/guide.xml.gz");
    ASSERT_TRUE(gz);
    EXPECT_EQ(gz->status, 200);
    EXPECT_EQ(gz->get_header_value("Content-Type"), "application/gzip");
    const std::string unpacked = gunzip(gz->body);
    // Both made from the clock of their request: the channel part is the same.
    const size_t channelsEnd = plain->body.find("<programme");
    ASSERT_NE(channelsEnd, std::string::npos);
    // Only the part before the first <programme> is compared, because the two requests can see
    // different clocks.
    EXPECT_EQ(unpacked.substr(0, channelsEnd), plain->body.substr(0, channelsEnd));
#ifdef PROVSIM_TESTS_WITH_QT
    Guide guide;
    EXPECT_EQ(parseGuide(unpacked, guide), "");
    EXPECT_GT(guide.channels.size(), 100u);
#endif

    // A wrong password gets 401 on both guide addresses.
    for (const char* path : {"/xmltv.php?username=demo&password=nope", "/epg/demo/nope/guide.xml.gz"}) {
        auto refused = client().Get(path);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 401) << path;
    }
}

TEST_F(GuideServerTest, FaultsApplyToTheGuide)
{
    auto whole = client().Get("/xmltv.php?username=demo&password=demo");
    ASSERT_TRUE(whole);
    client().Post("/_sim/fault", R"({"match":"xmltv.php","mode":"truncated"})", "application/json");
    auto truncated = client().Get("/xmltv.php?username=demo&password=demo");
    ASSERT_TRUE(truncated);
    EXPECT_EQ(truncated->status, 200);
    // The truncated fault sends exactly half the body, using integer division.
    EXPECT_EQ(truncated->body.size(), whole->body.size() / 2);

    client().Post("/_sim/fault", R"({"match":"/epg/","mode":"status","status":503})", "application/json");
    auto unavailable = client().Get("/epg/demo/demo/guide.xml.gz");
    ASSERT_TRUE(unavailable);
    EXPECT_EQ(unavailable->status, 503);

    // A cut fault drops the connection, so Get returns no response. The test expects only the
    // first matching request after adding it to be cut.
    client().Post("/_sim/fault", R"({"match":"/epg/","mode":"cut"})", "application/json");
    EXPECT_FALSE(client().Get("/epg/demo/demo/guide.xml.gz"));
    EXPECT_TRUE(client().Get("/epg/demo/demo/guide.xml.gz"));
}

TEST_F(GuideServerTest, M3uHeaderNamesTheGuideWhoseChannelIdsTheEntriesCarry)
{
    const std::string base = server_->baseUrl();
    auto m3u = client().Get("/get.php?username=demo&password=demo&type=m3u_plus&output=ts");
    ASSERT_TRUE(m3u);
    std::istringstream in(m3u->body);
    std::string header;
    std::getline(in, header);
    const std::string guide = base + "/xmltv.php?username=demo&password=demo";
    // The m3u_plus header names the xmltv.php guide twice, as url-tvg and x-tvg-url.
    EXPECT_EQ(header, "#EXTM3U url-tvg=\"" + guide + "\" x-tvg-url=\"" + guide + "\"");

    auto xml = client().Get(guide.substr(base.size()).c_str());
    ASSERT_TRUE(xml);
    std::set<std::string> ids;
    for (std::string line; std::getline(in, line);) {
        const auto at = line.find(" tvg-id=\"");
        if (at == std::string::npos) continue;
        // Nine is the length of ` tvg-id="`. The id runs from there to the next quote, and empty
        // ids are skipped.
        const std::string id = line.substr(at + 9, line.find('"', at + 9) - at - 9);
        if (id.empty()) continue;
        ids.insert(id);
        EXPECT_NE(xml->body.find("<channel id=\"" + id + "\">"), std::string::npos) << id;
    }
    // Every id an entry carries must have a <channel> in the guide. More than 30 distinct ids
    // shows the check covered most of the catalogue.
    EXPECT_GT(ids.size(), 30u);

    // The plain export names no guide.
    auto plain = client().Get("/get.php?username=demo&password=demo&type=m3u");
    ASSERT_TRUE(plain);
    // This export's header ends in a bare LF and names no guide, unlike the CRLF plain export
    // checked above.
    EXPECT_EQ(plain->body.rfind("#EXTM3U\n", 0), 0u);
}

}  // namespace
}  // namespace provsim
