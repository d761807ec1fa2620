/*
 * Applies the same scheme as the channel list to movies or series. IndexedRows keeps the shared
 * catalogue list and the selected positions, contentRows filters and orders those positions, and
 * contentCounts totals the real categories and the four pseudo-categories. Beyond setRows,
 * reorderRows handles a new order of the same selection with one dataChanged over every row
 * instead of row insertions, removals or a reset. marksChanged redraws progress, liked and watched
 * for every row.
 */
#include "ui/lists/content_list_model.h"

#include <algorithm>

#include "repositories/util_repository.h"

ContentListModel::ContentListModel(QObject* parent) : RowSetModel(parent) {}

int ContentListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : shownRows(count());
}

QVariant ContentListModel::data(const QModelIndex& index, int role) const
{
    // at() returns null for any row outside the selection, so an invalid index (row -1) also
    // yields an empty QVariant.
    const ContentPtr content = at(index.row());
    if (!index.isValid() || !content) return {};
    switch (role) {
        case IdRole:
            return content->id;
        case Qt::DisplayRole:
        case TitleRole:
            return content->title;
        case IconRole:
            return content->icon;
        case RatingRole:
            return content->rating;
        case ProgressRole:
            return content->progress;
        case LikedRole:
            return content->liked;
        case WatchedRole:
            return content->watched;
        case AdultRole:
            return UtilRepository::isAdult(content->title);
        default:
            return {};
    }
}

QHash<int, QByteArray> ContentListModel::roleNames() const
{
    return {{IdRole, "contentId"},      {TitleRole, "title"}, {IconRole, "icon"},       {RatingRole, "rating"},
            {ProgressRole, "progress"}, {LikedRole, "liked"}, {WatchedRole, "watched"}, {AdultRole, "adult"}};
}

void ContentListModel::setRows(ContentList source, QVector<int> rows)
{
    const int before = count();
    // The old count and the new selection size decide, inside replaceRows, whether this is a
    // reset, a growth or a shrink.
    replaceRows(before, int(rows.size()), [&] { rows_.assign(std::move(source), std::move(rows)); });
    if (before != count()) emit countChanged();
}

void ContentListModel::reorderRows(ContentList source, QVector<int> rows)
{
    // Equal size plus the same underlying array (an identical shared list) counts as a reorder.
    // Anything else, such as a search that changes the row count, falls back to setRows.
    if (rows.size() != count() || source.constData() != rows_.source().constData()) {
        setRows(std::move(source), std::move(rows));
        return;
    }
    // The row count is unchanged, so there is no reset and no row signal. The one dataChanged
    // below names no roles, telling views that every role may differ.
    rows_.assign(std::move(source), std::move(rows));
    if (count() > 0) emit dataChanged(index(0), index(count() - 1));
}

ContentPtr ContentListModel::at(int row) const
{
    return rows_.at(row);
}

int ContentListModel::rowOf(const QString& id) const
{
    return rows_.rowOf(id);
}

void ContentListModel::marksChanged()
{
    // Only the roles a mark can change are named, so views leave titles, icons and ratings as
    // drawn.
    if (!rows_.isEmpty()) emit dataChanged(index(0), index(count() - 1), {ProgressRole, LikedRole, WatchedRole});
}

bool ContentListModel::marksChanged(ContentList source)
{
    // A source of a different size changes nothing and returns false, leaving the caller to send
    // new rows.
    if (!rows_.replaceSource(std::move(source))) return false;
    marksChanged();
    return true;
}

namespace {

template <class Key, class Less>
void orderBy(QVector<int>& rows, const ContentList& contents, Key key, Less less)
{
    using K = decltype(key(*contents.front()));
    std::vector<std::pair<K, int>> keyed;
    keyed.reserve(rows.size());
    for (int i : rows) keyed.emplace_back(key(*contents.at(i)), i);
    // A stable sort on precomputed keys computes each key once and keeps equal keys in catalogue
    // order.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [&less](const auto& a, const auto& b) { return less(a.first, b.first); });
    for (qsizetype k = 0; k < rows.size(); ++k) rows[k] = keyed[k].second;
}

}  // namespace

QVector<int> contentRows(const ContentList& contents, const ContentRowsQuery& query)
{
    QVector<int> rows;
    const QString& id = query.categoryId;
    const bool all = id == QLatin1String("all");
    // "continue-watching" selects items with any progress above zero.
    const bool resume = id == QLatin1String("continue-watching");
    const bool recent = id == QLatin1String("recent");
    const bool favorites = id == QLatin1String("favorites");
    // Only "all" can keep every item, so only then is the full size reserved.
    if (all) rows.reserve(contents.size());
    for (int i = 0; i < contents.size(); ++i) {
        const ContentModel* item = contents.at(i).get();
        if (!item) continue;
        const bool inCategory = all         ? true
                                : resume    ? item->progress > 0
                                : recent    ? item->watched
                                : favorites ? item->liked
                                            : item->categoryId == id;
        if (!inCategory) continue;
        if (!query.search.isEmpty() && !item->title.contains(query.search, Qt::CaseInsensitive)) continue;
        rows.append(i);
    }
    switch (query.order) {
        // The catalogue's order is the order the loop collected, so nothing is sorted.
        case ContentOrder::number:
            break;
        case ContentOrder::added:
            orderBy(
                rows, contents, [](const ContentModel& c) { return c.added.toLongLong(); }, std::less<qint64>());
            break;
        case ContentOrder::rating:
            orderBy(
                rows, contents, [](const ContentModel& c) { return c.rating.isEmpty() ? 0.0 : c.rating.toDouble(); },
                std::greater<double>());
            break;
        case ContentOrder::aToZ:
            orderBy(
                rows, contents, [](const ContentModel& c) { return c.title.toString().toLower(); },
                std::less<QString>());
            break;
        case ContentOrder::zToA:
            orderBy(
                rows, contents, [](const ContentModel& c) { return c.title.toString().toLower(); },
                std::greater<QString>());
            break;
    }
    return rows;
}

CategoryCounts contentCounts(const ContentList& contents)
{
    CategoryCounts counts;
    int resume = 0;
    int watched = 0;
    int liked = 0;
    for (const ContentPtr& item : contents) {
        if (!item) continue;
        resume += item->progress > 0 ? 1 : 0;
        watched += item->watched ? 1 : 0;
        liked += item->liked ? 1 : 0;
    }
    // Real categories are added first; the inserts below overwrite any category whose id matches a
    // pseudo id.
    addCategoryCounts(counts, contents);
    // "all" counts null entries too, while the three other pseudo counts skipped them.
    counts.insert(QStringLiteral("all"), int(contents.size()));
    counts.insert(QStringLiteral("continue-watching"), resume);
    counts.insert(QStringLiteral("recent"), watched);
    counts.insert(QStringLiteral("favorites"), liked);
    return counts;
}
