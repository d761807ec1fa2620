#pragma once
// The season screen's two lists as list models: the seasons of the opened series, and the
// episodes of the selected season — the episode state's list (shared, never copied) and
// the positions of the season's episodes in it.
#include <QAbstractListModel>
#include <QVector>
#include <QtQml/qqmlregistration.h>

#include "models/episode_model.h"
#include "models/season_model.h"
#include "ui/lists/indexed_rows.h"

class SeasonListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the season screen")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { TitleRole = Qt::UserRole + 1, NumberRole, CoverRole };
    Q_ENUM(Role)

    explicit SeasonListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(seasons_.size()); }

    void setSeasons(SeasonList seasons);
    const SeasonList& seasons() const { return seasons_; }
    SeasonPtr at(int row) const;

signals:
    void countChanged();

private:
    SeasonList seasons_;
};

class EpisodeListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the season screen")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, TitleRole, OverviewRole, IconRole, ProgressRole, LikedRole, WatchedRole };
    Q_ENUM(Role)

    explicit EpisodeListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return rows_.count(); }

    void setRows(EpisodeList source, QVector<int> rows);
    EpisodePtr at(int row) const;
    const EpisodeList& source() const { return rows_.source(); }
    const QVector<int>& rows() const { return rows_.rows(); }
    // Watched, favourite or resume marks changed in the records: every row redraws them.
    void marksChanged();

signals:
    void countChanged();

private:
    IndexedRows<EpisodeModel> rows_;
};
