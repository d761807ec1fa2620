// Runs the tavlo-catalog tool on small files and checks its output and exit status.
#include "models/json_map.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <zlib.h>

#include <string>

namespace {

// exitCode stays -1 when the run did not finish within 30 seconds and is -2 when the tool crashed;
// lines holds stdout split on newlines.
struct ToolRun {
    int exitCode = -1;
    QList<QByteArray> lines;
    QByteArray err;
};

ToolRun runTool(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(TAVLO_CATALOG_TOOL), args);
    ToolRun r;
    if (!p.waitForFinished(30000)) return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.lines = p.readAllStandardOutput().split('\n');
    // Output ends with a newline, so the split leaves one empty last piece; dropping it makes the
    // line count equal the number of printed lines.
    if (!r.lines.isEmpty() && r.lines.last().isEmpty()) r.lines.removeLast();
    r.err = p.readAllStandardError();
    return r;
}

// Writes the content to a file in the temporary directory and returns its path for use as a tool
// argument.
QString write(QTemporaryDir& dir, const char* name, const QByteArray& content)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return path;
}

// Every line is a JSON object; returns the value of `key` in line `i` as text.
std::string field(const ToolRun& r, int i, const char* key)
{
    // Returns "<not json>" for a line that does not parse, "<absent>" for a missing key and
    // "<other>" for a value that is not a string; fields such as rating are compared as text
    // because the tool prints them as strings.
    auto doc = tavlo::JsonDocument::parse(std::string_view(r.lines[i].constData(), std::size_t(r.lines[i].size())));
    if (!doc) return "<not json>";
    auto map = doc->rootMap();
    auto v = map->get(key);
    if (v.isString()) return std::string(v.asUtf8());
    return v.isAbsent() ? "<absent>" : "<other>";
}

}  // namespace

TEST(CatalogTool, PrintsEveryListOfAPlaylist)
{
    QTemporaryDir dir;
    const QString m3u = write(dir, "list.m3u",
                              "#EXTM3U\n"
                              "#EXTINF:-1 tvg-name=\"News\" tvg-logo=\"http://l/n.png\" group-title=\"TV\",News\n"
                              "http://h/live/1.ts\n"
                              "#EXTINF:-1 tvg-name=\"Heat\" group-title=\"Films\",Heat\nhttp://h/movie/2.mp4\n"
                              "#EXTINF:-1 tvg-name=\"Show S01 E01\" group-title=\"Drama\",x\nhttp://h/series/3.mkv\n");
    const ToolRun r = runTool({"m3u", m3u});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // 4 + 4 + 4 categories (three pseudo-categories each), 1 movie, 1 series, 1 channel, summary
    ASSERT_EQ(r.lines.size(), 16);
    // Indexes follow the print order: 0 to 11 are categories, 12 the movie, 13 the series, 14 the
    // channel and 15 the summary.
    EXPECT_EQ(field(r, 0, "list"), "movie_categories");
    EXPECT_EQ(field(r, 0, "id"), "continue-watching");
    EXPECT_EQ(field(r, 3, "id"), "Films");
    EXPECT_EQ(field(r, 12, "list"), "movies");
    EXPECT_EQ(field(r, 12, "title"), "Heat");
    // A movie with no rating in the playlist prints its rating as "0.0".
    EXPECT_EQ(field(r, 12, "rating"), "0.0");
    EXPECT_EQ(field(r, 13, "list"), "series");
    // The single episode sits inside the series record with id 2: ids count playlist entries from
    // 0 in file order, and the series' entry comes third.
    EXPECT_TRUE(r.lines[13].contains("\"episods\":[{\"id\":\"2\""));
    EXPECT_EQ(field(r, 14, "m3uUrl"), "http://h/live/1.ts");
    EXPECT_TRUE(r.lines[15].startsWith("{\"summary\":{\"movie_categories\":4,"));
    EXPECT_TRUE(r.lines[15].contains("\"entries\":3"));
}

