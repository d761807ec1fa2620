/*
 * Builds deterministic test inputs for the catalogue benchmarks: an M3U playlist, JSON arrays of
 * movie, series, live-stream and category records, and a plain list of titles. Each generator
 * seeds its own Rng and draws names, groups, countries and hex strings from the fixed tables
 * below, so a given seed and count always yield the same text. Most generators reserve an
 * estimated size per entry first, then append entries in order; the JSON ones put a comma before
 * every element but the first. Some words in kWords carry non-ASCII letters, which puts UTF-8 text
 * into titles.
 */
#include "catalog_data.h"

#include <random>

namespace catalog_bench {

namespace {

const char* const kWords[] = {"The",   "Dark",  "Night",  "Star",   "Lost",   "City",  "Love",   "War",
                              "Last",  "King",  "Return", "Secret", "House",  "Blood", "River",  "Storm",
                              "Dream", "Fire",  "Ice",    "Queen",  "Shadow", "Road",  "Ghost",  "Island",
                              "Man",   "Woman", "Game",   "Time",   "World",  "Heart", "Amélie", "Über",
                              "Café",  "Niño",  "Señor",  "Zoë",    "Ørsted", "Søren", "Mañana", "Élan"};
// The empty prefix gives one draw in seven a name with no prefix.
const char* const kPrefixes[] = {"EN - ", "FR - ", "DE - ", "US| ", "UK| ", "4K - ", ""};
const char* const kGroups[] = {"NEWS",   "SPORTS", "MOVIES", "KIDS",    "MUSIC",  "DOCUMENTARY",
                               "ACTION", "DRAMA",  "COMEDY", "HORROR",  "FAMILY", "SCI-FI",
                               "ARABIC", "LATINO", "ASIAN",  "AFRICAN", "FRANCE", "GERMANY"};
const char* const kCountries[] = {"US", "UK", "FR", "DE", "ES", "IT", "AR", "TR", "PT", "NL"};

struct Rng {
    explicit Rng(unsigned seed) : gen(seed) {}
    std::mt19937 gen;
    // n must be nonzero, since the draw is gen() modulo n; the result lies in 0 to n - 1.
    std::size_t below(std::size_t n) { return std::size_t(gen() % n); }
    std::string hex(std::size_t n)
    {
        static const char digits[] = "0123456789abcdef";
        std::string s(n, '0');
        for (auto& c : s) c = digits[gen() % 16];
        return s;
    }
    std::string title(std::size_t minWords, std::size_t maxWords)
    {
        std::string t;
        // title(1, 4) adds below(4), which is 0 to 3, to 1 and so gives one to four words;
        // title(2, 2) always gives two, and maxWords must not be below minWords.
        const std::size_t n = minWords + below(maxWords - minWords + 1);
        for (std::size_t i = 0; i < n; ++i) {
            if (i) t += ' ';
            t += kWords[below(std::size(kWords))];
        }
        return t;
    }
};

std::string group(Rng& r)
{
    // Names look like "FR| SPORTS"; 10 countries and 18 groups allow 180 distinct names.
    return std::string(kCountries[r.below(std::size(kCountries))]) + "| " + kGroups[r.below(std::size(kGroups))];
}

}  // namespace

std::string makeM3U(std::size_t entries, unsigned seed)
{
    Rng r(seed);
    std::string out;
    out.reserve(entries * 290 + 64);
    out += "#EXTM3U url-tvg=\"http://epg.provider.example/xmltv.php\"\n";
    const std::string host = "http://line.provider-tv.example:8080";
    const std::string user = "u8c1f22a90";
    const std::string pass = "p7e93b1c4";
    // Providers list the entries of a group together: a group lasts for a run of entries.
    std::string movieGroup = group(r), liveGroup = group(r);
    std::size_t i = 0;
    while (i < entries) {
        // Each pass switches either group with odds of 1 in 40, so movies and live channels come
        // in runs that share a group-title.
        if (r.below(40) == 0) movieGroup = group(r);
        if (r.below(40) == 0) liveGroup = group(r);
        // Rolls below 30 (3 % of passes) start a series run, rolls from 30 to 514 give a movie and
        // the rest give a live channel; a run averages 8 episodes, so series give about 0.24 of
        // the 1.21 entries a pass adds, near the 20 % noted below.
        const std::size_t roll = r.below(1000);
        if (roll < 30) {
            // A run of 4 to 12 episodes of one series: 20 % of the entries.
            const std::string show =
                kPrefixes[r.below(std::size(kPrefixes))] + r.title(1, 3) + " " + std::to_string(r.below(1000));
            const std::string grp = group(r);
            const std::string logo = "http://img.provider-tv.example/series/" + r.hex(24) + ".jpg";
            // One to three seasons of four episodes give 4 to 12 entries; both loops also stop at
            // entries, so the last run can be cut short and the requested count is never exceeded.
            const std::size_t seasons = 1 + r.below(3);
            for (std::size_t s = 1; s <= seasons && i < entries; ++s) {
                for (std::size_t e = 1; e <= 4 && i < entries; ++e, ++i) {
                    char code[16];
                    // Codes read like "S02 E03", and all episodes of a run share that run's own
                    // group and logo instead of movieGroup.
                    std::snprintf(code, sizeof code, "S%02zu E%02zu", s, e);
                    const std::string name = show + " " + code;
                    out += "#EXTINF:-1 tvg-id=\"\" tvg-name=\"" + name + "\" tvg-logo=\"" + logo + "\" group-title=\"" +
                           grp + "\"," + name + "\n";
                    // Ids add the entry index to a base for each kind (400000 for series, 200000
                    // for movies, 100000 for live), so no id repeats within one kind.
                    out += host + "/series/" + user + "/" + pass + "/" + std::to_string(400000 + i) + ".mkv\n";
                }
            }
        } else if (roll < 515) {
            const std::string name = kPrefixes[r.below(std::size(kPrefixes))] + r.title(1, 4) + " (" +
                                     std::to_string(1960 + r.below(64)) + ")";
            out += "#EXTINF:-1 tvg-id=\"\" tvg-name=\"" + name +
                   "\" tvg-logo=\"https://image.tmdb.example/t/p/w600_and_h900_bestv2/" + r.hex(27) +
                   ".jpg\" group-title=\"" + movieGroup + "\"," + name + "\n";
            out += host + "/movie/" + user + "/" + pass + "/" + std::to_string(200000 + i) + ".mkv\n";
            ++i;
        } else {
            const std::string country = kCountries[r.below(std::size(kCountries))];
            const std::string name = country + "| " + r.title(1, 2) + " " + (r.below(2) ? "HD" : "FHD");
            out += "#EXTINF:-1 tvg-id=\"" + r.hex(8) + "." + country + "\" tvg-name=\"" + name +
                   "\" tvg-logo=\"http://logo.provider-tv.example/picons/" + r.hex(32) + ".png\" group-title=\"" +
                   liveGroup + "\"," + name + "\n";
            // Live URLs have no kind segment between the host and the user and pass segments,
            // unlike movie and series URLs.
            out += host + "/" + user + "/" + pass + "/" + std::to_string(100000 + i) + "\n";
            ++i;
        }
    }
    return out;
}

std::string makeVodStreams(std::size_t count, unsigned seed)
{
    Rng r(seed);
    std::string out;
    out.reserve(count * 470 + 2);
    out += '[';
    for (std::size_t i = 0; i < count; ++i) {
        if (i) out += ',';
        const std::string category = std::to_string(1 + r.below(300));
        const std::string name =
            kPrefixes[r.below(std::size(kPrefixes))] + r.title(1, 4) + " (" + std::to_string(1960 + r.below(64)) + ")";
        // rating10 is 0 to 99; for 47, rating is "4.7" and rating_5based is 47/20 = 2 then (47/2)
        // % 10 = 3, giving 2.3, which is half the rating cut to one decimal.
        const int rating10 = int(r.below(100));
        // URL slashes are written as the JSON escape \/, and numbers come both quoted (rating,
        // added, category_id) and bare (stream_id, rating_5based), so readers meet both forms;
        // trailer is empty in about half the records.
        out += "{\"num\":" + std::to_string(i + 1) + ",\"name\":\"" + name +
               "\",\"stream_type\":\"movie\",\"stream_id\":" + std::to_string(100000 + i) +
               ",\"stream_icon\":\"https:\\/\\/image.tmdb.example\\/t\\/p\\/w600_and_h900_bestv2\\/" + r.hex(27) +
               ".jpg\",\"rating\":\"" + std::to_string(rating10 / 10) + "." + std::to_string(rating10 % 10) +
               "\",\"rating_5based\":" + std::to_string(rating10 / 20) + "." + std::to_string((rating10 / 2) % 10) +
               ",\"added\":\"" + std::to_string(1500000000 + r.below(200000000)) +
               "\",\"is_adult\":\"0\",\"category_id\":\"" + category + "\",\"category_ids\":[" + category +
               "],\"container_extension\":\"" + (r.below(3) ? "mkv" : "mp4") +
               "\",\"custom_sid\":\"\",\"direct_source\":\"\",\"tmdb\":\"" + std::to_string(r.below(900000)) +
               "\",\"trailer\":\"" + (r.below(2) ? r.hex(11) : std::string()) + "\"}";
    }
    out += ']';
    return out;
}

std::string makeSeriesList(std::size_t count, unsigned seed)
{
    Rng r(seed);
    std::string out;
    out.reserve(count * 900 + 2);
    out += '[';
    for (std::size_t i = 0; i < count; ++i) {
        if (i) out += ',';
        std::string plot;
        // Thirty words, each followed by a space, so every plot ends in a space.
        for (int w = 0; w < 30; ++w) plot += std::string(kWords[r.below(std::size(kWords))]) + " ";
        const std::string category = std::to_string(1 + r.below(200));
        // rating (0 to 9) and rating_5based (0 to 4) are drawn independently of each other, and
        // releaseDate differs only in its final digit, 1 to 9.
        out += "{\"num\":" + std::to_string(i + 1) + ",\"name\":\"" + r.title(1, 4) +
               "\",\"series_id\":" + std::to_string(5000 + i) +
               ",\"cover\":\"https:\\/\\/image.tmdb.example\\/t\\/p\\/w600_and_h900_bestv2\\/" + r.hex(27) +
               ".jpg\",\"plot\":\"" + plot + "\",\"cast\":\"" + r.title(4, 6) + "\",\"director\":\"" + r.title(2, 2) +
               "\",\"genre\":\"Drama \\/ Crime\",\"releaseDate\":\"2019-05-0" + std::to_string(1 + r.below(9)) +
               "\",\"last_modified\":\"" + std::to_string(1500000000 + r.below(200000000)) + "\",\"rating\":\"" +
               std::to_string(r.below(10)) + "\",\"rating_5based\":" + std::to_string(r.below(5)) +
               ",\"backdrop_path\":[\"https:\\/\\/image.tmdb.example\\/t\\/p\\/w1280\\/" + r.hex(27) +
               ".jpg\"],\"youtube_trailer\":\"" + r.hex(11) + "\",\"episode_run_time\":\"45\",\"category_id\":\"" +
               category + "\",\"category_ids\":[" + category + "],\"tmdb\":\"" + std::to_string(r.below(200000)) +
               "\"}";
    }
    out += ']';
    return out;
}

std::string makeLiveStreams(std::size_t count, unsigned seed)
{
    Rng r(seed);
    std::string out;
    out.reserve(count * 420 + 2);
    out += '[';
    for (std::size_t i = 0; i < count; ++i) {
        if (i) out += ',';
        const std::string country = kCountries[r.below(std::size(kCountries))];
        const std::string category = std::to_string(1 + r.below(150));
        // is_adult is a bare 0 here, not the quoted "0" of makeVodStreams; tv_archive is 1 for
        // about a quarter of channels, and tv_archive_duration runs 0 to 7.
        out += "{\"num\":" + std::to_string(i + 1) + ",\"name\":\"" + country + "| " + r.title(1, 2) +
               (r.below(2) ? " HD" : " FHD") +
               "\",\"stream_type\":\"live\",\"stream_id\":" + std::to_string(10000 + i) +
               ",\"stream_icon\":\"http:\\/\\/logo.provider-tv.example\\/picons\\/" + r.hex(32) +
               ".png\",\"epg_channel_id\":\"" + r.hex(6) + "." + country + "\",\"added\":\"" +
               std::to_string(1500000000 + r.below(200000000)) + "\",\"is_adult\":0,\"category_id\":\"" + category +
               "\",\"category_ids\":[" + category +
               "],\"custom_sid\":\"\",\"tv_archive\":" + std::to_string(r.below(4) == 0 ? 1 : 0) +
               ",\"direct_source\":\"\",\"tv_archive_duration\":" + std::to_string(r.below(8)) + "}";
    }
    out += ']';
    return out;
}

std::string makeCategories(std::size_t count, unsigned seed)
{
    Rng r(seed);
    std::string out = "[";
    for (std::size_t i = 0; i < count; ++i) {
        if (i) out += ',';
        // Ids run from 1 to count in order, while names come from group(), so beyond 180
        // categories some names must repeat.
        out += "{\"category_id\":\"" + std::to_string(i + 1) + "\",\"category_name\":\"" + group(r) +
               "\",\"parent_id\":0}";
    }
    out += ']';
    return out;
}

std::vector<std::string> makeTitles(std::size_t count, unsigned seed)
{
    Rng r(seed);
    std::vector<std::string> titles;
    titles.reserve(count);
    // Each title is a prefix, one to four words and a number from 0 to 2999, so titles can repeat
    // across entries.
    for (std::size_t i = 0; i < count; ++i)
        titles.push_back(kPrefixes[r.below(std::size(kPrefixes))] + r.title(1, 4) + " " +
                         std::to_string(r.below(3000)));
    return titles;
}

}  // namespace catalog_bench
