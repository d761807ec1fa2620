// tavlo-catalog: runs the catalogue's readers on a saved M3U playlist or Xtream Codes list
// reply and prints the resulting lists as JSON lines, one per category and per record, then
// a summary line. No network, no storage; the user's marks are empty.
//
//   tavlo-catalog m3u FILE      (records, then an "options" line per entry with stream
//                               headers, archive or guide shift, then a summary)
//   tavlo-catalog xtream movies|series|live FILE [--categories CATFILE]
//   tavlo-catalog xmltv GUIDE [--m3u PLAYLIST] [--from TIME --to TIME]
//
// xmltv reads a programme guide (plain or gzip) as the app does, for the channels of the
// playlist (every channel of the guide without one) within [from, to) (the live screens'
// window by default; TIME is Unix seconds or an ISO 8601 date, UTC when it has no zone), and
// prints one line per kept programme, then a summary. Exit status 1 when the guide could not
// be read to its end (what was read is still printed).
#include "catalog/m3u_parser.h"
#include "catalog/xmltv_guide.h"
#include "catalog/xtream_readers.h"
#include "models/json_writer.h"

#include <QDateTime>
#include <QTimeZone>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

using namespace tavlo;

namespace {

// Printed to stderr with exit status 2 for an unknown command, a wrong argument count, an unknown
// option or an unknown xtream kind.
constexpr const char* kUsage =
    "usage: tavlo-catalog m3u FILE\n"
    "       tavlo-catalog xtream movies|series|live FILE [--categories CATFILE]\n"
    "       tavlo-catalog xmltv GUIDE [--m3u PLAYLIST] [--from TIME --to TIME]\n";

// The whole file in one buffer sized up front (a file that grows while read still reads
// whole), with room for a JSON parser's padding behind it, so a parser needs no copy.
bool readFile(const char* path, std::string& out)
{
    std::FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::fprintf(stderr, "tavlo-catalog: cannot read %s: %s\n", path, std::strerror(errno));
        return false;
    }
    // ftell gives the size only for a seekable file; otherwise size stays -1 and the loop below
    // reads the whole file.
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    std::rewind(f);
    // The 64 spare bytes of capacity behind the text are what the padded check in runXtream looks
    // for before letting a reader parse in place.
    if (size > 0) out.reserve(std::size_t(size) + 64);
    out.resize(size > 0 ? std::size_t(size) : 0);
    std::size_t got = size > 0 ? std::fread(out.data(), 1, out.size(), f) : 0;
    // A file that shrank after ftell gives a short read, and the resize drops the unfilled tail.
    out.resize(got);
    // The loop appends anything past the measured size, and all of an unseekable file; if
    // appending reallocates, padded judges the new capacity afresh.
    char buffer[1 << 16];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    // Checked after the loop, because fread returning 0 does not tell end of file apart from an
    // error.
    const bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) {
        std::fprintf(stderr, "tavlo-catalog: cannot read %s\n", path);
        return false;
    }
    return true;
}

// Gathers output lines in one string and writes them to stdout in large chunks; the destructor
// writes what is left, so every early return still prints the lines added so far, in order.
class Printer {
public:
    ~Printer() { flush(); }

    template <class List>
    qsizetype list(const char* name, const List& records)
    {
        for (const auto& record : records) {
            // The record's object is spliced in after its opening brace, so {"id":"3",...} becomes
            // {"list":"movies","id":"3",...}.
            const std::string json = record->toJson();  // {"id":...}
            out_ += "{\"list\":\"";
            out_ += name;
            out_ += "\",";
            out_.append(json, 1, std::string::npos);
            out_ += '\n';
            // Writing out once the buffer passes 1 MiB bounds memory on large catalogues; list
            // returns the record count for the summary.
            if (out_.size() > (1u << 20)) flush();
        }
        return records.size();
    }
    void line(const std::string& text)
    {
        out_ += text;
        out_ += '\n';
    }
    void flush()
    {
        std::fwrite(out_.data(), 1, out_.size(), stdout);
        out_.clear();
    }

private:
    std::string out_;
};

// Keys keep the given order: {{"movies",1},{"series",2}} gives
// {"summary":{"movies":1,"series":2}}.
std::string summary(std::initializer_list<std::pair<const char*, long long>> counts)
{
    std::string s = "{\"summary\":{";
    bool first = true;
    for (const auto& [name, count] : counts) {
        if (!first) s += ',';
        first = false;
        s += '"';
        s += name;
        s += "\":";
        s += std::to_string(count);
    }
    return s + "}}";
}

