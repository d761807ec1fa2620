/*
 * Exposes a selection of channels to views. The full channel list stays in IndexedRows and each
 * model row maps to a position in it, so row N shows source[rows[N]]. channelRows builds that
 * selection from a query and channelCounts builds the per-category totals; both only read their
 * inputs. setRows hands a new list and selection to RowSetModel::replaceRows, which picks between
 * a reset and an in-place change. marksChanged redraws the liked flag across all rows.
 */
#include "ui/lists/channel_list_model.h"

#include <algorithm>

#include "repositories/util_repository.h"

ChannelListModel::ChannelListModel(QObject* parent) : RowSetModel(parent) {}

int ChannelListModel::rowCount(const QModelIndex& parent) const
{
    // shownRows caps the total at RowSetModel's limit while replaceRows is between its signals, so
    // a view never counts rows that have not been announced yet.
    return parent.isValid() ? 0 : shownRows(count());
}

QVariant ChannelListModel::data(const QModelIndex& index, int role) const
{
    // at() returns null for any row outside the selection, so an invalid index (row -1) also ends
    // in the empty QVariant below.
    const ChannelPtr channel = at(index.row());
    if (!index.isValid() || !channel) return {};
    switch (role) {
        case IdRole:
            return channel->id;
        case Qt::DisplayRole:
        case TitleRole:
            return channel->title;
        case IconRole:
            return channel->icon;
        case NumberRole:
            // The number is the row's position in the current selection plus one, not a value
            // stored on the channel, so it renumbers after each search or sort.
            return index.row() + 1;
        case ArchiveRole:
            return channel->tvArchive;
        case LikedRole:
            return channel->liked;
        case AdultRole:
            return UtilRepository::isAdult(channel->title);
        default:
            return {};
    }
}

QHash<int, QByteArray> ChannelListModel::roleNames() const
{
    return {{IdRole, "channelId"},    {TitleRole, "title"}, {IconRole, "icon"},  {NumberRole, "number"},
            {ArchiveRole, "archive"}, {LikedRole, "liked"}, {AdultRole, "adult"}};
}

void ChannelListModel::setRows(ChannelList source, QVector<int> rows)
{
    const int before = count();
    // before is the old row count and rows.size() the new one. The lambda runs inside replaceRows
    // at the point its signals need, and after it count() reports the new size.
    replaceRows(before, int(rows.size()), [&] { rows_.assign(std::move(source), std::move(rows)); });
    if (before != count()) emit countChanged();
}

ChannelPtr ChannelListModel::at(int row) const
{
    return rows_.at(row);
}

int ChannelListModel::rowOf(const QString& id) const
{
    return rows_.rowOf(id);
}

void ChannelListModel::marksChanged()
{
    if (!rows_.isEmpty()) emit dataChanged(index(0), index(count() - 1), {LikedRole});
}

bool ChannelListModel::marksChanged(ChannelList source)
{
    // A source of a different size leaves the held list and rows untouched and returns false, so
    // old positions are never read against a list of another shape.
    if (!rows_.replaceSource(std::move(source))) return false;
    marksChanged();
    return true;
}

QVector<int> channelRows(const ChannelList& channels, const ChannelRowsQuery& query)
{
    QVector<int> rows;
    // Only "all" can select every channel, so only then is the full size reserved up front.
    rows.reserve(query.categoryId == QLatin1String("all") ? channels.size() : 0);
    const bool all = query.categoryId == QLatin1String("all");
    const bool recent = query.categoryId == QLatin1String("recent");
    const bool favorites = query.categoryId == QLatin1String("favorites");
    for (int i = 0; i < channels.size(); ++i) {
        const ChannelModel* channel = channels.at(i).get();
        if (!channel) continue;
        // The pseudo-categories test a property instead of categoryId: "recent" checks membership
        // in the watched id set and "favorites" checks the liked flag.
        const bool inCategory = all         ? true
                                : recent    ? query.watched.contains(channel->id)
                                : favorites ? channel->liked
                                            : channel->categoryId == query.categoryId;
        if (!inCategory) continue;
        // An empty search keeps every row; otherwise it is a case-insensitive substring test, so
        // "new" keeps "News 24".
        if (!query.search.isEmpty() && !channel->title.contains(query.search, Qt::CaseInsensitive)) continue;
        rows.append(i);
    }
    const bool ascending = query.sort == QLatin1String("a-z");
    if (ascending || query.sort == QLatin1String("z-a")) {
        // Lower-case each title once, then order the rows by it; equal titles keep the
        // playlist's order.
        std::vector<std::pair<QString, int>> keyed;
        keyed.reserve(rows.size());
        // Each title is lower-cased once into its key here rather than on every comparison the
        // sort makes.
        for (int i : rows) keyed.emplace_back(channels.at(i)->title.toString().toLower(), i);
        // stable_sort keeps equal keys in index order, so two channels both titled "Sport" keep
        // the playlist's order under "a-z" and "z-a" alike.
        std::stable_sort(keyed.begin(), keyed.end(), [ascending](const auto& a, const auto& b) {
            return ascending ? a.first < b.first : b.first < a.first;
        });
        // keyed holds exactly the selected rows, so writing them back position by position
        // replaces the selection with its sorted order.
        for (qsizetype k = 0; k < rows.size(); ++k) rows[k] = keyed[k].second;
    }
    return rows;
}

CategoryCounts channelCounts(const ChannelList& channels)
{
    CategoryCounts counts;
    int watched = 0;
    int liked = 0;
    for (const ChannelPtr& channel : channels) {
        if (!channel) continue;
        watched += channel->watched ? 1 : 0;
        liked += channel->liked ? 1 : 0;
    }
    // addCategoryCounts adds the real categories first; the inserts below then overwrite any
    // category whose id is "all", "recent" or "favorites".
    addCategoryCounts(counts, channels);
    // "all" is the list size including null entries, while "recent" and "favorites" were counted
    // skipping nulls.
    counts.insert(QStringLiteral("all"), int(channels.size()));
    counts.insert(QStringLiteral("recent"), watched);
    counts.insert(QStringLiteral("favorites"), liked);
    return counts;
}
