/*
 * Serves a series' seasons and the episodes of one season to the views as flat list models. The
 * season model holds its own list. The episode model holds a shared episode list plus the
 * positions of the rows it shows. Both models replace their contents wholesale with a model reset.
 * They emit countChanged only when the size actually differs, so three seasons swapped for three
 * others redraw the rows without a count change. Marks on episodes are redrawn through
 * dataChanged, with no reset.
 */
#include "ui/detail/season_list_model.h"

SeasonListModel::SeasonListModel(QObject* parent) : QAbstractListModel(parent) {}

int SeasonListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invisible root has rows, and any child index reports zero.
    return parent.isValid() ? 0 : count();
}

QVariant SeasonListModel::data(const QModelIndex& index, int role) const
{
    // at() is bounds-checked, so an invalid index (row -1) gives a null season and an empty value.
    const SeasonPtr season = at(index.row());
    if (!index.isValid() || !season) return {};
    switch (role) {
        case Qt::DisplayRole:
        case TitleRole:
            return season->title;
        case NumberRole:
            return season->seasonNumber;
        case CoverRole:
            return season->cover;
        default:
            return {};
    }
}

QHash<int, QByteArray> SeasonListModel::roleNames() const
{
    return {{TitleRole, "title"}, {NumberRole, "seasonNumber"}, {CoverRole, "cover"}};
}

void SeasonListModel::setSeasons(SeasonList seasons)
{
    // The size is taken before the reset so countChanged fires only when the size really moves.
    const int before = count();
    beginResetModel();
    seasons_ = std::move(seasons);
    endResetModel();
    if (before != count()) emit countChanged();
}

SeasonPtr SeasonListModel::at(int row) const
{
    // An out-of-range row gives a null season rather than an assert, which lets data() and callers
    // test for null.
    return row >= 0 && row < seasons_.size() ? seasons_.at(row) : nullptr;
}

EpisodeListModel::EpisodeListModel(QObject* parent) : QAbstractListModel(parent) {}

int EpisodeListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant EpisodeListModel::data(const QModelIndex& index, int role) const
{
    const EpisodePtr episode = at(index.row());
    if (!index.isValid() || !episode) return {};
    switch (role) {
        case IdRole:
            return episode->id;
        case Qt::DisplayRole:
        case TitleRole:
            return episode->title;
        case OverviewRole:
            return episode->overview;
        case IconRole:
            return episode->icon;
        case ProgressRole:
            return episode->progress;
        case LikedRole:
            return episode->liked;
        case WatchedRole:
            return episode->watched;
        default:
            return {};
    }
}

QHash<int, QByteArray> EpisodeListModel::roleNames() const
{
    return {{IdRole, "episodeId"},      {TitleRole, "title"}, {OverviewRole, "overview"}, {IconRole, "icon"},
            {ProgressRole, "progress"}, {LikedRole, "liked"}, {WatchedRole, "watched"}};
}

void EpisodeListModel::setRows(EpisodeList source, QVector<int> rows)
{
    const int before = count();
    beginResetModel();
    // The episode list is kept shared; only the positions belong to this model.
    rows_.assign(std::move(source), std::move(rows));
    endResetModel();
    if (before != count()) emit countChanged();
}

EpisodePtr EpisodeListModel::at(int row) const
{
    return rows_.at(row);
}

void EpisodeListModel::marksChanged()
{
    // Only the three mark roles of rows 0 to count-1 are announced. An empty model is skipped
    // because index(-1) would be invalid.
    if (!rows_.isEmpty()) emit dataChanged(index(0), index(count() - 1), {ProgressRole, LikedRole, WatchedRole});
}
