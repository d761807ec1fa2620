#pragma once
// The categories a section shows, as a list model: one row per category with the title
// as drawn (the pseudo-categories by their texts) and the count of items in it. Counts
// are handed in, computed off the UI thread for large catalogues.
#include <QAbstractListModel>
#include <QHash>
#include <QtQml/qqmlregistration.h>

#include "models/category_model.h"
#include "models/enums.h"

#include <string_view>
#include <unordered_map>

// Items per category id, with the pseudo-categories' counts under their own ids
// ("all", "recent", "continue-watching", "favorites").
using CategoryCounts = QHash<QString, int>;

// Adds the records of a list to the counts of their categories. The ids are counted as the
// records hold them and made QStrings once per category.
template <class Records>
void addCategoryCounts(CategoryCounts& counts, const Records& records)
{
    std::unordered_map<std::string_view, int> byId;
    for (const auto& record : records)
        if (record) ++byId[record->categoryId.utf8()];
    for (const auto& [id, n] : byId) counts[QString::fromUtf8(id.data(), qsizetype(id.size()))] += n;
}

class CategoryListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the section screens")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, TitleRole, CountRole, AdultRole };
    Q_ENUM(Role)

    explicit CategoryListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(categories_.size()); }

    // Replaces every row (one reset).
    void setCategories(CategoryList categories, CategoryCounts counts);
    // New counts for the same rows.
    void setCounts(CategoryCounts counts);

    CategoryPtr at(int row) const;
    const CategoryList& categories() const { return categories_; }
    int countOf(int row) const;
    // The title drawn for a category: the pseudo-categories by their texts.
    static QString displayTitle(const CategoryModel& category);
    Q_INVOKABLE QString titleAt(int row) const;

signals:
    void countChanged();

private:
    CategoryList categories_;
    CategoryCounts counts_;
};
