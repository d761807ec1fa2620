#pragma once
#include "models/model_common.h"

// One season of a series.
struct SeasonModel {
    QString title;         // "name": title rule
    QString cover;         // "cover": text, default ""
    QString seasonNumber;  // "season_number": text of (absent gives "null")

    struct Fields {
        tavlo::JsonValue name, cover, season_number, releaseDate, cover_big;
        static Fields of(const tavlo::JsonMap& map);
    };
    static tavlo::Result<std::shared_ptr<SeasonModel>> fromJson(const tavlo::JsonMap& map,
                                                                tavlo::Arena* arena = nullptr);
    static tavlo::Result<std::shared_ptr<SeasonModel>> fromFields(const Fields& f, tavlo::Arena* arena = nullptr);
    std::string toJson() const;
};

using SeasonPtr = std::shared_ptr<SeasonModel>;
using SeasonList = QList<SeasonPtr>;
