#pragma once
// The three filters that head every non-empty category list: "continue-watching" (movies)
// or "recent" (series, live), "all" and "favorites".
#include "models/category_model.h"
#include "models/enums.h"

#include <QString>

#include <functional>

namespace tavlo {

// Their titles, in the interface language. The defaults are the English texts; `read` takes
// them from the text lookup (UtilRepository::getText(key, default)).
struct PseudoCategoryTexts {
    QString continueWatching = QStringLiteral("Resume to Watch");  // "continue_watching"
    QString recentlyViewed = QStringLiteral("Recently Viewed");    // "recently_viewed"
    QString all = QStringLiteral("ALL");                           // "pref_title_misc"
    QString favorites = QStringLiteral("Favorites");               // "favorites"
    QString movies = QStringLiteral("Movies");                     // "movies"
    QString series = QStringLiteral("Series");                     // "series"

    static PseudoCategoryTexts read(const std::function<QString(const QString& key, const QString& fallback)>& getText);
};

enum class PlaylistKind { xtream, m3u };

// `list` with the three pseudo-categories of `kind` (movie, series or channel) in front; an
// empty list stays empty. An M3U playlist names its first pseudo-category after the section
// too ("Resume to Watch Movies", "Recently Viewed Series").
CategoryList withPseudoCategories(const CategoryList& list, ContentsType kind, const PseudoCategoryTexts& texts,
                                  PlaylistKind playlist = PlaylistKind::xtream);

}  // namespace tavlo