TEST(CatalogTool, PrintsTheOptionsAndArchiveOfEachEntry)
{
    QTemporaryDir dir;
    // The lines end in CRLF. The header's catchup-days reaches each channel, and #EXTVLCOPT lines
    // add headers to the next entry. The movie URL carries headers after "|", and %0D puts a
    // carriage return into X-Bad's value.
    const QString m3u = write(dir, "list.m3u",
                              "#EXTM3U catchup-days=\"2\"\r\n"
                              "#EXTVLCOPT:http-user-agent=UA/1\r\n"
                              "#EXTINF:-1 tvg-id=\"a\" tvg-name=\"A\" catchup=\"default\" "
                              "catchup-source=\"http://h/a/{utc}.ts\" tvg-shift=\"-1.5\",Shown A\r\n"
                              "#EXTVLCOPT:http-referrer=http://r/\r\n"
                              "http://h/live/1.ts\r\n"
                              "#EXTINF:-1 tvg-name=\"Heat\",Heat\r\n"
                              "http://h/movie/2.mp4|User-Agent=M&X-Bad=a%0Db\r\n"
                              "#EXTINF:-1 tvg-name=\"Plain\",Plain\r\nhttp://h/live/3.ts\r\n");
    const ToolRun r = runTool({"m3u", m3u});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QList<QByteArray> options;
    for (const QByteArray& line : r.lines)
        if (line.startsWith("{\"list\":\"options\"")) options << line;
    // The plain channel has a catch-up too (days from the header alone mean "shift").
    ASSERT_EQ(options.size(), 3) << r.lines.join('\n').toStdString();
    // Options lines go channels first, then movies, so both channels come before the movie;
    // tvg-shift -1.5 hours prints as -5400 seconds, and http-referrer is sent as Referer.
    EXPECT_EQ(options[0].toStdString(),
              R"({"list":"options","kind":"channel","id":"0","headers":{"User-Agent":"UA/1","Referer":"http://r/"},)"
              R"("refused":[],"catchup":{"mode":"default","days":2,"source":"http://h/a/{utc}.ts"},"tvgShift":-5400,)"
              R"("displayName":"Shown A"})");
    EXPECT_TRUE(options[1].contains(
        R"("kind":"channel","id":"2","headers":{},"refused":[],"catchup":{"mode":"shift","days":2)"))
        << options[1].toStdString();
    // The movie has no catch-up, shift or display name, so its line ends after "refused".
    EXPECT_EQ(options[2].toStdString(),
              R"({"list":"options","kind":"movie","id":"1","headers":{"User-Agent":"M"},"refused":["X-Bad"]})");
}

TEST(CatalogTool, PrintsAnXtreamReplyWithItsCategories)
{
    QTemporaryDir dir;
    const QString movies =
        write(dir, "vod.json",
              R"([{"stream_id":7,"name":"Heat","stream_icon":"http:\/\/i\/h.jpg","rating":7.5,"category_id":"1"}])");
    const QString categories = write(dir, "cats.json", R"([{"category_id":"1","category_name":"Action"}])");
    const ToolRun r = runTool({"xtream", "movies", movies, "--categories", categories});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Three pseudo-categories plus Action make four category lines, then one movie and the
    // summary.
    ASSERT_EQ(r.lines.size(), 6);
    EXPECT_EQ(field(r, 3, "title"), "Action");
    // The escaped slashes of stream_icon come out as plain slashes.
    EXPECT_EQ(field(r, 4, "icon"), "http://i/h.jpg");
    // A rating given as the number 7.5 prints as the string "7.5".
    EXPECT_EQ(field(r, 4, "rating"), "7.5");
    EXPECT_EQ(r.lines[5], "{\"summary\":{\"movie_categories\":4,\"movies\":1}}");

    const QString live = write(dir, "live.json", R"([{"stream_id":1,"name":"A=B","tv_archive":1}])");
    const ToolRun l = runTool({"xtream", "live", live});
    ASSERT_EQ(l.exitCode, 0);
    // The channel reader turns the name A=B into AB.
    EXPECT_EQ(field(l, 0, "title"), "AB");
    EXPECT_EQ(l.lines[1], "{\"summary\":{\"channel_categories\":0,\"channels\":1}}");
}

