/*
 * Builds the view-models of the browsing routes (the contents browser, the catch-up list, the TV
 * guide and the catch-up player) from the app root and the route's argument map. Each builder
 * gathers its screen's services from two places: the root's state containers, dialogs, navigator
 * and current session, and the shared repositories reached through service<T>(). The screens that
 * play channels share one assembly, playerServices, which also wraps the program's Qt Quick window
 * for playback. Builders that need a channel look it up by id in the content state and return null
 * when no channel has that id.
 */
#include "ui/browse/browse_screens.h"

#include <QGuiApplication>
#include <QQuickWindow>

#include "blocs/content/content_bloc.h"
#include "blocs/episodes/episodes_bloc.h"
#include "core/service_registry.h"
#include "repositories/content/content_repository.h"
#include "repositories/player_repository.h"
#include "repositories/storage_repository.h"
#include "repositories/util_repository.h"
#include "ui/app_root.h"
#include "ui/browse/contents_screen.h"
#include "ui/live/catch_up_screen.h"
#include "ui/live/channel_player_screen.h"
#include "ui/live/guide_screen.h"
#include "ui/player/playback_engine.h"
#include "ui/player/player_window.h"

namespace {

// The first top-level window that is a QQuickWindow, or null when there is none; playerServices
// then leaves the player window empty.
QWindow* programWindow()
{
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (qobject_cast<QQuickWindow*>(window)) return window;
    return nullptr;
}

// Assembles the services the channel player and its bar share. bar.window is a raw pointer into
// the shared window, so it must be set after services.window; both stay null when no Quick window
// exists. The session is the root's session at the time the screen is built.
ChannelPlayerServices playerServices(AppRoot& root)
{
    ChannelPlayerServices services;
    services.bar.player = service<PlayerRepository>();
    services.bar.util = service<UtilRepository>();
    services.bar.dialogs = root.dialogs();
    services.bar.content = root.content();
    services.bar.episodes = root.episodes();
    services.bar.context = root.context();
    if (QWindow* window = programWindow()) services.window = std::make_shared<PlatformPlayerWindow>(window);
    services.bar.window = services.window.get();
    services.session = root.session();
    return services;
}

// Linear search of the content state's channels by id that skips null entries; null when nothing
// matches.
ChannelPtr channelById(AppRoot& root, const QString& id)
{
    for (const ChannelPtr& channel : root.content()->state().channels)
        if (channel && channel->id == id) return channel;
    return nullptr;
}

// Any other value falls back to channel: "movie" gives movie, while a missing argument (an empty
// string) or "live" gives channel.
ContentsType typeOf(const QString& name)
{
    if (name == QLatin1String("movie")) return ContentsType::movie;
    if (name == QLatin1String("series")) return ContentsType::series;
    return ContentsType::channel;
}

}  // namespace

// The browser frame gets two service sets: one for its channel section, including the player
// services, and one for its movie and series body.
ScreenViewModel* buildContentsScreen(AppRoot& root, const QVariantMap& args)
{
    ContentsServices services;
    services.channels.content = root.content();
    services.channels.repository = service<ContentRepository>();
    services.channels.storage = service<StorageRepository>();
    services.channels.util = service<UtilRepository>();
    services.channels.dialogs = root.dialogs();
    services.channels.navigator = root.navigator();
    services.channels.player = playerServices(root);
    services.contents.content = root.content();
    services.contents.episodes = root.episodes();
    services.contents.session = root.session();
    services.contents.util = service<UtilRepository>();
    services.contents.dialogs = root.dialogs();
    services.contents.navigator = root.navigator();
    // The lambda captures the session at build time, so it answers for that session even after a
    // later replacement; with no session it answers false.
    services.contents.m3uPlaylist = [session = root.session()] { return session && session->isM3u(); };
    return new ContentsScreen(typeOf(args.value(QStringLiteral("contentType")).toString()),
                              args.value(QStringLiteral("isFromSearch")).toBool(), std::move(services));
}

// An unknown channelId yields null, so no screen is built. loadProgram is called right after
// construction, so the screen starts loading its programme before it is shown.
ScreenViewModel* buildCatchUpScreen(AppRoot& root, const QVariantMap& args)
{
    ChannelPtr channel = channelById(root, args.value(QStringLiteral("channelId")).toString());
    if (!channel) return nullptr;
    CatchUpServices services;
    services.content = root.content();
    services.repository = service<ContentRepository>();
    services.util = service<UtilRepository>();
    services.dialogs = root.dialogs();
    services.navigator = root.navigator();
    services.session = root.session();
    auto* screen = new CatchUpScreen(std::move(channel), services);
    screen->loadProgram();
    return screen;
}

// The GuideMemory static is created on the first call and is shared by every guide screen built
// afterwards.
ScreenViewModel* buildGuideScreen(AppRoot& root, const QVariantMap& args)
{
    // Where the guide was left, for the next visit while the program runs.
    static const std::shared_ptr<GuideMemory> memory = std::make_shared<GuideMemory>();
    // When an argument is absent, categoryId defaults to "all"; the others default to an empty
    // string or false.
    GuideArgs guideArgs;
    guideArgs.categoryId = args.value(QStringLiteral("categoryId"), QStringLiteral("all")).toString();
    guideArgs.channelId = args.value(QStringLiteral("channelId")).toString();
    guideArgs.search = args.value(QStringLiteral("search")).toString();
    guideArgs.adultCategory = args.value(QStringLiteral("adultCategory")).toBool();
    GuideServices services;
    services.content = root.content();
    services.repository = service<ContentRepository>();
    services.storage = service<StorageRepository>();
    services.util = service<UtilRepository>();
    services.dialogs = root.dialogs();
    services.navigator = root.navigator();
    services.player = playerServices(root);
    // Each call of makeEngine creates a new EnginePlayback.
    services.makeEngine = [] { return new EnginePlayback; };
    return new GuideScreen(std::move(guideArgs), std::move(services), memory);
}

// Returns null like the catch-up builder when the channel is unknown; otherwise the player gets
// its own new engine.
ScreenViewModel* buildCatchUpPlayerScreen(AppRoot& root, const QVariantMap& args)
{
    ChannelPtr channel = channelById(root, args.value(QStringLiteral("channelId")).toString());
    if (!channel) return nullptr;
    return new ChannelPlayerScreen(new EnginePlayback, std::move(channel), playerServices(root), root.navigator());
}
