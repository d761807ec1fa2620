#pragma once
#include "models/m3u_extras.h"
#include "models/model_common.h"

// One episode of a series.
struct EpisodeModel {
    QString id;         // "id": text of
    QString seriesId;   // "series_id": text of
    QString title;      // "title": title rule
    QString icon;       // "movie_image": text, default ""
    QString season;     // "season": text of, default "1"
    QString extension;  // "container_extension": text, default "mp4"
    QString overview;   // "overview": text, default ""
    QString m3uUrl;     // "m3u_url": text, default ""
    // Not read from JSON: the stream headers of its M3U entry (null when none).
    tavlo::M3UExtrasPtr m3uExtras;
    bool liked = false;
    bool watched = false;
    double progress = 0.0;  // "progress": number; fraction already played

    struct Fields {
        tavlo::JsonValue id, series_id, title, movie_image, season, container_extension, overview, m3u_url, liked,
            watched, progress, added;
        static Fields of(const tavlo::JsonMap& map);
    };
    static tavlo::Result<std::shared_ptr<EpisodeModel>> fromJson(const tavlo::JsonMap& map,
                                                                 tavlo::Arena* arena = nullptr);
    static tavlo::Result<std::shared_ptr<EpisodeModel>> fromFields(const Fields& f, tavlo::Arena* arena = nullptr);
    std::string toJson() const;
};

using EpisodePtr = std::shared_ptr<EpisodeModel>;
using EpisodeList = QList<EpisodePtr>;
