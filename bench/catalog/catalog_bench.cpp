// Warm figures: each benchmark repeats its work in one process.
//   M3U 200 000 entries → the six lists, against a plain memchr scan of every line end;
//   get_vod_streams 100 000 movies → records, against simdjson's parse alone;
//   title search over 200 000 titles per query.
#include "catalog_data.h"

#include "catalog/m3u_parser.h"
#include "catalog/m3u_saved_copy.h"
#include "catalog/title_index.h"
#include "catalog/xtream_readers.h"
#include "models/json_map.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

using namespace tavlo;

// Built on the first call and kept for the process, so every benchmark parses the same 200
// 000-entry text, and its generation happens before any timed loop.
const std::string& m3uText()
{
    static const std::string text = catalog_bench::makeM3U(200000);
    return text;
}

const std::string& vodText()
{
    static const std::string text = catalog_bench::makeVodStreams(100000);
    return text;
}

// A user with some history: 200 favourites and watched items of each kind.
const CatalogMarks& someMarks()
{
    // The lambda fills ids with 100000, 100037, 100074 and so on, and resume with 100000-0.50,
    // 100041-0.50 and so on, each ending in a comma; the reader gets resume for any key starting
    // with "continue" and ids for every other key.
    static const CatalogMarks marks = [] {
        QString ids, resume;
        for (int i = 0; i < 200; ++i) {
            ids += QString::number(100000 + i * 37) + ",";
            resume += QString::number(100000 + i * 41) + "-0.50,";
        }
        return CatalogMarks::read([&](const QString& key) { return key.startsWith("continue") ? resume : ids; });
    }();
    return marks;
}

