#pragma once
#include "models/model_common.h"

// One playlist of the device, as the backend lists it.
struct PlayListModel {
    QString id;                // "id": text of
    QString url;               // "url": text, required
    QString title;             // "name": title rule
    bool isProtected = false;  // "is_protected": its text (absent "0") equals "1"

    struct Fields {
        tavlo::JsonValue id, url, name, is_protected;
        static Fields of(const tavlo::JsonMap& map);
    };
    static tavlo::Result<std::shared_ptr<PlayListModel>> fromJson(const tavlo::JsonMap& map,
                                                                  tavlo::Arena* arena = nullptr);
    static tavlo::Result<std::shared_ptr<PlayListModel>> fromFields(const Fields& f, tavlo::Arena* arena = nullptr);
    std::string toJson() const;
};

using PlayListPtr = std::shared_ptr<PlayListModel>;
using PlayListList = QList<PlayListPtr>;
