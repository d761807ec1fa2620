#pragma once
#include "models/model_common.h"

// One entry of a live channel's programme guide. Title and description keep the provider's
// Base64 text; they are decoded where they are shown.
struct ProgramModel {
    QString id;               // "id": text of
    QString title;            // "title": title rule
    QString startTimestamp;   // "start_timestamp": text of (Unix seconds)
    QString stopTimestamp;    // "stop_timestamp": text of (Unix seconds)
    QString description;      // "description": text, required
    bool hasArchive = false;  // "has_archive": its text (absent "0") equals "1"

    struct Fields {
        tavlo::JsonValue id, title, start_timestamp, stop_timestamp, description, has_archive, channel_id;
        static Fields of(const tavlo::JsonMap& map);
    };
    static tavlo::Result<std::shared_ptr<ProgramModel>> fromJson(const tavlo::JsonMap& map,
                                                                 tavlo::Arena* arena = nullptr);
    static tavlo::Result<std::shared_ptr<ProgramModel>> fromFields(const Fields& f, tavlo::Arena* arena = nullptr);
    std::string toJson() const;
};

using ProgramPtr = std::shared_ptr<ProgramModel>;
using ProgramList = QList<ProgramPtr>;