TEST(CatalogTool, BadInputGivesAMessageAndAFailingStatus)
{
    QTemporaryDir dir;
    const QString truncated = write(dir, "cut.json", R"([{"stream_id":7,"name":"He)");
    const QString wrongShape = write(dir, "obj.json", R"({"user_info":{"auth":0}})");
    const QString badElement = write(dir, "bad.json", R"([{"stream_id":1},{"stream_icon":5}])");
    // Bytes that are neither text nor JSON; the M3U reader reads the same file as holding nothing.
    const QString garbage = write(dir, "bin.json", QByteArray("\x00\xff\xfe\x01garbage", 12));
    // Each case gives the arguments, the expected status (1 for read or parse errors, 2 for usage)
    // and text that must appear on stderr. Categories are parsed first, so in the cut.json case
    // the truncated categories file fails before the bad records and its own name is reported.
    struct Case {
        QStringList args;
        int exitCode;
        const char* message;
    } cases[] = {
        {{"xtream", "movies", truncated}, 1, "not well-formed JSON"},
        {{"xtream", "series", wrongShape}, 1, "not a list"},
        {{"xtream", "live", badElement}, 1, "element 1"},
        {{"xtream", "movies", garbage}, 1, "not well-formed JSON"},
        {{"xtream", "movies", dir.filePath("missing.json")}, 1, "cannot read"},
        {{"xtream", "movies", badElement, "--categories", truncated}, 1, "cut.json"},
        {{"xtream", "films", badElement}, 2, "usage"},
        {{"m3u"}, 2, "usage"},
        {{}, 2, "usage"},
    };
    for (const auto& c : cases) {
        const ToolRun r = runTool(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << c.args.join(' ').toStdString() << ": " << r.err.toStdString();
    }
    // An M3U file of garbage is not an error: it simply holds nothing.
    const ToolRun m = runTool({"m3u", garbage});
    EXPECT_EQ(m.exitCode, 0);
    // The last line is the summary, and garbage gives 0 entries.
    EXPECT_TRUE(m.lines.last().contains("\"entries\":0"));
}

namespace {

// One deflate call with Z_FINISH is enough because the output buffer is sized from deflateBound;
// windowBits of 16 + MAX_WBITS makes zlib write a gzip wrapper instead of a zlib one.
QByteArray gzipped(const QByteArray& text)
{
    z_stream zs{};
    deflateInit2(&zs, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&zs, uLong(text.size())) + 32), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.constData()));
    zs.avail_in = uInt(text.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    // total_out is the compressed length, and the unused tail is cut off.
    out.resize(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return out;
}

// Three channels and five programmes: News and Outside on one.uk, where Outside lies days past the
// test windows; Film on c2 given in +0100; Bad, whose stop cannot be read; and Other on c3, a
// channel the test playlist lacks.
const QByteArray kGuide =
    "<?xml version=\"1.0\"?>\n<tv>\n"
    "<channel id=\"one.uk\"><display-name>BBC One</display-name></channel>\n"
    "<channel id=\"c2\"><display-name>Film Four</display-name></channel>\n"
    "<channel id=\"c3\"><display-name>Elsewhere</display-name></channel>\n"
    "<programme start=\"20240101100000 +0000\" stop=\"20240101110000 +0000\" channel=\"one.uk\"><title>News &amp; "
    "Weather</title></programme>\n"
    "<programme start=\"20240105100000 +0000\" stop=\"20240105110000 +0000\" "
    "channel=\"one.uk\"><title>Outside</title></programme>\n"
    "<programme start=\"20240101200000 +0100\" stop=\"20240101220000 +0100\" "
    "channel=\"c2\"><title>Film</title></programme>\n"
    "<programme start=\"20240101200000 +0100\" stop=\"bad\" channel=\"c2\"><title>Bad</title></programme>\n"
    "<programme start=\"20240101100000 +0000\" stop=\"20240101110000 +0000\" "
    "channel=\"c3\"><title>Other</title></programme>\n"
    "</tv>\n";

}  // namespace