// One line per entry with stream options or archive attributes:
//   {"list":"options","kind":"channel","id":"3","headers":{"User-Agent":"…"},"refused":["X"],
//    "catchup":{"mode":"default","days":3,"source":"…"},"tvgShift":-5400,"displayName":"…"}
// "refused" names the headers the engine will not send (line breaks, control characters).
void printOptions(Printer& out, const char* kind, const QString& id, const M3UEntryExtras& extras)
{
    std::string line;
    JsonObjectWriter w(line);
    w.field("list", "options").field("kind", kind).field("id", id);
    // Headers and refused names are built in their own buffers and added with raw, because each is
    // a nested JSON value rather than a string.
    std::string headers, refused;
    {
        JsonObjectWriter h(headers);
        for (const auto& [name, value] : extras.headers) {
            // A header that isSendableHeader rejects is listed under "refused" by name only; its
            // value is not printed.
            if (isSendableHeader(name, value)) {
                h.field(name.toStdString(), value);
            } else {
                // Puts a comma before every name except the first.
                refused += refused.empty() ? "" : ",";
                appendJsonString(refused, QStringView(name));
            }
        }
        // close finishes the object text in headers before it is added to the line below.
        h.close();
    }
    w.raw("headers", headers);
    // "headers" and "refused" are always present, as {} and [] when empty; catchup, tvgShift and
    // displayName appear only when set.
    w.raw("refused", "[" + refused + "]");
    if (!extras.catchup.mode.isEmpty()) {
        std::string catchup;
        JsonObjectWriter c(catchup);
        c.field("mode", extras.catchup.mode).field("days", (long long)extras.catchup.days);
        c.field("source", extras.catchup.source);
        c.close();
        w.raw("catchup", catchup);
    }
    // The value is in seconds: a tvg-shift of -1.5 hours prints as -5400.
    if (extras.tvgShiftSecs != 0) w.field("tvgShift", (long long)extras.tvgShiftSecs);
    if (!extras.displayName.isEmpty()) w.field("displayName", extras.displayName);
    w.close();
    out.line(line);
}

int runM3U(const char* path)
{
    std::string text;
    if (!readFile(path, text)) return 1;
    // Parsing reports no error; unreadable text gives empty lists and an entry count of 0, so only
    // a failed file read gives status 1.
    const M3UPlaylist p = parseM3UText(std::string_view(text));
    Printer out;
    // Categories print first (movies, series, channels), then movies, series and channels, and all
    // options lines come after the records.
    const auto movieCategories = out.list(M3UPlaylist::kMovieCategories, p.movieCategories);
    const auto seriesCategories = out.list(M3UPlaylist::kSeriesCategories, p.seriesCategories);
    const auto channelCategories = out.list(M3UPlaylist::kChannelCategories, p.channelCategories);
    const auto movies = out.list(M3UPlaylist::kMovies, p.movies);
    const auto series = out.list(M3UPlaylist::kSeries, p.series);
    const auto channels = out.list(M3UPlaylist::kChannels, p.channels);
    // Episodes get no lines of their own: they sit inside their series' JSON and are only counted
    // here.
    long long episodes = 0;
    for (const auto& s : p.series) episodes += s->episodes.size();
    // Only entries that carry M3U extras get an options line, in the order channels, movies, then
    // episodes.
    for (const auto& c : p.channels)
        if (c->m3uExtras) printOptions(out, "channel", c->id.toString(), *c->m3uExtras);
    for (const auto& m : p.movies)
        if (m->m3uExtras) printOptions(out, "movie", m->id.toString(), *m->m3uExtras);
    for (const auto& s : p.series)
        for (const auto& e : s->episodes)
            if (e->m3uExtras) printOptions(out, "episode", e->id.toString(), *e->m3uExtras);
    out.line(summary({{M3UPlaylist::kMovieCategories, movieCategories},
                      {M3UPlaylist::kSeriesCategories, seriesCategories},
                      {M3UPlaylist::kChannelCategories, channelCategories},
                      {M3UPlaylist::kMovies, movies},
                      {M3UPlaylist::kSeries, series},
                      {M3UPlaylist::kChannels, channels},
                      {"episods", episodes},
                      {"entries", p.entryCount}}));
    return 0;
}

