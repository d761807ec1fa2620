/*
 * Builds the pseudo-category titles in the interface language and puts three pseudo-categories in
 * front of a category list. read fills each title from a lookup, passing the English default as
 * fallback; withPseudoCategories uses those titles, adding the section name to the first entry for
 * M3U movies and series.
 */
#include "catalog/pseudo_categories.h"

namespace tavlo {

PseudoCategoryTexts PseudoCategoryTexts::read(
    const std::function<QString(const QString& key, const QString& fallback)>& getText)
{
    PseudoCategoryTexts t;
    // Each default is passed as the fallback, so a key the lookup lacks keeps its English title.
    t.continueWatching = getText(QStringLiteral("continue_watching"), t.continueWatching);
    t.recentlyViewed = getText(QStringLiteral("recently_viewed"), t.recentlyViewed);
    t.all = getText(QStringLiteral("pref_title_misc"), t.all);
    t.favorites = getText(QStringLiteral("favorites"), t.favorites);
    t.movies = getText(QStringLiteral("movies"), t.movies);
    t.series = getText(QStringLiteral("series"), t.series);
    return t;
}

CategoryList withPseudoCategories(const CategoryList& list, ContentsType kind, const PseudoCategoryTexts& texts,
                                  PlaylistKind playlist)
{
    // An empty list is returned as it is, without pseudo-categories.
    if (list.isEmpty()) return list;
    CategoryList out;
    out.reserve(list.size() + 3);
    const bool m3u = playlist == PlaylistKind::m3u;
    if (kind == ContentsType::movie) {
        // For M3U the title gains the section name, e.g. "Resume to Watch" plus a blank plus
        // "Movies".
        out.push_back(CategoryModel::make(
            QStringLiteral("continue-watching"),
            m3u ? texts.continueWatching + QLatin1Char(' ') + texts.movies : texts.continueWatching));
    } else {
        // Live channels keep the plain "Recently Viewed" title even for M3U.
        out.push_back(
            CategoryModel::make(QStringLiteral("recent"), m3u && kind == ContentsType::series
                                                              ? texts.recentlyViewed + QLatin1Char(' ') + texts.series
                                                              : texts.recentlyViewed));
    }
    out.push_back(CategoryModel::make(QStringLiteral("all"), texts.all));
    out.push_back(CategoryModel::make(QStringLiteral("favorites"), texts.favorites));
    out.append(list);
    return out;
}

}  // namespace tavlo
