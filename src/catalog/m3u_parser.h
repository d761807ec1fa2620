#pragma once
// The M3U playlist parser: playlist text in, the six catalogue lists out. Pure function
// without network or storage; safe to call on any thread, concurrently.
#include "catalog/catalog_marks.h"
#include "catalog/pseudo_categories.h"
#include "models/category_model.h"
#include "models/channel_model.h"
#include "models/content_model.h"
#include "models/result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <string_view>

namespace tavlo {

struct M3UPlaylist {
    // The names under which the catalogue hands the lists on.
    static constexpr const char* kMovieCategories = "movie_categories";
    static constexpr const char* kSeriesCategories = "series_categories";
    static constexpr const char* kChannelCategories = "channel_categories";
    static constexpr const char* kMovies = "movies";
    static constexpr const char* kSeries = "series";
    static constexpr const char* kChannels = "channels";

    CategoryList movieCategories;
    CategoryList seriesCategories;
    CategoryList channelCategories;
    ContentList movies;
    ContentList series;    // each with its seasons and episodes
    ChannelList channels;  // each with the tvg-id of its entry as epgId

    // The programme guide (XMLTV) addresses of the header line (#EXTM3U url-tvg="…" or
    // x-tvg-url="…", comma-separated lists allowed); http and https only.
    QStringList guideUrls;

    // Entries seen after the header (skipped ones included); every entry's id is its
    // position among them.
    qsizetype entryCount = 0;
};

// Parses an M3U text (UTF-8).
//  - Entries start at every "#EXTINF:" directive with a duration (#EXTINF:-1, #EXTINF:0,
//    #EXTINF:120); the text before the first is the header, dropped but for its guide
//    addresses.
//  - Of each entry, line 0 holds the attributes tvg-name, tvg-logo, tvg-id and group-title;
//    without a tvg-name (or with an empty one) the name is the display name after the
//    directive's first comma outside quoted values, trimmed. The stream address is the
//    first later line that is neither blank nor a directive (#EXTVLCOPT, #EXTGRP, ...),
//    without its line end and surrounding blanks; it must contain "http". Lines are split at
//    "\n"; a "\r" before it is a blank.
//  - The address decides the kind: "/movie", "vod" or "=movie" make a movie, else "/series/"
//    a series episode ("Name S01 ..." gives series "Name ", season 1), else a live channel.
//  - Marks come from `marks` by entry position (series by title without spaces and "-").
// A large text is parsed by up to `threads` threads (the calling one included); the result is
// the same as one pass would give.
M3UPlaylist parseM3UText(std::string_view text, const CatalogMarks& marks = {}, const PseudoCategoryTexts& texts = {},
                         int threads = 2);
M3UPlaylist parseM3UText(const QString& text, const CatalogMarks& marks = {}, const PseudoCategoryTexts& texts = {},
                         int threads = 2);

}  // namespace tavlo
