// libFuzzer target for the Xtream Codes reply readers.
#include "catalog/xtream_readers.h"

#include <cstdint>
#include <string_view>

// Feeds one body to every Xtream reader in turn and discards all results, so only crashes and
// aborts count.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tavlo;
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    // Built once for all runs, and every key answers the same text, mixing plain ids, "-fraction"
    // resume entries and a trailing comma.
    static const CatalogMarks marks =
        CatalogMarks::read([](const QString&) { return QStringLiteral("1,2-0.5,3:4-0.1,"); });
    // The parent series, whose id "3" matches an entry of the marks.
    ContentModel series;
    series.id = QStringLiteral("3");
    series.title = QStringLiteral("S");
    (void)xtream::readCategories(body, ContentsType::channel, {});
    (void)xtream::readContents(body, ContentsType::movie, marks);
    (void)xtream::readContents(body, ContentsType::series, marks);
    (void)xtream::readChannels(body, marks);
    (void)xtream::readPrograms(body, 1700000000, 3600, QTimeZone::utc());
    (void)xtream::readDetailsInfo(body, ContentsType::movie);
    (void)xtream::readSeriesEpisodes(body, series, marks);
    return 0;
}
