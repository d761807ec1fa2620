#pragma once
#include "models/episode_model.h"
#include "models/m3u_extras.h"
#include "models/model_common.h"
#include "models/rare_list.h"
#include "models/season_model.h"

// One movie or one series.
struct ContentModel {
    tavlo::Text id;          // "id": text of
    tavlo::Text categoryId;  // "category_id": text of, default ""
    tavlo::Text title;       // "title": title rule
    tavlo::Text icon;        // "icon": text, default ""
    tavlo::Text rating;      // "rating": text, default "0.0"
    tavlo::Text extension;   // "extension": text, default ""
    tavlo::Text added;       // "added": text of, default ""; an empty result is stored as "0"
    tavlo::Text m3uUrl;      // "m3u_url": text, default ""
    // Not read from JSON: the stream headers of its M3U entry (null when none).
    tavlo::M3UExtrasPtr m3uExtras;
    tavlo::Text trailer;  // "trailer": text, default ""
    tavlo::Text tmdb;     // "tmdb": text of, default ""
    bool liked = false;
    bool watched = false;
    double progress = 0.0;  // "progress": number; fraction of a movie already played
    // Set only for series of an M3U playlist; empty (absent, and no memory) otherwise.
    tavlo::RareList<SeasonPtr> seasons;
    tavlo::RareList<EpisodePtr> episodes;

    struct Fields {
        tavlo::JsonValue id, category_id, title, icon, rating, rating5, extension, added, m3u_url, trailer, tmdb, liked,
            watched, progress;
        static Fields of(const tavlo::JsonMap& map);
    };
    static tavlo::Result<std::shared_ptr<ContentModel>> fromJson(const tavlo::JsonMap& map,
                                                                 tavlo::Arena* arena = nullptr);
    static tavlo::Result<std::shared_ptr<ContentModel>> fromFields(const Fields& f, tavlo::Arena* arena = nullptr);
    std::string toJson() const;
};

using ContentPtr = std::shared_ptr<ContentModel>;
using ContentList = QList<ContentPtr>;
