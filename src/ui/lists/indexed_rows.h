#pragma once
// What a list model over a catalogue list keeps: the list itself (implicitly shared, so
// holding it never copies the records) and, row by row, the position in it of the record
// the row shows. A new row set is moved in whole; the model wraps that move in its reset.
#include <QList>
#include <QString>
#include <QVector>

#include <memory>
#include <string_view>
#include <utility>

#include "core/let_go.h"

template <class T>
class IndexedRows {
public:
    using Ptr = std::shared_ptr<T>;
    using List = QList<Ptr>;

    int count() const { return int(rows_.size()); }
    bool isEmpty() const { return rows_.isEmpty(); }

    // Takes the list and the row positions by move: neither is copied.
    void assign(List source, QVector<int> rows)
    {
        tavlo::letGoInBackground(std::exchange(source_, std::move(source)));
        rows_ = std::move(rows);
    }

    // The same list with some records replaced by changed copies at their positions (a
    // mark): the rows stay as they are. False, and nothing changed, when `source` is not of
    // the same size.
    bool replaceSource(List source)
    {
        if (source.size() != source_.size()) return false;
        tavlo::letGoInBackground(std::exchange(source_, std::move(source)));
        return true;
    }

    // The record that `row` shows; nullptr for a row out of range or a position the list
    // does not have.
    Ptr at(int row) const
    {
        if (row < 0 || row >= rows_.size()) return nullptr;
        const int i = rows_.at(row);
        return i >= 0 && i < source_.size() ? source_.at(i) : nullptr;
    }

    // The first row showing the record with this id, or -1. Compares the ids as the UTF-8
    // the records keep them in, without taking a reference to each record on the way.
    int rowOf(const QString& id) const
    {
        const QByteArray wanted = id.toUtf8();
        const std::string_view bytes(wanted.constData(), std::size_t(wanted.size()));
        for (int row = 0; row < rows_.size(); ++row) {
            const int i = rows_.at(row);
            if (i < 0 || i >= source_.size()) continue;
            const Ptr& item = source_.at(i);
            if (item && item->id.utf8() == bytes) return row;
        }
        return -1;
    }

    const List& source() const { return source_; }
    const QVector<int>& rows() const { return rows_; }

private:
    // The list it held last, when no one else holds it, ends on a worker (see let_go.h):
    // a favourite mark with 200 000 channels dropped 200 000 references on the UI thread.
    List source_;
    QVector<int> rows_;
};
