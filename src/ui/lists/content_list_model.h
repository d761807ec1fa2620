#pragma once
#include "ui/lists/row_set_model.h"
// Movies or series as a list model: the catalogue's list (shared, never copied) and the
// rows of it that a view shows, as indices. A new selection of rows arrives whole and is
// swapped in (RowSetModel::replaceRows). Used by the movie and series browser and the search rows.
#include <QVector>
#include <QtQml/qqmlregistration.h>

#include "models/content_model.h"
#include "ui/lists/category_list_model.h"
#include "ui/lists/indexed_rows.h"

class ContentListModel : public RowSetModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the browsing screens")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole,
        IconRole,
        RatingRole,
        ProgressRole,
        LikedRole,
        WatchedRole,
        AdultRole
    };
    Q_ENUM(Role)

    explicit ContentListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return rows_.count(); }

    void setRows(ContentList source, QVector<int> rows);
    // The same number of rows of the same list in another order (an order change): every
    // row's data changes in place, so the view keeps its delegates and only redraws the
    // ones it shows (a reset re-creates each of them). Else as setRows.
    void reorderRows(ContentList source, QVector<int> rows);
    ContentPtr at(int row) const;
    int rowOf(const QString& id) const;
    // Favourite, watched or resume marks changed: every row redraws them.
    void marksChanged();
    // Marks changed by replacing records with changed copies at the same positions of a
    // list of the same size: the rows stay, every row redraws its marks. False (nothing
    // done) when `source` is not such a list.
    bool marksChanged(ContentList source);
    const ContentList& source() const { return rows_.source(); }
    const QVector<int>& rows() const { return rows_.rows(); }

signals:
    void countChanged();

private:
    IndexedRows<ContentModel> rows_;
};

// The five orders of the browser: the catalogue's, by "added" (ascending, as a whole
// number), by rating (descending, as a real number; empty is 0), A-Z and Z-A by the
// lower-cased title. Equal keys keep the catalogue's order.
enum class ContentOrder { number = 0, added, rating, aToZ, zToA };

struct ContentRowsQuery {
    QString categoryId;  // "all", "continue-watching", "recent", "favorites" or a category's id
    QString search;      // titles must contain it, case ignored; "" keeps all
    ContentOrder order = ContentOrder::number;
};

// The rows of `contents` that `query` selects, in its order. Safe on any thread.
QVector<int> contentRows(const ContentList& contents, const ContentRowsQuery& query);
// Items per category id, and under "all", "continue-watching" (progress > 0), "recent"
// (watched) and "favorites" (liked).
CategoryCounts contentCounts(const ContentList& contents);
