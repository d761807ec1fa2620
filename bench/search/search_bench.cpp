// A search keystroke over 200 000 channels, 100 000 movies and 50 000 series with titles
// shaped like a provider's. SearchLookup is the worker's part (the three title indexes
// asked for the text); SearchApply is the UI thread's part (the answer handed to the three
// row models, one reset each); SearchIndexBuild is the one-time build when the search
// screen first meets the catalogue.
#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <string>

#include "catalog_data.h"
#include "ui/detail/catalog_search.h"
#include "ui/lists/channel_list_model.h"
#include "ui/lists/content_list_model.h"

namespace {

constexpr std::size_t kChannels = 200000, kMovies = 100000, kSeries = 50000;

const SearchCatalog& catalog()
{
    static const SearchCatalog lists = [] {
        SearchCatalog c;
        const auto titles = catalog_bench::makeTitles(kChannels + kMovies + kSeries);
        std::size_t t = 0;
        for (std::size_t i = 0; i < kChannels; ++i) {
            auto channel = std::make_shared<ChannelModel>();
            channel->id = QString::number(i);
            channel->title = QString::fromStdString(titles[t++]);
            c.channels.append(std::move(channel));
        }
        for (std::size_t i = 0; i < kMovies + kSeries; ++i) {
            auto content = std::make_shared<ContentModel>();
            content->id = QString::number(i);
            content->title = QString::fromStdString(titles[t++]);
            (i < kMovies ? c.movies : c.series).append(std::move(content));
        }
        return c;
    }();
    return lists;
}

// From the first letter of a search to a whole word, and one that matches nothing.
const char* const kQueries[] = {"a", "th", "the", "night", "dark star", "zzzz"};

void SearchLookup(benchmark::State& state)
{
    const auto index = catalogTitleIndex(catalog());
    const QString query = QString::fromUtf8(kQueries[state.range(0)]);
    SearchRows rows;
    for (auto _ : state) {
        rows = index->find(query);
        benchmark::DoNotOptimize(rows.channels.data());
    }
    state.SetLabel(std::string("\"") + kQueries[state.range(0)] + "\" " +
                   std::to_string(rows.channels.size() + rows.movies.size() + rows.series.size()) + " hits");
}
BENCHMARK(SearchLookup)->DenseRange(0, int(std::size(kQueries)) - 1)->Unit(benchmark::kMillisecond);

void SearchApply(benchmark::State& state)
{
    const auto index = catalogTitleIndex(catalog());
    const SearchRows rows = index->find(QString::fromUtf8(kQueries[state.range(0)]));
    ChannelListModel channels;
    ContentListModel movies, series;
    for (auto _ : state) {
        channels.setRows(catalog().channels, rows.channels);
        movies.setRows(catalog().movies, rows.movies);
        series.setRows(catalog().series, rows.series);
        benchmark::DoNotOptimize(channels.count());
    }
}
BENCHMARK(SearchApply)->DenseRange(0, int(std::size(kQueries)) - 1)->Unit(benchmark::kMicrosecond);

void SearchIndexBuild(benchmark::State& state)
{
    for (auto _ : state) {
        CatalogTitleIndex index(catalog());
        benchmark::DoNotOptimize(&index);
    }
}
BENCHMARK(SearchIndexBuild)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