void M3U_SixLists(benchmark::State& state)
{
    const auto& text = m3uText();
    for (auto _ : state) {
        // someMarks() returns its stored marks after the first call, so calling it here adds
        // nothing measurable to the loop.
        auto lists = parseM3UText(std::string_view(text), someMarks());
        benchmark::DoNotOptimize(lists.channels.data());
        state.PauseTiming();  // dropping the lists is not part of reading them
        // Assigning an empty playlist frees the old lists while timing is paused; left to the end
        // of the scope, they would be freed inside the timed region.
        lists = M3UPlaylist();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
// UseRealTime reports wall-clock time, which for work spread over several threads differs from the
// benchmark thread's CPU time; MinTime(3) keeps the benchmark running for at least three seconds.
BENCHMARK(M3U_SixLists)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

void M3U_SixListsOneThread(benchmark::State& state)
{
    const auto& text = m3uText();
    for (auto _ : state) {
        // Identical to M3U_SixLists except that the last argument is 1 instead of its default, the
        // same value catalog_cold's m3u1 mode passes.
        auto lists = parseM3UText(std::string_view(text), someMarks(), {}, 1);
        benchmark::DoNotOptimize(lists.channels.data());
        state.PauseTiming();
        lists = M3UPlaylist();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(M3U_SixListsOneThread)->Unit(benchmark::kMillisecond)->MinTime(3);

void M3U_MemchrLineScan(benchmark::State& state)
{
    const auto& text = m3uText();
    for (auto _ : state) {
        std::size_t lines = 0;
        const char* p = text.data();
        const char* const end = p + text.size();
        // Each memchr starts just past the previous newline and the loop ends when none is left,
        // so "a\nb\n" counts 2 and a last line without a newline is not counted.
        while ((p = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p))))) {
            ++lines;
            ++p;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(M3U_MemchrLineScan)->Unit(benchmark::kMillisecond);

void Vod_Records(benchmark::State& state)
{
    const auto& text = vodText();
    xtream::ListParser parser;
    (void)xtream::readContents(text, ContentsType::movie, someMarks(), &parser);  // sizes the parser
    for (auto _ : state) {
        // Passing the warmed parser lets every iteration reuse what the first call sized;
        // Vod_RecordsOwnParser below passes none.
        auto list = xtream::readContents(text, ContentsType::movie, someMarks(), &parser);
        if (!list.ok()) state.SkipWithError("reply rejected");
        benchmark::DoNotOptimize(list);
        state.PauseTiming();
        list = ContentList();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(Vod_Records)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

void Vod_RecordsOwnParser(benchmark::State& state)
{
    const auto& text = vodText();
    for (auto _ : state) {
        auto list = xtream::readContents(text, ContentsType::movie, someMarks());
        benchmark::DoNotOptimize(list);
        state.PauseTiming();
        list = ContentList();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(Vod_RecordsOwnParser)->Unit(benchmark::kMillisecond);

void Vod_SimdjsonParseOnly(benchmark::State& state)
{
    const auto& text = vodText();
    simdjson::dom::parser parser;
    {
        simdjson::dom::element root;
        if (parser.parse(text.data(), text.size(), true).get(root))  // sizes the parser
            state.SkipWithError("not JSON");
    }
    for (auto _ : state) {
        simdjson::dom::element root;
        // The true argument lets simdjson copy the text into its own padded buffer, since a
        // std::string guarantees no padding past its end, so that copy is part of the timed work.
        auto error = parser.parse(text.data(), text.size(), true).get(root);
        benchmark::DoNotOptimize(error);
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(Vod_SimdjsonParseOnly)->Unit(benchmark::kMillisecond)->MinTime(3);

void Vod_SimdjsonParseFreshParser(benchmark::State& state)
{
    const auto& text = vodText();
    for (auto _ : state) {
        // A new parser in each iteration adds the allocation of its buffers to every parse, a cost
        // Vod_SimdjsonParseOnly avoids by reusing one parser.
        simdjson::dom::parser parser;
        simdjson::dom::element root;
        auto error = parser.parse(text.data(), text.size(), true).get(root);
        benchmark::DoNotOptimize(error);
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(Vod_SimdjsonParseFreshParser)->Unit(benchmark::kMillisecond);

// The saved copy of the playlist: its text as one JSON string, and back.
void M3U_SavedCopyEncode(benchmark::State& state)
{
    const auto& text = m3uText();
    for (auto _ : state) {
        QByteArray saved = encodeM3USavedCopy(text);
        benchmark::DoNotOptimize(saved.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(M3U_SavedCopyEncode)->Unit(benchmark::kMillisecond);

void M3U_SavedCopyDecode(benchmark::State& state)
{
    const QByteArray saved = encodeM3USavedCopy(m3uText());
    for (auto _ : state) {
        auto text = decodeM3USavedCopy(std::string_view(saved.constData(), std::size_t(saved.size())));
        benchmark::DoNotOptimize(text);
    }
    // Throughput here counts the encoded bytes that decoding reads, not the size of the playlist
    // text.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(saved.size()));
}
BENCHMARK(M3U_SavedCopyDecode)->Unit(benchmark::kMillisecond);

const TitleIndex& titleIndex()
{
    static const TitleIndex index = [] {
        QStringList titles;
        for (const auto& t : catalog_bench::makeTitles(200000)) titles << QString::fromStdString(t);
        return TitleIndex(titles);
    }();
    return index;
}

// DenseRange below passes each index, 0 to 7, as state.range(0); the last query is given as raw
// UTF-8 bytes and converted by QString::fromUtf8.
const char* const kQueries[] = {"a", "th", "the", "night", "dark star", "storm 12", "zzzz", "\xc3\xa9"};

void TitleSearch(benchmark::State& state)
{
    const auto& index = titleIndex();
    const QString query = QString::fromUtf8(kQueries[state.range(0)]);
    // hits lives outside the loop so its storage is reused between queries, and the label reports
    // its size after the last iteration.
    std::vector<std::uint32_t> hits;
    for (auto _ : state) {
        index.find(query, hits);
        benchmark::DoNotOptimize(hits.data());
    }
    state.SetLabel(std::string("\"") + kQueries[state.range(0)] + "\" " + std::to_string(hits.size()) + " hits");
}
BENCHMARK(TitleSearch)->DenseRange(0, int(std::size(kQueries)) - 1)->Unit(benchmark::kMicrosecond);

void TitleIndexBuild(benchmark::State& state)
{
    QStringList titles;
    // The titles are converted to QStrings once, so each iteration times only the TitleIndex
    // construction.
    for (const auto& t : catalog_bench::makeTitles(200000)) titles << QString::fromStdString(t);
    for (auto _ : state) {
        TitleIndex index(titles);
        benchmark::DoNotOptimize(index);
    }
}
BENCHMARK(TitleIndexBuild)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
