/*
 * Turns the player route's arguments into a PlayerScreen. buildPlayerScreen finds the item to
 * play, either from a file path or by id in the content or episode state held by AppRoot. It then
 * gathers the screen's services from the registry and from AppRoot, and hands them to the screen
 * along with a new EnginePlayback. An argument it cannot resolve gives null instead of a screen.
 */
#include "ui/player/player_screen_factory.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include "blocs/content/content_bloc.h"
#include "blocs/episodes/episodes_bloc.h"
#include "core/service_registry.h"
#include "repositories/player_repository.h"
#include "repositories/util_repository.h"
#include "ui/app_root.h"
#include "ui/player/playback_engine.h"
#include "ui/player/player_screen.h"
#include "ui/player/player_window.h"

// The player's view draws video with the engine's QML types.
Q_IMPORT_QML_PLUGIN(Tavlo_EnginePlugin)

namespace {

// Returns the first top-level window that is a QQuickWindow, or null when there is none; the
// player's window control is attached to this window.
QWindow* programWindow()
{
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (qobject_cast<QQuickWindow*>(window)) return window;
    return nullptr;
}

}  // namespace

ScreenViewModel* buildPlayerScreen(AppRoot& root, const QVariantMap& args)
{
    const QString type = args.value(QStringLiteral("contentType")).toString();
    const QString id = args.value(QStringLiteral("id")).toString();
    PlayerItem item;
    ContentsType contentType = ContentsType::file;
    // Only "file", "movie" and "episod" are accepted. Any other contentType, an empty path or an
    // id with no matching record returns null before any service is looked up.
    if (type == QLatin1String("file")) {
        item.path = args.value(QStringLiteral("path")).toString();
        if (item.path.isEmpty()) return nullptr;
    } else if (type == QLatin1String("movie")) {
        contentType = ContentsType::movie;
        // The loop does not stop at a match, so when ids repeat, the last matching record in the
        // state's list is the one played; null entries are skipped.
        for (const ContentPtr& movie : root.content()->state().movies)
            if (movie && movie->id == id) item.movie = movie;
        if (!item.movie) return nullptr;
    } else if (type == QLatin1String("episod")) {
        contentType = ContentsType::episode;
        for (const EpisodePtr& episode : root.episodes()->state().episodes)
            if (episode && episode->id == id) item.episode = episode;
        if (!item.episode) return nullptr;
    } else {
        return nullptr;
    }
    PlayerScreenServices services;
    services.player = service<PlayerRepository>();
    services.util = service<UtilRepository>();
    services.dialogs = root.dialogs();
    services.navigator = root.navigator();
    services.content = root.content();
    services.episodes = root.episodes();
    services.context = root.context();
    // Without a Quick window, services.window stays empty and the screen gets no window control.
    if (QWindow* window = programWindow()) services.window = std::make_shared<PlatformPlayerWindow>(window);
    services.session = root.session();
    return new PlayerScreen(contentType, std::move(item), new EnginePlayback, std::move(services));
}
