#pragma once
// The movie database's lists as list models: the cast of a movie (the detail screen's cast
// row) and a cast member's filmography (the cast movies screen's row). Each holds the
// lookup's records as they came; a new lookup replaces them with one reset.
#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include "models/cast_model.h"

class CastListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the detail screen")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, NameRole, ImageRole };
    Q_ENUM(Role)

    explicit CastListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(casts_.size()); }

    void setCasts(CastList casts);
    CastPtr at(int row) const;

signals:
    void countChanged();

private:
    CastList casts_;
};

class CastMovieListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the cast movies screen")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, TitleRole, PosterRole };
    Q_ENUM(Role)

    explicit CastMovieListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(movies_.size()); }

    void setMovies(CastMovieList movies);
    CastMoviePtr at(int row) const;

signals:
    void countChanged();

private:
    CastMovieList movies_;
};
