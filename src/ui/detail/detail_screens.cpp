/*
 * Builds the view-models for the detail, season, search and cast-filmography routes from the app
 * root's services and the route's argument map. Each builder reads its ids from the map, looks the
 * records up in the content bloc's current state, fills that screen's services bundle and returns
 * a new screen, or nullptr when a required id is empty or unknown. The detail and cast screens
 * start loading before they are returned, so their requests are already out when the caller gets
 * the screen.
 */
#include "ui/detail/detail_screens.h"

#include "blocs/content/content_bloc.h"
#include "blocs/episodes/episodes_bloc.h"
#include "core/app_settings.h"
#include "core/service_registry.h"
#include "platform/url_opener.h"
#include "repositories/content/content_repository.h"
#include "repositories/storage_repository.h"
#include "ui/app_root.h"
#include "ui/detail/cast_movies_screen.h"
#include "ui/detail/content_detail_screen.h"
#include "ui/detail/search_screen.h"
#include "ui/detail/series_season_screen.h"

namespace {

// A linear scan by id that returns the first match when ids repeat and skips null entries; an
// empty id matches nothing, even a record whose id is empty.
ContentPtr findContent(const ContentList& list, const QString& id)
{
    if (id.isEmpty()) return nullptr;
    for (const ContentPtr& content : list)
        if (content && content->id == id) return content;
    return nullptr;
}

}  // namespace

ScreenViewModel* buildContentDetailScreen(AppRoot& root, const QVariantMap& args)
{
    const QString type = args.value(QStringLiteral("contentType")).toString();
    const QString id = args.value(QStringLiteral("id")).toString();
    ContentsType contentType;
    ContentPtr content;
    // Only exactly "movie" or "series" is accepted; anything else, such as "channel" or an empty
    // string, builds no screen.
    if (type == QLatin1String("movie")) {
        contentType = ContentsType::movie;
        content = findContent(root.content()->state().movies, id);
    } else if (type == QLatin1String("series")) {
        contentType = ContentsType::series;
        content = findContent(root.content()->state().series, id);
    } else {
        return nullptr;
    }
    if (!content) return nullptr;
    DetailServices services;
    services.content = root.content();
    services.episodes = root.episodes();
    services.repository = service<ContentRepository>();
    services.dialogs = root.dialogs();
    services.navigator = root.navigator();
    services.openUrl = [](const QUrl& url) { return platform::openUrl(url); };
    services.trailerBaseUrl = AppSettings::instance().trailerBaseUrl;
    // With no session the flag is false, so the screen will still try to ask for details.
    services.m3uPlaylist = root.session() && root.session()->isM3u();
    services.session = root.session();
    auto* screen = new ContentDetailScreen(contentType, std::move(content), std::move(services));
    // Loading starts here, before the caller receives the screen, so the details and cast requests
    // run side by side from the start.
    screen->loadDetails();
    return screen;
}

ScreenViewModel* buildSeriesSeasonScreen(AppRoot& root, const QVariantMap& args)
{
    // A missing or empty id finds no series and builds nothing.
    ContentPtr series = findContent(root.content()->state().series, args.value(QStringLiteral("id")).toString());
    if (!series) return nullptr;
    SeasonServices services;
    services.episodes = root.episodes();
    services.navigator = root.navigator();
    return new SeriesSeasonScreen(std::move(series), services);
}

ScreenViewModel* buildSearchScreen(AppRoot& root, const QVariantMap&)
{
    SearchServices services;
    services.content = root.content();
    services.storage = service<StorageRepository>();
    services.session = root.session();
    services.dialogs = root.dialogs();
    services.navigator = root.navigator();
    return new SearchScreen(services);
}

ScreenViewModel* buildCastMoviesScreen(AppRoot& root, const QVariantMap& args)
{
    const QString castId = args.value(QStringLiteral("castId")).toString();
    // Only the person id is required; an empty name still builds the screen.
    if (castId.isEmpty()) return nullptr;
    CastMoviesServices services;
    services.content = root.content();
    services.repository = service<ContentRepository>();
    services.dialogs = root.dialogs();
    services.navigator = root.navigator();
    services.openUrl = [](const QUrl& url) { return platform::openUrl(url); };
    services.trailerBaseUrl = AppSettings::instance().trailerBaseUrl;
    auto* screen = new CastMoviesScreen(castId, args.value(QStringLiteral("name")).toString(), std::move(services));
    screen->loadMovies();
    return screen;
}
