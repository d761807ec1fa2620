#pragma once
#include "models/model_common.h"

// One category of live channels, movies or series, or a pseudo-category ("all", ...).
struct CategoryModel {
    QString id;     // "id": text of
    QString title;  // "title": title rule

    struct Fields {
        tavlo::JsonValue id, title;
        static Fields of(const tavlo::JsonMap& map);
    };
    static tavlo::Result<std::shared_ptr<CategoryModel>> fromJson(const tavlo::JsonMap& map,
                                                                  tavlo::Arena* arena = nullptr);
    static tavlo::Result<std::shared_ptr<CategoryModel>> fromFields(const Fields& f, tavlo::Arena* arena = nullptr);
    // A record with the given id and title as they stand (pseudo-categories, M3U groups).
    static std::shared_ptr<CategoryModel> make(QString id, QString title);
    std::string toJson() const;
};

using CategoryPtr = std::shared_ptr<CategoryModel>;
using CategoryList = QList<CategoryPtr>;
