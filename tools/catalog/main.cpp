// tavlo-catalog: runs the catalogue's readers on a saved M3U playlist or Xtream Codes list
// reply and prints the resulting lists as JSON lines, one per category and per record, then
// a summary line. No network, no storage; the user's marks are empty.
//
//   tavlo-catalog m3u FILE
//   tavlo-catalog xtream movies|series|live FILE [--categories CATFILE]
#include "catalog/m3u_parser.h"
#include "catalog/xtream_readers.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

using namespace tavlo;

namespace {

constexpr const char* kUsage =
    "usage: tavlo-catalog m3u FILE\n"
    "       tavlo-catalog xtream movies|series|live FILE [--categories CATFILE]\n";

bool readFile(const char* path, std::string& out)
{
    std::FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::fprintf(stderr, "tavlo-catalog: cannot read %s: %s\n", path, std::strerror(errno));
        return false;
    }
    char buffer[1 << 16];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        out.append(buffer, n);
    const bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) {
        std::fprintf(stderr, "tavlo-catalog: cannot read %s\n", path);
        return false;
    }
    return true;
}

class Printer {
public:
    ~Printer() { flush(); }

    template <class List>
    qsizetype list(const char* name, const List& records)
    {
        for (const auto& record : records) {
            const std::string json = record->toJson();  // {"id":...}
            out_ += "{\"list\":\"";
            out_ += name;
            out_ += "\",";
            out_.append(json, 1, std::string::npos);
            out_ += '\n';
            if (out_.size() > (1u << 20))
                flush();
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

std::string summary(std::initializer_list<std::pair<const char*, long long>> counts)
{
    std::string s = "{\"summary\":{";
    bool first = true;
    for (const auto& [name, count] : counts) {
        if (!first)
            s += ',';
        first = false;
        s += '"';
        s += name;
        s += "\":";
        s += std::to_string(count);
    }
    return s + "}}";
}

int runM3U(const char* path)
{
    std::string text;
    if (!readFile(path, text))
        return 1;
    const M3UPlaylist p = parseM3UText(std::string_view(text));
    Printer out;
    const auto movieCategories = out.list(M3UPlaylist::kMovieCategories, p.movieCategories);
    const auto seriesCategories = out.list(M3UPlaylist::kSeriesCategories, p.seriesCategories);
    const auto channelCategories = out.list(M3UPlaylist::kChannelCategories, p.channelCategories);
    const auto movies = out.list(M3UPlaylist::kMovies, p.movies);
    const auto series = out.list(M3UPlaylist::kSeries, p.series);
    const auto channels = out.list(M3UPlaylist::kChannels, p.channels);
    long long episodes = 0;
    for (const auto& s : p.series)
        episodes += s->episods.size();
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

int fail(const char* path, const Error& error)
{
    std::fprintf(stderr, "tavlo-catalog: %s: %s\n", path, error.message.toUtf8().constData());
    return 1;
}

int runXtream(const std::string& kindName, const char* path, const char* categoriesPath)
{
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
    if (!readFile(path, text) || (categoriesPath && !readFile(categoriesPath, categoriesText)))
        return 1;
    const CatalogMarks noMarks;
    CategoryList categories;
    if (categoriesPath) {
        auto read = xtream::readCategories(categoriesText, kind, PseudoCategoryTexts{});
        if (!read)
            return fail(categoriesPath, read.error());
        categories = std::move(*read);
    }

    Printer out;
    const auto categoryCount = out.list(categoriesName, categories);
    qsizetype records = 0;
    if (kind == ContentsType::channel) {
        auto read = xtream::readChannels(text, noMarks);
        if (!read)
            return fail(path, read.error());
        records = out.list(recordsName, *read);
    } else {
        auto read = xtream::readContents(text, kind, noMarks);
        if (!read)
            return fail(path, read.error());
        records = out.list(recordsName, *read);
    }
    out.line(summary({{categoriesName, categoryCount}, {recordsName, records}}));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "m3u" && argc == 3)
        return runM3U(argv[2]);
    if (command == "xtream" && (argc == 4 || (argc == 6 && std::string_view(argv[4]) == "--categories")))
        return runXtream(argv[2], argv[3], argc == 6 ? argv[5] : nullptr);
    std::fputs(kUsage, stderr);
    return 2;
}
