#include "ui/live/guide_models.h"

QVariant GuideRowModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const GuideRow& r = rows_.at(index.row());
    switch (role) {
    case NumberRole: return r.number;
    case ChannelIdRole: return r.channelId;
    case NameRole: return r.name;
    case LogoRole: return r.logo;
    case ArchiveRole: return r.archive;
    case FocusedRole: return r.focused;
    case EmptyRole: return r.empty;
    default: return {};
    }
}

QHash<int, QByteArray> GuideRowModel::roleNames() const
{
    return {{NumberRole, "number"}, {ChannelIdRole, "channelId"}, {NameRole, "name"}, {LogoRole, "logo"},
            {ArchiveRole, "archive"}, {FocusedRole, "focused"}, {EmptyRole, "empty"}};
}

void GuideRowModel::setRows(QVector<GuideRow> rows)
{
    const bool countChanges = rows.size() != rows_.size();
    if (!countChanges && !rows.isEmpty()) {
        // The same number of rows: the delegates stay and only their values change.
        rows_ = std::move(rows);
        emit dataChanged(index(0), index(int(rows_.size()) - 1));
        return;
    }
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
    if (countChanges) emit countChanged();
}

QVariant GuideBlockModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= blocks_.size()) return {};
    const GuideBlock& b = blocks_.at(index.row());
    switch (role) {
    case RowRole: return b.row;
    case XRole: return b.x;
    case WidthRole: return b.width;
    case TitleRole: return b.title;
    case TimeRole: return b.time;
    case OnAirRole: return b.onAir;
    case PastRole: return b.past;
    case ArchiveRole: return b.archive;
    case FocusedRole: return b.focused;
    default: return {};
    }
}

QHash<int, QByteArray> GuideBlockModel::roleNames() const
{
    return {{RowRole, "row"},         {XRole, "blockX"},         {WidthRole, "blockWidth"},       {TitleRole, "title"},
            {TimeRole, "time"},       {OnAirRole, "onAir"}, {PastRole, "past"},         {ArchiveRole, "archive"},
            {FocusedRole, "focused"}};
}

void GuideBlockModel::setBlocks(QVector<GuideBlock> blocks)
{
    const qsizetype before = blocks_.size();
    if (before == blocks.size() && before > 0) {
        blocks_ = std::move(blocks);
        emit dataChanged(index(0), index(int(blocks_.size()) - 1));
        return;
    }
    beginResetModel();
    blocks_ = std::move(blocks);
    endResetModel();
    if (before != blocks_.size()) emit countChanged();
}