TEST(CatalogTool, PrintsTheGuideOfAPlaylistsChannels)
{
    QTemporaryDir dir;
    const QString m3u = write(dir, "list.m3u",
                              "#EXTM3U\r\n#EXTINF:-1 tvg-id=\"ONE.UK\",BBC One HD\r\nhttp://h/live/1.ts\r\n"
                              "#EXTINF:-1,film four\r\nhttp://h/live/2.ts\r\n");
    const QString plain = write(dir, "guide.xml", kGuide);
    const QString gz = write(dir, "guide.bin", gzipped(kGuide));  // told by its bytes, not its name
    for (const QString& guide : {plain, gz}) {
        // --from is in Unix seconds and --to is an ISO date marked Z, a window of 172800 seconds
        // starting at 1704067200.
        const ToolRun r =
            runTool({"xmltv", guide, "--m3u", m3u, "--from", "1704067200", "--to", "2024-01-03T00:00:00Z"});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        ASSERT_EQ(r.lines.size(), 3);
        // Film starts 20:00 at +0100, which is 19:00 UTC: 1704067200 + 19 × 3600 = 1704135600, and
        // its stop is two hours later.
        EXPECT_EQ(r.lines[0], "{\"channel\":\"filmfour\",\"start\":1704135600,\"stop\":1704142800,\"title\":\"Film\"}");
        EXPECT_EQ(r.lines[1],
                  "{\"channel\":\"one.uk\",\"start\":1704103200,\"stop\":1704106800,\"title\":\"News & Weather\"}");
        const QFileInfo info(guide);
        // bytes_read counts the file's bytes as stored, so the gzip run expects the compressed
        // size.
        EXPECT_EQ(r.lines[2],
                  "{\"channels_matched\":2,\"programmes_kept\":2,\"programmes_skipped\":1,\"descriptions_dropped\":0,"
                  "\"bytes_read\":" +
                      QByteArray::number(info.size()) + ",\"outcome\":\"complete\"}");
    }
    // Without a playlist every channel of the guide is read.
    const ToolRun all = runTool({"xmltv", plain, "--from", "2024-01-01T00:00:00", "--to", "1704240000"});
    ASSERT_EQ(all.exitCode, 0);
    // Without a playlist, News, Film and Other fall inside the window across all three channels,
    // plus the summary; Outside does not.
    EXPECT_EQ(all.lines.size(), 4);
    EXPECT_TRUE(all.lines.last().startsWith("{\"channels_matched\":3,\"programmes_kept\":3,"));
}

TEST(CatalogTool, ABrokenGuideSaysSoAndKeepsWhatItRead)
{
    QTemporaryDir dir;
    // The guide is cut before the c2 programmes, so it keeps the channels and both one.uk
    // programmes but has no closing tag.
    const QString cut = write(dir, "cut.xml", kGuide.left(kGuide.indexOf("<programme start=\"20240101200000 +0100\"")));
    const QString html = write(dir, "page.xml", "<html><body>Forbidden</body></html>");
    // lines counts stdout: the cut guide still prints its one in-window programme and the summary,
    // the HTML page prints only the summary, and a missing file or an argument error prints
    // nothing.
    struct Case {
        QStringList args;
        int exitCode;
        const char* message;
        int lines;
    } cases[] = {
        {{"xmltv", cut, "--from", "1704067200", "--to", "1704240000"}, 1, "incomplete", 2},
        {{"xmltv", html}, 1, "not an XMLTV guide", 1},
        {{"xmltv", dir.filePath("missing.xml")}, 1, "cannot read", 0},
        {{"xmltv", cut, "--from", "yesterday"}, 2, "not a time", 0},
        {{"xmltv", cut, "--m3u"}, 2, "usage", 0},
        {{"xmltv"}, 2, "usage", 0},
    };
    for (const auto& c : cases) {
        const ToolRun r = runTool(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << c.args.join(' ').toStdString() << ": " << r.err.toStdString();
        EXPECT_EQ(r.lines.size(), c.lines) << c.args.join(' ').toStdString();
    }
}
