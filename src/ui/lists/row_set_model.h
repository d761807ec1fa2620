#pragma once
#include <QAbstractListModel>

#include <algorithm>
#include <utility>

// A list model whose rows are replaced as a whole set (a category chosen, a search typed).
class RowSetModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

protected:
    // Rows a view may see: while a new set goes in, fewer than the storage holds.
    int shownRows(int stored) const { return limit_ < 0 ? stored : std::min(limit_, stored); }

    // Puts a new row set in: `assign()` moves it into the model's storage. The rows both
    // sets have are changed in place and the rest added or taken away at the end, so a
    // view keeps the delegates it shows and only rebinds them, where a reset would destroy
    // and build every one (most of the UI thread's work when a list's rows change). From or
    // to an empty list it is a reset. Every signal tells the truth at the moment it is sent:
    // a longer set is shown first at the old length (changed), then extended; a shorter one
    // is first cut to the new length (the old rows), then changed.
    template <class Assign>
    void replaceRows(int before, int after, Assign&& assign)
    {
        if (before == 0 || after == 0) {
            beginResetModel();
            std::forward<Assign>(assign)();
            endResetModel();
            return;
        }
        if (after >= before) {
            limit_ = before;
            std::forward<Assign>(assign)();
            emit dataChanged(index(0), index(before - 1));
            if (after > before) beginInsertRows({}, before, after - 1);
            limit_ = -1;
            if (after > before) endInsertRows();
        } else {
            beginRemoveRows({}, after, before - 1);
            limit_ = after;
            endRemoveRows();
            std::forward<Assign>(assign)();
            limit_ = -1;
            emit dataChanged(index(0), index(after - 1));
        }
    }

private:
    int limit_ = -1;
};
