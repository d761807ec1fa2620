/*
 * Exposes two lookups to QML as flat list models, one row per cast record and one per filmography
 * entry. Each model swaps its whole list in a single reset, drops null records, and emits
 * countChanged only when the row count actually differs. Rows are read through at(), which gives
 * null for any row outside the list, and data() answers an empty value for such rows and for
 * unknown roles.
 */
#include "ui/detail/cast_list_model.h"

CastListModel::CastListModel(QObject* parent) : QAbstractListModel(parent) {}

int CastListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: only the invisible root has rows, and any valid parent gets zero.
    return parent.isValid() ? 0 : count();
}

QVariant CastListModel::data(const QModelIndex& index, int role) const
{
    const CastPtr cast = at(index.row());
    if (!index.isValid() || !cast) return {};
    switch (role) {
        case IdRole:
            return cast->id;
        // A view that asks for the display role gets the same name as the name role.
        case Qt::DisplayRole:
        case NameRole:
            return cast->name;
        case ImageRole:
            return cast->image;
        default:
            return {};
    }
}

QHash<int, QByteArray> CastListModel::roleNames() const
{
    return {{IdRole, "castId"}, {NameRole, "name"}, {ImageRole, "image"}};
}

void CastListModel::setCasts(CastList casts)
{
    // The count is taken before the reset and compared after nulls are removed. Replacing 5
    // records with 5 others emits nothing, while going from 5 to 3, or from 5 records to 5 that
    // include 2 nulls, emits countChanged.
    const int before = count();
    beginResetModel();
    casts_ = std::move(casts);
    // A lookup's list may hold no gaps, but a null record must never reach a delegate.
    casts_.removeAll(nullptr);
    endResetModel();
    if (before != count()) emit countChanged();
}

CastPtr CastListModel::at(int row) const
{
    return row >= 0 && row < casts_.size() ? casts_.at(row) : nullptr;
}

CastMovieListModel::CastMovieListModel(QObject* parent) : QAbstractListModel(parent) {}

int CastMovieListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant CastMovieListModel::data(const QModelIndex& index, int role) const
{
    const CastMoviePtr movie = at(index.row());
    if (!index.isValid() || !movie) return {};
    switch (role) {
        case IdRole:
            return movie->id;
        case Qt::DisplayRole:
        case TitleRole:
            return movie->title;
        case PosterRole:
            return movie->poster;
        default:
            return {};
    }
}

QHash<int, QByteArray> CastMovieListModel::roleNames() const
{
    return {{IdRole, "movieId"}, {TitleRole, "title"}, {PosterRole, "poster"}};
}

void CastMovieListModel::setMovies(CastMovieList movies)
{
    const int before = count();
    beginResetModel();
    movies_ = std::move(movies);
    movies_.removeAll(nullptr);
    endResetModel();
    if (before != count()) emit countChanged();
}

CastMoviePtr CastMovieListModel::at(int row) const
{
    return row >= 0 && row < movies_.size() ? movies_.at(row) : nullptr;
}
