// Cold figures: one piece of work in a fresh process, timed inside and (by run_cold.sh) as a
// whole with hyperfine; and the memory a loaded catalogue keeps.
//
//   catalog_cold gen m3u|vod|series|live|categories COUNT FILE
//   catalog_cold m3u|m3u1|memchr|vod|simdjson|series|live FILE
//   catalog_cold search FILE QUERY          (titles of a get_vod_streams reply)
//   catalog_cold memory MOVIES SERIES LIVE  (get_vod_streams, get_series, get_live_streams)
#include "catalog_data.h"

#include "catalog/m3u_parser.h"
#include "catalog/title_index.h"
#include "catalog/xtream_readers.h"
#include "models/json_map.h"

#include <malloc.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>

using namespace tavlo;
using Clock = std::chrono::steady_clock;

namespace {

std::string readFile(const char* path)
{
    std::FILE* f = std::fopen(path, "rb");
    // An unreadable file ends the process with status 2, the same code main returns for a bad
    // command line.
    if (!f) {
        std::fprintf(stderr, "catalog_cold: cannot read %s\n", path);
        std::exit(2);
    }
    // The size comes from seeking to the end, and the string is cut to what fread returned, so a
    // short read gives a shorter text rather than trailing zero bytes.
    std::fseek(f, 0, SEEK_END);
    std::string text(std::size_t(std::ftell(f)), '\0');
    std::fseek(f, 0, SEEK_SET);
    const std::size_t got = std::fread(text.data(), 1, text.size(), f);
    std::fclose(f);
    text.resize(got);
    return text;
}

// CPU time of the process so far (every thread), in milliseconds.
double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Sums user and system time over all threads; for example, 1 s plus 250 000 µs in total gives
    // 1250 ms.
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Set in main right after the input file is read, so cpu_ms in report leaves the read out.
double g_cpuStart = 0;

void report(const char* mode, double ms, long long records, std::size_t bytes)
{
    // One JSON line per run on stdout; callers pass -1 as records when the reply was rejected.
    std::printf("{\"mode\":\"%s\",\"ms\":%.2f,\"cpu_ms\":%.2f,\"records\":%lld,\"bytes\":%zu}\n", mode, ms,
                cpuMs() - g_cpuStart, records, bytes);
}

// Memory the process holds: resident pages (what the records really cost, huge pages and
// all), and the heap in use by malloc.
std::size_t residentBytes()
{
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    unsigned long size = 0, resident = 0;
    if (f) {
        // The second field of /proc/self/statm is the resident page count, turned into bytes as
        // 4096-byte pages; an unreadable file gives 0.
        if (std::fscanf(f, "%lu %lu", &size, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * 4096ul;
}

std::size_t heapInUse()
{
    const auto info = mallinfo2();
    // uordblks counts bytes in heap chunks in use and hblkhd counts bytes in separately mapped
    // blocks, so large allocations are included too.
    return info.uordblks + info.hblkhd;
}

long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // On Linux, ru_maxrss is the peak resident size in kilobytes.
    return usage.ru_maxrss;
}

// The same records with every record and every long text in a heap block of its own, as
// reading without the arena would leave them (a copied record copies its texts).
ContentList withOwnStrings(const ContentList& list)
{
    ContentList out;
    // Reserving first means the list's own array is allocated once, as a single block inside the
    // measured difference.
    out.reserve(list.size());
    for (const auto& m : list) {
        out.push_back(std::make_shared<ContentModel>(*m));
    }
    return out;
}

int memory(const char* moviesPath, const char* seriesPath, const char* livePath)
{
    const CatalogMarks marks;
    // malloc_trim(0) hands freed heap back to the system before each reading, so resident memory
    // shows what the records keep, not space malloc still holds.
    malloc_trim(0);
    std::size_t base = residentBytes();
    ContentList movies, series;
    ChannelList channels;
    {
        // Each reply's text lives only in its block and is freed before the next reading, so each
        // difference charges one list for its records alone; a rejected reply becomes an empty
        // list.
        const std::string text = readFile(moviesPath);
        movies = xtream::readContents(text, ContentsType::movie, marks).valueOr({});
    }
    malloc_trim(0);
    const std::size_t afterMovies = residentBytes();
    {
        const std::string text = readFile(seriesPath);
        series = xtream::readContents(text, ContentsType::series, marks).valueOr({});
    }
    malloc_trim(0);
    const std::size_t afterSeries = residentBytes();
    {
        const std::string text = readFile(livePath);
        channels = xtream::readChannels(text, marks).valueOr({});
    }
    malloc_trim(0);
    const std::size_t afterLive = residentBytes();
    // Bytes per record of one list, or 0 for an empty list; for example, 30 000 000 bytes over 100
    // 000 records gives 300.
    const auto per = [](std::size_t bytes, qsizetype n) { return n ? double(bytes) / double(n) : 0.0; };
    std::printf(
        "{\"mode\":\"memory\",\"movies\":%lld,\"movie_bytes_per_record\":%.0f,"
        "\"series\":%lld,\"series_bytes_per_record\":%.0f,"
        "\"channels\":%lld,\"channel_bytes_per_record\":%.0f,"
        "\"catalogue_bytes\":%zu,\"peak_rss_kb\":%ld}\n",
        (long long)movies.size(), per(afterMovies - base, movies.size()), (long long)series.size(),
        per(afterSeries - afterMovies, series.size()), (long long)channels.size(),
        per(afterLive - afterSeries, channels.size()), afterLive - base, peakRssKb());

    // For comparison: the movies with a heap block per record and per string, as reading
    // without the arenas would leave them (malloc's own count, which sees every block).
    const std::size_t beforeCopy = heapInUse();
    ContentList copies = withOwnStrings(movies);
    const std::size_t afterCopy = heapInUse();
    std::printf("{\"mode\":\"memory-own-strings\",\"movie_bytes_per_record\":%.0f}\n",
                per(afterCopy - beforeCopy, copies.size()));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: see the top of catalog_cold.cpp\n");
        return 2;
    }
    const std::string mode = argv[1];
    if (mode == "gen" && argc == 5) {
        const std::string kind = argv[2];
        // gen needs a kind, a count and an output file; an unknown kind returns 2, and std::stoul
        // throws on a count that is not a number.
        const std::size_t count = std::stoul(argv[3]);
        std::string text;
        if (kind == "m3u")
            text = catalog_bench::makeM3U(count);
        else if (kind == "vod")
            text = catalog_bench::makeVodStreams(count);
        else if (kind == "series")
            text = catalog_bench::makeSeriesList(count);
        else if (kind == "live")
            text = catalog_bench::makeLiveStreams(count);
        else if (kind == "categories")
            text = catalog_bench::makeCategories(count);
        else
            return 2;
        // The temporary stream writes the text and closes the file at the end of this statement.
        std::ofstream(argv[4], std::ios::binary) << text;
        return 0;
    }
    if (mode == "memory" && argc == 5) return memory(argv[2], argv[3], argv[4]);

    // Every remaining mode reads the whole file before either clock starts, so disk reading stays
    // out of both figures.
    const std::string text = readFile(argv[2]);
    const CatalogMarks marks;
    g_cpuStart = cpuMs();
    const auto start = Clock::now();
    if (mode == "m3u" || mode == "m3u1") {
        // The last argument is 2 for m3u and 1 for m3u1; nothing else differs between the two
        // modes.
        auto lists = parseM3UText(std::string_view(text), marks, {}, mode == "m3u" ? 2 : 1);
        const double ms = msSince(start);
        long long episodes = 0;
        // Records are the movies, the channels and the episodes of every series; the series
        // entries themselves add nothing.
        for (const auto& s : lists.series) episodes += s->episodes.size();
        report(mode.c_str(), ms, lists.movies.size() + lists.channels.size() + episodes, text.size());
    } else if (mode == "memchr") {
        std::size_t lines = 0;
        const char* p = text.data();
        const char* const end = p + text.size();
        // The same newline count as M3U_MemchrLineScan, the floor for any reader that walks the
        // lines.
        while ((p = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p))))) {
            ++lines;
            ++p;
        }
        report("memchr", msSince(start), (long long)lines, text.size());
    } else if (mode == "vod" || mode == "series") {
        auto list = xtream::readContents(text, mode == "vod" ? ContentsType::movie : ContentsType::series, marks);
        report(mode.c_str(), msSince(start), list.ok() ? list->size() : -1, text.size());
    } else if (mode == "live") {
        auto list = xtream::readChannels(text, marks);
        report("live", msSince(start), list.ok() ? list->size() : -1, text.size());
    } else if (mode == "simdjson") {
        simdjson::dom::parser parser;
        simdjson::dom::element root;
        auto error = parser.parse(text.data(), text.size(), true).get(root);
        // Records here are the elements of the root array, or -1 when parsing fails.
        report("simdjson", msSince(start), error ? -1 : (long long)root.get_array().size(), text.size());
    } else if (mode == "search" && argc == 4) {
        auto list = xtream::readContents(text, ContentsType::movie, marks).valueOr({});
        const auto built = Clock::now();
        // Building the index and running the first query are each timed on their own clock,
        // reading the reply counts toward neither, and this mode prints its own line without
        // cpu_ms.
        const auto index = TitleIndex::of(list);
        const double buildMs = msSince(built);
        const auto queried = Clock::now();
        const auto hits = index.find(QString::fromUtf8(argv[3]));
        const double queryMs = msSince(queried);
        std::printf("{\"mode\":\"search\",\"titles\":%lld,\"build_ms\":%.2f,\"first_query_ms\":%.3f,\"hits\":%zu}\n",
                    (long long)list.size(), buildMs, queryMs, hits.size());
    } else {
        // Any mode not matched above ends here with status 2, including search given no query.
        std::fprintf(stderr, "catalog_cold: unknown mode %s\n", mode.c_str());
        return 2;
    }
    return 0;
}
