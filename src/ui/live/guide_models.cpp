#include "ui/live/guide_models.h"

#include <algorithm>
#include <functional>

QVariant GuideRowModel::data(const QModelIndex& index, int role) const
{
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
    return {{NumberRole, "number"},   {ChannelIdRole, "channelId"}, {NameRole, "name"},  {LogoRole, "logo"},
            {ArchiveRole, "archive"}, {FocusedRole, "focused"},     {EmptyRole, "empty"}};
}

// A new set of items replaces the old one with as little churn as possible: the items both
// have in common change their values, and only the difference is inserted or removed, so the
// view keeps its delegates instead of rebuilding every one on each move.
template <class Model, class List>
void replaceItems(Model& model, List& items, List next, const std::function<void()>& countChanged)
{
    const int before = int(items.size());
    const int after = int(next.size());
    if (after < before) {
        model.beginRemove(after, before - 1);
        items.resize(after);
        model.endRemove();
    }
    const int common = std::min(before, after);
    if (after > before) {
        model.beginInsert(before, after - 1);
        items = std::move(next);
        model.endInsert();
    } else {
        items = std::move(next);
    }
    if (common > 0) model.changed(0, common - 1);
    if (before != after) countChanged();
}

void GuideRowModel::setRows(QVector<GuideRow> rows)
{
    replaceItems(*this, rows_, std::move(rows), [this] { emit countChanged(); });
}

QVariant GuideBlockModel::data(const QModelIndex& index, int role) const
{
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
    return {{RowRole, "row"},     {XRole, "blockX"},        {WidthRole, "blockWidth"},
            {TitleRole, "title"}, {TimeRole, "time"},       {OnAirRole, "onAir"},
            {PastRole, "past"},   {ArchiveRole, "archive"}, {FocusedRole, "focused"}};
}

void GuideBlockModel::setBlocks(QVector<GuideBlock> blocks)
{
    replaceItems(*this, blocks_, std::move(blocks), [this] { emit countChanged(); });
}
