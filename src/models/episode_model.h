#pragma once
#include "models/m3u_extras.h"
#include "models/model_common.h"

// One episode of a series.
struct EpisodeModel {
    tavlo::Text id;         // "id": text of
    tavlo::Text seriesId;   // "series_id": text of
    tavlo::Text title;      // "title": title rule
    tavlo::Text icon;       // "movie_image": text, default ""
    tavlo::Text season;     // "season": text of, default "1"
    tavlo::Text extension;  // "container_extension": text, default "mp4"
    tavlo::Text overview;   // "overview": text, default ""
    tavlo::Text m3uUrl;     // "m3u_url": text, default ""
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
