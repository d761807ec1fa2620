#pragma once
// Builders of the on-demand routes:
//   "detail"     contentType "movie" or "series", id (a record of the content state)
//   "season"     id (a series of the content state)
//   "search"     no arguments (the text is the content state's secondSearchTitle)
//   "castMovies" castId (a movie-database person id), name (shown while loading)
// An id the content state does not know builds nothing, and nothing is pushed.
#include <QVariantMap>

class AppRoot;
class ScreenViewModel;

ScreenViewModel* buildContentDetailScreen(AppRoot& root, const QVariantMap& args);
ScreenViewModel* buildSeriesSeasonScreen(AppRoot& root, const QVariantMap& args);
ScreenViewModel* buildSearchScreen(AppRoot& root, const QVariantMap& args);
ScreenViewModel* buildCastMoviesScreen(AppRoot& root, const QVariantMap& args);
