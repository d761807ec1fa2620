/*
 * Serves the TV guide's row and block lists to QML by role. Both models replace their items
 * wholesale through GuideItemModel::replaceItems. That method removes or inserts only the tail
 * that differs in length and marks every shared row as changed. Each setRows or setBlocks call
 * therefore leaves the view reusing the delegates it already has.
 */
#include "ui/live/guide_models.h"

#include <algorithm>

QVariant GuideRowModel::data(const QModelIndex& index, int role) const
{
    // A row past the end returns an empty QVariant rather than reading out of range.
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const GuideRow& r = rows_.at(index.row());
    switch (role) {
        case NumberRole:
            return r.number;
        case ChannelIdRole:
            return r.channelId;
        case NameRole:
            return r.name;
        case LogoRole:
            return r.logo;
        case ArchiveRole:
            return r.archive;
        case FocusedRole:
            return r.focused;
        case EmptyRole:
            return r.empty;
        default:
            return {};
    }
}

QHash<int, QByteArray> GuideRowModel::roleNames() const
{
    // These names are what QML delegates use for the values, and they must match the Role enum one
    // for one.
    return {{NumberRole, "number"},   {ChannelIdRole, "channelId"}, {NameRole, "name"},  {LogoRole, "logo"},
            {ArchiveRole, "archive"}, {FocusedRole, "focused"},     {EmptyRole, "empty"}};
}

template <class Item>
void GuideItemModel::replaceItems(QVector<Item>& items, QVector<Item> next)
{
    const int before = int(items.size());
    const int after = int(next.size());
    // Shrinking removes the tail rows first, so the model never reports more rows than it holds.
    // For example, going from 5 items to 3 removes rows 3–4.
    if (after < before) {
        beginRemoveRows({}, after, before - 1);
        items.resize(after);
        endRemoveRows();
    }
    const int common = std::min(before, after);
    // Growing assigns the new set inside the insert bracket, so the count rises only while the
    // view expects new rows. For example, going from 3 items to 5 inserts rows 3–4.
    if (after > before) {
        beginInsertRows({}, before, after - 1);
        items = std::move(next);
        endInsertRows();
    } else {
        items = std::move(next);
    }
    // Every shared row is reported as changed, with all roles, whether or not its values differ,
    // because nothing compares them. From 5 to 3 items, this covers rows 0–2.
    if (common > 0) emit dataChanged(index(0), index(common - 1));
    // The count property notifies only when the number of items really changed.
    if (before != after) emit countChanged();
}

void GuideRowModel::setRows(QVector<GuideRow> rows)
{
    replaceItems(rows_, std::move(rows));
}

QVariant GuideBlockModel::data(const QModelIndex& index, int role) const
{
    // Guards against rows beyond the current set of blocks.
    if (!index.isValid() || index.row() >= blocks_.size()) return {};
    const GuideBlock& b = blocks_.at(index.row());
    switch (role) {
        case RowRole:
            return b.row;
        case XRole:
            return b.x;
        case WidthRole:
            return b.width;
        case TitleRole:
            return b.title;
        case TimeRole:
            return b.time;
        case OnAirRole:
            return b.onAir;
        case PastRole:
            return b.past;
        case ArchiveRole:
            return b.archive;
        case FocusedRole:
            return b.focused;
        default:
            return {};
    }
}

QHash<int, QByteArray> GuideBlockModel::roleNames() const
{
    // The position roles are exposed as "blockX" and "blockWidth", so delegates must read those
    // names.
    return {{RowRole, "row"},     {XRole, "blockX"},        {WidthRole, "blockWidth"},
            {TitleRole, "title"}, {TimeRole, "time"},       {OnAirRole, "onAir"},
            {PastRole, "past"},   {ArchiveRole, "archive"}, {FocusedRole, "focused"}};
}

void GuideBlockModel::setBlocks(QVector<GuideBlock> blocks)
{
    // Called by the guide screen after each move with every block of the rows on screen.
    replaceItems(blocks_, std::move(blocks));
}
