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

// What both guide models share: their number of items, and the replacement of every item
// by a new set with as little churn as possible.
class GuideItemModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : count(); }
    virtual int count() const = 0;
signals:
    void countChanged();

protected:
    // The items both sets have in common change their values, and only the difference is
    // inserted or removed, so the view keeps its delegates instead of rebuilding every one
    // on each move.
    template <class Item>
    void replaceItems(QVector<Item>& items, QVector<Item> next);
};

class GuideRowModel : public GuideItemModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the guide screen")
public:
    enum Role { NumberRole = Qt::UserRole + 1, ChannelIdRole, NameRole, LogoRole, ArchiveRole, FocusedRole, EmptyRole };
    using GuideItemModel::GuideItemModel;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const override { return int(rows_.size()); }
    void setRows(QVector<GuideRow> rows);
    const QVector<GuideRow>& rows() const { return rows_; }

private:
    QVector<GuideRow> rows_;
};

class GuideBlockModel : public GuideItemModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the guide screen")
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
    using GuideItemModel::GuideItemModel;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const override { return int(blocks_.size()); }
    void setBlocks(QVector<GuideBlock> blocks);
    const QVector<GuideBlock>& blocks() const { return blocks_; }

private:
    QVector<GuideBlock> blocks_;
};
