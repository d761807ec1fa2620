#include "ui/detail/catalog_search.h"

#include <mutex>
#include <vector>

namespace {

QVector<int> rowsOf(const tavlo::TitleIndex& index, QStringView query)
{
    std::vector<std::uint32_t> positions;
    index.find(query, positions);
    QVector<int> rows;
    rows.reserve(qsizetype(positions.size()));
    for (std::uint32_t position : positions) rows.append(int(position));
    return rows;
}

// A null record is indexed under an empty title (it never matches), so positions stay
// positions in the list.
template <class Record>
QStringList titlesOf(const QList<std::shared_ptr<Record>>& records)
{
    QStringList titles;
    titles.reserve(records.size());
    for (const auto& record : records) titles.append(record ? record->title : QString());
    return titles;
}

}  // namespace

template <class Record>
CatalogTitleIndex::Identity CatalogTitleIndex::Identity::of(const QList<std::shared_ptr<Record>>& list)
{
    Identity id;
    id.data = list.constData();
    id.size = list.size();
    if (!list.isEmpty()) {
        id.first = std::shared_ptr<const void>(list.front());
        id.last = std::shared_ptr<const void>(list.back());
    }
    return id;
}

template <class Record>
bool CatalogTitleIndex::Identity::matches(const QList<std::shared_ptr<Record>>& list) const
{
    if (list.constData() != data || list.size() != size) return false;
    if (list.isEmpty()) return true;
    // The list's memory could have been freed and reused: its end records must be the same
    // living records.
    return first.lock() == std::shared_ptr<const void>(list.front()) &&
           last.lock() == std::shared_ptr<const void>(list.back());
}

CatalogTitleIndex::CatalogTitleIndex(const SearchCatalog& catalog)
    : channels_(titlesOf(catalog.channels)),
      movies_(titlesOf(catalog.movies)),
      series_(titlesOf(catalog.series)),
      channelList_(Identity::of(catalog.channels)),
      movieList_(Identity::of(catalog.movies)),
      seriesList_(Identity::of(catalog.series))
{}

SearchRows CatalogTitleIndex::find(QStringView query) const
{
    SearchRows rows;
    if (query.isEmpty()) return rows;
    rows.channels = rowsOf(channels_, query);
    rows.movies = rowsOf(movies_, query);
    rows.series = rowsOf(series_, query);
    return rows;
}

bool CatalogTitleIndex::covers(const SearchCatalog& catalog) const
{
    return channelList_.matches(catalog.channels) && movieList_.matches(catalog.movies) &&
           seriesList_.matches(catalog.series);
}

std::shared_ptr<const CatalogTitleIndex> catalogTitleIndex(const SearchCatalog& catalog)
{
    // One index is kept: the catalogue of the active playlist. Builds happen under their
    // own lock so that a search of the kept index never waits for one.
    static std::mutex keptLock;
    static std::shared_ptr<const CatalogTitleIndex> kept;
    static std::mutex buildLock;
    {
        std::lock_guard<std::mutex> guard(keptLock);
        if (kept && kept->covers(catalog)) return kept;
    }
    std::lock_guard<std::mutex> building(buildLock);
    {
        // Another caller may have built it while this one waited.
        std::lock_guard<std::mutex> guard(keptLock);
        if (kept && kept->covers(catalog)) return kept;
    }
    auto index = std::make_shared<const CatalogTitleIndex>(catalog);
    std::lock_guard<std::mutex> guard(keptLock);
    kept = index;
    return index;
}
