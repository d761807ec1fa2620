#pragma once
#include "models/model_common.h"

// The path between the movie-database image base and an image's own path.
inline constexpr const char* kCastImageSizePath = "/t/p/w220_and_h330_face";

// One cast member of a movie.
struct CastModel {
    QString id;     // "id": text of
    QString name;   // "name": text, default ""
    QString image;  // image base + size path + "profile_path" (nothing appended when absent)

    struct Fields {
        tavlo::JsonValue id, name, profile_path, popularity;
        static Fields of(const tavlo::JsonMap& map);
    };
    // `imageBase` is the movie-database image host (a setting), e.g. "https://image.example".
    static tavlo::Result<std::shared_ptr<CastModel>> fromJson(const tavlo::JsonMap& map, const QString& imageBase,
                                                              tavlo::Arena* arena = nullptr);
    static tavlo::Result<std::shared_ptr<CastModel>> fromFields(const Fields& f, const QString& imageBase,
                                                                tavlo::Arena* arena = nullptr);
    std::string toJson() const;
};

// One movie of a cast member's filmography.
struct CastMovieModel {
    QString id;           // "id": text of
    QString title;        // "title": text, default ""
    QString poster;       // image base + size path + "poster_path"
    QString overview;     // "overview": text, default ""
    QString releaseDate;  // "release_date": text, default ""
    QString key;          // "key": text, default ""
    QString voteAverage;  // "vote_average": text of, default "0.0"

    struct Fields {
        tavlo::JsonValue id, title, poster_path, overview, release_date, key, vote_average;
        static Fields of(const tavlo::JsonMap& map);
    };
    static tavlo::Result<std::shared_ptr<CastMovieModel>> fromJson(const tavlo::JsonMap& map, const QString& imageBase,
                                                                   tavlo::Arena* arena = nullptr);
    static tavlo::Result<std::shared_ptr<CastMovieModel>> fromFields(const Fields& f, const QString& imageBase,
                                                                     tavlo::Arena* arena = nullptr);
    std::string toJson() const;
};

using CastPtr = std::shared_ptr<CastModel>;
using CastList = QList<CastPtr>;
using CastMoviePtr = std::shared_ptr<CastMovieModel>;
using CastMovieList = QList<CastMoviePtr>;