// Status 1, and the message names the file that failed, so a categories error can be told apart
// from a records error.
int fail(const char* path, const Error& error)
{
    std::fprintf(stderr, "tavlo-catalog: %s: %s\n", path, error.message.toUtf8().constData());
    return 1;
}

int runXtream(const std::string& kindName, const char* path, const char* categoriesPath)
{
    // Maps the kind word to a content type and to the list names used for output lines and summary
    // keys.
    ContentsType kind;
    const char *recordsName, *categoriesName;
    if (kindName == "movies") {
        kind = ContentsType::movie;
        recordsName = M3UPlaylist::kMovies;
        categoriesName = M3UPlaylist::kMovieCategories;
    } else if (kindName == "series") {
        kind = ContentsType::series;
        recordsName = M3UPlaylist::kSeries;
        categoriesName = M3UPlaylist::kSeriesCategories;
    } else if (kindName == "live") {
        kind = ContentsType::channel;
        recordsName = M3UPlaylist::kChannels;
        categoriesName = M3UPlaylist::kChannelCategories;
    } else {
        std::fputs(kUsage, stderr);
        return 2;
    }

    std::string text, categoriesText;
    // Both files are read before any output, so a missing file gives status 1 and prints nothing.
    if (!readFile(path, text) || (categoriesPath && !readFile(categoriesPath, categoriesText))) return 1;
    const CatalogMarks noMarks;
    // readFile leaves the parser's padding behind the text: it is parsed where it lies.
    auto padded = [](const std::string& t) { return t.capacity() - t.size() >= 64; };
    CategoryList categories;
    // Without --categories the list stays empty and prints no lines; the live test's summary shows
    // channel_categories 0.
    if (categoriesPath) {
        auto read =
            xtream::readCategories(categoriesText, kind, PseudoCategoryTexts{}, nullptr, padded(categoriesText));
        if (!read) return fail(categoriesPath, read.error());
        categories = std::move(*read);
    }

    // Categories print before the records file is parsed, so a records error still leaves the
    // category lines on stdout, written by the Printer's destructor, and returns 1.
    Printer out;
    const auto categoryCount = out.list(categoriesName, categories);
    qsizetype records = 0;
    // Live replies go through the channel reader; movies and series share readContents, told apart
    // by kind.
    if (kind == ContentsType::channel) {
        auto read = xtream::readChannels(text, noMarks, nullptr, padded(text));
        if (!read) return fail(path, read.error());
        records = out.list(recordsName, *read);
    } else {
        auto read = xtream::readContents(text, kind, noMarks, nullptr, padded(text));
        if (!read) return fail(path, read.error());
        records = out.list(recordsName, *read);
    }
    out.line(summary({{categoriesName, categoryCount}, {recordsName, records}}));
    return 0;
}

// Unix seconds, or an ISO 8601 date (UTC without a zone).
std::optional<qint64> readTime(const std::string& text)
{
    // Digits and minus signs alone are taken as Unix seconds; a lone "-" or a value too large for
    // long long makes stoll throw, which gives nullopt.
    if (!text.empty() && text.find_first_not_of("-0123456789") == std::string::npos) {
        try {
            return std::stoll(text);
        } catch (...) {
            return std::nullopt;
        }
    }
    QDateTime t = QDateTime::fromString(QString::fromStdString(text), Qt::ISODate);
    if (!t.isValid()) return std::nullopt;
    // An ISO date without a zone parses as local time and is relabelled UTC with the same clock
    // reading, so the test's zone-less --from equals its Unix-seconds form 1704067200.
    if (t.timeSpec() == Qt::LocalTime) t.setTimeZone(QTimeZone::utc());
    return t.toSecsSinceEpoch();
}

