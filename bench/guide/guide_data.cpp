/*
 * Generates a synthetic XMLTV guide and a matching M3U playlist for the benchmarks. writeGuide
 * appends the XML header, every channel element and then each channel's programmes over the
 * requested days to a Sink buffer. The Sink writes the buffer out about every MiB, to the plain
 * file and, if asked, a gzip file, so memory stays bounded whatever the guide's size. Each channel
 * draws its programmes from its own generator seeded by its number. makePlaylist reuses channelId
 * and channelName, so its entries point at channels the guide contains.
 */
#include "guide_data.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <random>
#include <stdexcept>

namespace guide_bench {

namespace {

// The accented words give titles and descriptions characters outside ASCII.
const char* const kWords[] = {"The",     "Morning", "News",   "Live",   "World", "Report", "Show",    "Night",
                              "Kitchen", "Garden",  "Sport",  "Match",  "Story", "Island", "Police",  "Doctor",
                              "Café",    "Über",    "Niño",   "Family", "Quiz",  "Music",  "Weather", "Travel",
                              "History", "Science", "Secret", "Cities", "Wild",  "Ocean",  "Planet",  "Drive"};
const char* const kCategories[] = {"News", "Sport", "Movie", "Series", "Kids", "Documentary", "Music", "Comedy"};

std::string channelId(std::size_t c)
{
    char id[32];
    // Channel 42 becomes "ch00042.tv.example"; numbers above 99999 simply widen the field, still
    // well inside 32 bytes.
    std::snprintf(id, sizeof id, "ch%05zu.tv.example", c);
    return id;
}

std::string channelName(std::size_t c)
{
    // Two channels in three get " HD": 3 gives "Channel 3", 4 gives "Channel 4 HD".
    return "Channel " + std::to_string(c) + (c % 3 ? " HD" : "");
}

// "YYYYMMDDhhmmss +0100": the time as a guide written in +01:00 gives it.
void xmltvTime(std::int64_t utc, char* out)
{
    // Adds an hour, then turns days since 1970 into a civil date using eras of 400 years that
    // start on 1 March. Putting the leap day last makes each month's length follow from mp alone.
    // For utc 0: t 3600, z 719468, era 4, doe 135080, yoe 369, doy 306, mp 10, d 1, m 1, y 1970,
    // giving "19700101010000 +0100".
    const std::int64_t t = utc + 3600;
    const std::int64_t z = t / 86400 + 719468;
    const std::int64_t secs = t % 86400;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const long long y = static_cast<long long>(yoe) + era * 400 + (m <= 2);
    // out must hold at least 48 bytes, as start and stop in writeGuide do.
    std::snprintf(out, 48, "%04lld%02u%02u%02lld%02lld00 +0100", y, m, d, static_cast<long long>(secs / 3600),
                  static_cast<long long>(secs % 3600 / 60));
}

class Sink {
public:
    // Throws if either file cannot be opened. Both the zlib buffer and the text buffer are 1 MiB,
    // and "wb6" asks for compression level 6.
    Sink(const std::string& path, const std::string& gzipPath)
    {
        plain_ = std::fopen(path.c_str(), "wb");
        if (!plain_) throw std::runtime_error("cannot write " + path);
        if (!gzipPath.empty()) {
            gz_ = gzopen(gzipPath.c_str(), "wb6");
            if (!gz_) throw std::runtime_error("cannot write " + gzipPath);
            gzbuffer(gz_, 1 << 20);
        }
        buffer_.reserve(1 << 20);
    }
    ~Sink()
    {
        flush();
        std::fclose(plain_);
        if (gz_) gzclose(gz_);
    }
    std::string& text() { return buffer_; }
    void maybeFlush()
    {
        // Flushes 4 KiB short of the reserved MiB, leaving room for the next channel or programme
        // appended before the following check.
        if (buffer_.size() >= (1u << 20) - 4096) flush();
    }
    // Counts bytes still buffered, so it is already exact before the destructor's final flush.
    std::uint64_t size() const { return written_ + buffer_.size(); }

private:
    void flush()
    {
        std::fwrite(buffer_.data(), 1, buffer_.size(), plain_);
        if (gz_) gzwrite(gz_, buffer_.data(), unsigned(buffer_.size()));
        written_ += buffer_.size();
        buffer_.clear();
    }
    std::FILE* plain_ = nullptr;
    gzFile gz_ = nullptr;
    std::string buffer_;
    std::uint64_t written_ = 0;
};

}  // namespace

std::uint64_t writeGuide(const GuideShape& shape, const std::string& path, const std::string& gzipPath)
{
    Sink sink(path, gzipPath);
    std::string& out = sink.text();
    out +=
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"
        "<tv generator-info-name=\"guide-bench\" source-info-name=\"generated\">\n";
    for (std::size_t c = 0; c < shape.channels; ++c) {
        out += "  <channel id=\"" + channelId(c) + "\">\n    <display-name lang=\"en\">" + channelName(c) +
               "</display-name>\n    <display-name>" + std::to_string(c) +
               "</display-name>\n"
               "    <icon src=\"http://logos.tv.example/" +
               std::to_string(c) +
               ".png\" />\n"
               "    <url>http://www.tv.example/channels/" +
               std::to_string(c) + "</url>\n  </channel>\n";
        sink.maybeFlush();
    }
    char start[48], stop[48];
    for (std::size_t c = 0; c < shape.channels; ++c) {
        const std::string id = channelId(c);
        // Seeded by the channel number alone, so channel c's schedule is the same whatever
        // shape.channels is.
        std::mt19937 rng(unsigned(c * 7919 + 17));  // the channel's programmes, whatever the guide
        std::int64_t t = shape.firstDay;
        const std::int64_t end = shape.firstDay + std::int64_t(shape.days) * 86400;
        // A programme starting before end is always written whole, so the last one may run past
        // the final midnight.
        while (t < end) {
            // rng() % 21 gives 0 to 20. For example 7 gives 20 + 35 = 55 minutes, that is 3300
            // seconds.
            const std::int64_t length = 60 * (20 + std::int64_t(rng() % 21) * 5);  // 20 to 120 minutes
            xmltvTime(t, start);
            xmltvTime(t + length, stop);
            std::string title;
            for (unsigned w = 0, n = 1 + rng() % 4; w < n; ++w)
                title += std::string(w ? " " : "") + kWords[rng() % std::size(kWords)];
            out += "  <programme start=\"";
            out += start;
            out += "\" stop=\"";
            out += stop;
            out += "\" channel=\"" + id + "\">\n    <title lang=\"en\">" + title + "</title>\n";
            if (rng() % 2)
                out += "    <sub-title lang=\"en\">Episode " + std::to_string(1 + rng() % 40) + "</sub-title>\n";
            out += "    <desc lang=\"en\">";
            for (unsigned w = 0, n = 6 + rng() % 30; w < n; ++w) {
                out += kWords[rng() % std::size(kWords)];
                // Every ninth word ends a sentence. Other words draw once more, and about one in
                // 50 is followed by an escaped ampersand.
                out += (w % 9 == 8) ? ". " : (rng() % 50 == 0 ? " &amp; " : " ");
            }
            out += "</desc>\n    <category lang=\"en\">";
            out += kCategories[rng() % std::size(kCategories)];
            out += "</category>\n";
            if (rng() % 3 == 0)
                out += "    <episode-num system=\"xmltv_ns\">" + std::to_string(rng() % 9) + "." +
                       std::to_string(rng() % 30) + ".</episode-num>\n";
            if (rng() % 4 == 0)
                out +=
                    "    <credits>\n      <director>Some Director</director>\n      <actor>First Actor</actor>\n"
                    "      <actor>Second Actor</actor>\n    </credits>\n";
            out += "    <icon src=\"http://img.tv.example/p/" + std::to_string(rng()) + ".jpg\" />\n  </programme>\n";
            sink.maybeFlush();
            t += length;
        }
    }
    out += "</tv>\n";
    // Taken while "</tv>" is still buffered; Sink::size includes it.
    return sink.size();
}

std::string makePlaylist(std::size_t fromChannels, std::size_t count)
{
    std::string out = "#EXTM3U url-tvg=\"http://epg.tv.example/guide.xml.gz\"\r\n";
    // For 10000 channels and 300 entries the step is 33, giving channels 0, 33, 66 and so on. When
    // count exceeds fromChannels the step is 1, and the loop stops at the last channel.
    const std::size_t step = std::max<std::size_t>(1, fromChannels / count);
    for (std::size_t i = 0, c = 0; i < count && c < fromChannels; ++i, c += step) {
        // Entries 9, 19, 29 and so on carry no tvg-id and an upper-cased name. With step 33, entry
        // 9 is channel 297, listed as "CHANNEL 297".
        if (i % 10 == 9) {
            std::string name = channelName(c);
            for (char& ch : name) ch = char(std::toupper(static_cast<unsigned char>(ch)));
            out += "#EXTINF:-1 tvg-logo=\"http://logos.tv.example/" + std::to_string(c) + ".png\"," + name + "\r\n";
        } else {
            out += "#EXTINF:-1 tvg-id=\"" + channelId(c) + "\" tvg-logo=\"http://logos.tv.example/" +
                   std::to_string(c) + ".png\"," + channelName(c) + "\r\n";
        }
        // Lines end in CRLF, as in the header line.
        out += "http://line.tv.example:8080/live/u/p/" + std::to_string(c) + ".ts\r\n";
    }
    return out;
}

}  // namespace guide_bench
