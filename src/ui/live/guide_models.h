#pragma once
// The TV guide's two small models: the channel rows on screen and the programme blocks of
// those rows within the hours on screen. Only what is on screen exists as items; after every
// move the guide screen hands each its new items, and only the difference in number is
// inserted or removed.
#include <QAbstractListModel>
#include <QVector>
#include <QtQml/qqmlregistration.h>

struct GuideRow {
    int number = 0;  // the channel's place in the category, from 1
    QString channelId;
    QString name;
    QString logo;
    bool archive = false;
    bool focused = false;
    bool empty = false;  // the guide has no programme for it
};

struct GuideBlock {
    int row = 0;   // the row on screen
    double x = 0;  // left edge and width as fractions of the hours on screen
    double width = 0;
    QString title;
    QString time;  // "20:00 – 21:30"
    bool onAir = false;
    bool past = false;
    bool archive = false;  // over, on a channel with an archive
    bool focused = false;
};

class GuideRowModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the guide screen")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { NumberRole = Qt::UserRole + 1, ChannelIdRole, NameRole, LogoRole, ArchiveRole, FocusedRole, EmptyRole };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(rows_.size()); }
    void setRows(QVector<GuideRow> rows);
    const QVector<GuideRow>& rows() const { return rows_; }
    // For the shared item replacement (guide_models.cpp).
    void beginInsert(int first, int last) { beginInsertRows({}, first, last); }
    void endInsert() { endInsertRows(); }
    void beginRemove(int first, int last) { beginRemoveRows({}, first, last); }
    void endRemove() { endRemoveRows(); }
    void changed(int first, int last) { emit dataChanged(index(first), index(last)); }
signals:
    void countChanged();

private:
    QVector<GuideRow> rows_;
};

class GuideBlockModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the guide screen")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        RowRole = Qt::UserRole + 1,
        XRole,
        WidthRole,
        TitleRole,
        TimeRole,
        OnAirRole,
        PastRole,
        ArchiveRole,
        FocusedRole
    };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(blocks_.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(blocks_.size()); }
    void setBlocks(QVector<GuideBlock> blocks);
    const QVector<GuideBlock>& blocks() const { return blocks_; }
    // For the shared item replacement (guide_models.cpp).
    void beginInsert(int first, int last) { beginInsertRows({}, first, last); }
    void endInsert() { endInsertRows(); }
    void beginRemove(int first, int last) { beginRemoveRows({}, first, last); }
    void endRemove() { endRemoveRows(); }
    void changed(int first, int last) { emit dataChanged(index(first), index(last)); }
signals:
    void countChanged();

private:
    QVector<GuideBlock> blocks_;
};