int runXmltv(const char* guidePath, const char* m3uPath, std::optional<qint64> from, std::optional<qint64> to)
{
    // Without --m3u every channel of the guide is kept; with it, only the playlist's channels,
    // matched through keys built from them, as the test matches tvg-id ONE.UK to one.uk and the
    // name film four to filmfour.
    xmltv::ChannelKeys keys = xmltv::ChannelKeys::all();
    if (m3uPath) {
        std::string text;
        if (!readFile(m3uPath, text)) return 1;
        keys = xmltv::ChannelKeys::ofChannels(parseM3UText(std::string_view(text)).channels);
    }
    // The default is the live screens' window around the current time; --from and --to each
    // replace one end independently.
    xmltv::Window window = xmltv::liveWindow(QDateTime::currentDateTime());
    if (from) window.from = *from;
    if (to) window.to = *to;

    std::FILE* f = std::fopen(guidePath, "rb");
    if (!f) {
        std::fprintf(stderr, "tavlo-catalog: cannot read %s: %s\n", guidePath, std::strerror(errno));
        return 1;
    }
    xmltv::Reader reader(std::move(keys), window);
    // The guide is fed in 1 MiB pieces; gzip or plain is decided from the bytes, not from the file
    // name, as the test's .bin guide shows.
    std::string buffer(std::size_t(1) << 20, '\0');
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0)
        if (!reader.feed(buffer.data(), n)) break;  // failed: the rest cannot help
    // A read error is reported only after the output is printed, so what was parsed still appears.
    const bool readError = std::ferror(f);
    std::fclose(f);
    // endDocument runs even after a failed feed or a read error, and the outcome, error text,
    // guide and summary are all taken after it.
    const xmltv::Outcome outcome = reader.endDocument();
    const QString error = reader.error();
    const xmltv::Guide guide = reader.takeGuide();
    const xmltv::Summary& summary = reader.summary();

    Printer out;
    std::string line;
    // Programme lines follow the order guide.channels() yields; in the test, filmfour comes before
    // one.uk.
    for (const auto& [key, channel] : guide.channels()) {
        for (const auto& p : channel.programmes) {
            line = "{\"channel\":";
            appendJsonString(line, std::string_view(key));
            line += ",\"start\":" + std::to_string(p.start) + ",\"stop\":" + std::to_string(p.stop) + ",\"title\":";
            appendJsonString(line, p.title);
            line += '}';
            out.line(line);
        }
    }
    // Any outcome other than complete or incomplete is named failed.
    const char* outcomeName = outcome == xmltv::Outcome::complete     ? "complete"
                              : outcome == xmltv::Outcome::incomplete ? "incomplete"
                                                                      : "failed";
    // The summary line is printed whenever the guide file opened, whatever the outcome.
    out.line("{\"channels_matched\":" + std::to_string(summary.channelsMatched) +
             ",\"programmes_kept\":" + std::to_string(summary.programmesKept) +
             ",\"programmes_skipped\":" + std::to_string(summary.programmesSkipped) +
             ",\"descriptions_dropped\":" + std::to_string(summary.descriptionsDropped) +
             ",\"bytes_read\":" + std::to_string(summary.bytesRead) + ",\"outcome\":\"" + outcomeName + "\"}");
    // Written out here so that stdout is complete before any message goes to stderr.
    out.flush();
    if (readError) {
        std::fprintf(stderr, "tavlo-catalog: cannot read %s\n", guidePath);
        return 1;
    }
    // An incomplete or failed guide gives status 1 with the reader's error, even though the
    // programmes it kept were printed.
    if (outcome != xmltv::Outcome::complete) {
        std::fprintf(stderr, "tavlo-catalog: %s: %s: %s\n", guidePath, outcomeName, error.toUtf8().constData());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Without a command the empty string matches nothing, and usage follows.
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "xmltv" && argc >= 3) {
        const char* m3u = nullptr;
        std::optional<qint64> from, to;
        // Options after the guide path come in name and value pairs; a name with no value or an
        // unknown name is a usage error, and a repeated option keeps its last value.
        for (int i = 3; i < argc; i += 2) {
            const std::string option = argv[i];
            if (i + 1 >= argc) {
                std::fputs(kUsage, stderr);
                return 2;
            }
            if (option == "--m3u") {
                m3u = argv[i + 1];
            } else if (option == "--from" || option == "--to") {
                const auto t = readTime(argv[i + 1]);
                if (!t) {
                    std::fprintf(stderr, "tavlo-catalog: not a time: %s\n", argv[i + 1]);
                    return 2;
                }
                (option == "--from" ? from : to) = t;
            } else {
                std::fputs(kUsage, stderr);
                return 2;
            }
        }
        return runXmltv(argv[2], m3u, from, to);
    }
    if (command == "m3u" && argc == 3) return runM3U(argv[2]);
    // xtream takes exactly a kind and a file, optionally followed by --categories and its file;
    // m3u takes exactly one file; any other count falls through to usage.
    if (command == "xtream" && (argc == 4 || (argc == 6 && std::string_view(argv[4]) == "--categories")))
        return runXtream(argv[2], argv[3], argc == 6 ? argv[5] : nullptr);
    std::fputs(kUsage, stderr);
    return 2;
}
