/*
 * Serves a list of categories to views as a Qt list model. Each row is a category pointer from the
 * held list, and its count is looked up by id in a separate hash, so counts can be swapped without
 * touching the rows. setCategories replaces both under one reset, while setCounts only signals the
 * count role. The four pseudo-category ids take their titles from UtilRepository::getText with an
 * English fallback; any other id shows its stored title.
 */
#include "ui/lists/category_list_model.h"

#include "repositories/util_repository.h"

CategoryListModel::CategoryListModel(QObject* parent) : QAbstractListModel(parent) {}

int CategoryListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(categories_.size());
}

QString CategoryListModel::displayTitle(const CategoryModel& category)
{
    const QString& id = category.id;
    if (id == QLatin1String("all"))
        return UtilRepository::getText(QStringLiteral("pref_title_misc"), QStringLiteral("All"));
    if (id == QLatin1String("recent"))
        return UtilRepository::getText(QStringLiteral("recently_viewed"), QStringLiteral("Recently Viewed"));
    if (id == QLatin1String("continue-watching"))
        return UtilRepository::getText(QStringLiteral("resume_to_watch"), QStringLiteral("Resume to Watch"));
    if (id == QLatin1String("favorites"))
        return UtilRepository::getText(QStringLiteral("favorite"), QStringLiteral("Favorite"));
    return category.title;
}

QVariant CategoryListModel::data(const QModelIndex& index, int role) const
{
    // A row past the held list, or a null category pointer below, gives an empty QVariant instead
    // of reading out of range.
    if (!index.isValid() || index.row() >= categories_.size()) return {};
    const CategoryPtr& category = categories_.at(index.row());
    if (!category) return {};
    switch (role) {
        case IdRole:
            return category->id;
        case Qt::DisplayRole:
        case TitleRole:
            return displayTitle(*category);
        case CountRole:
            // A category id missing from the hash shows 0, as happens when setCategories is given
            // empty counts.
            return counts_.value(category->id, 0);
        case AdultRole:
            return UtilRepository::isAdult(category->title);
        default:
            return {};
    }
}

QHash<int, QByteArray> CategoryListModel::roleNames() const
{
    return {{IdRole, "categoryId"}, {TitleRole, "title"}, {CountRole, "itemCount"}, {AdultRole, "adult"}};
}

void CategoryListModel::setCategories(CategoryList categories, CategoryCounts counts)
{
    // The size is read before the reset so countChanged fires only when the total differs; five
    // categories replaced by another five send no countChanged.
    const int before = count();
    beginResetModel();
    categories_ = std::move(categories);
    counts_ = std::move(counts);
    endResetModel();
    if (before != count()) emit countChanged();
}

void CategoryListModel::setCounts(CategoryCounts counts)
{
    // Equal counts send nothing. Otherwise every row gets one dataChanged limited to CountRole,
    // since any row's count may have changed.
    if (counts == counts_) return;
    counts_ = std::move(counts);
    if (!categories_.isEmpty()) emit dataChanged(index(0), index(count() - 1), {CountRole});
}

CategoryPtr CategoryListModel::at(int row) const
{
    return row >= 0 && row < categories_.size() ? categories_.at(row) : nullptr;
}

int CategoryListModel::countOf(int row) const
{
    const CategoryPtr category = at(row);
    return category ? counts_.value(category->id, 0) : 0;
}

QString CategoryListModel::titleAt(int row) const
{
    const CategoryPtr category = at(row);
    return category ? displayTitle(*category) : QString();
}
