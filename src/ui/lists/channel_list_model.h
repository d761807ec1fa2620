#pragma once
#include "ui/lists/row_set_model.h"
// The channels a live category shows, as a list model: the catalogue's channel list
// (shared, never copied) and the rows of it that the view shows, as indices. A new
// selection of rows arrives whole and is swapped in (RowSetModel::replaceRows).
#include <QSet>
#include <QVector>
#include <QtQml/qqmlregistration.h>

#include "models/channel_model.h"
#include "ui/lists/category_list_model.h"
#include "ui/lists/indexed_rows.h"

class ChannelListModel : public RowSetModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the live screen")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, TitleRole, IconRole, NumberRole, ArchiveRole, LikedRole, AdultRole };
    Q_ENUM(Role)

    explicit ChannelListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return rows_.count(); }

    void setRows(ChannelList source, QVector<int> rows);
    ChannelPtr at(int row) const;
    // The row showing the channel with this id, or -1.
    int rowOf(const QString& id) const;
    // The favourite marks changed: every row redraws its star.
    void marksChanged();
    // Marks changed by replacing records with changed copies at the same positions of a
    // list of the same size: the rows stay, every row redraws its star. False (nothing
    // done) when `source` is not such a list.
    bool marksChanged(ChannelList source);
    const ChannelList& source() const { return rows_.source(); }
    const QVector<int>& rows() const { return rows_.rows(); }

signals:
    void countChanged();

private:
    IndexedRows<ChannelModel> rows_;
};

// What chooses and orders the rows of a channel list.
struct ChannelRowsQuery {
    QString categoryId;     // "all", "recent", "favorites" or a category's id
    QSet<QString> watched;  // the watched channels' ids ("recent")
    QString search;         // titles must contain it, case ignored; "" keeps all
    QString sort;           // "a-z", "z-a", anything else keeps the playlist's order
};

// The rows of `channels` that `query` selects, in its order. Safe on any thread.
QVector<int> channelRows(const ChannelList& channels, const ChannelRowsQuery& query);
// Channels per category id, and under "all", "recent" (watched) and "favorites" (liked).
CategoryCounts channelCounts(const ChannelList& channels);
