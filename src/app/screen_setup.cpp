/*
 * Maps each route name to the function that builds its screen, then creates the controller that
 * drives the playlist flow. Routes are registered on the app root by name, so the same strings are
 * what navigation asks for. The flow controller gets the playlist repository plus the root's
 * navigator, dialogs and context, and an exit callback that runs the root's exit hook.
 */
#include "app/screen_setup.h"

#include "core/service_registry.h"
#include "repositories/playlist_repository.h"
#include "ui/app_root.h"
#include "ui/browse/browse_screens.h"
#include "ui/detail/detail_screens.h"
#include "ui/player/player_screen_factory.h"
#include "ui/playlist/playlist_flow_controller.h"
#include "ui/playlist/playlist_screens.h"
#include "ui/settings/setting_screens.h"

void setUpScreens(AppRoot& root)
{
    root.registerScreen(QStringLiteral("player"), buildPlayerScreen);
    root.registerScreen(QStringLiteral("contents"), buildContentsScreen);
    root.registerScreen(QStringLiteral("catchup"), buildCatchUpScreen);
    root.registerScreen(QStringLiteral("catchupPlayer"), buildCatchUpPlayerScreen);
    root.registerScreen(QStringLiteral("guide"), buildGuideScreen);
    root.registerScreen(QStringLiteral("playlist"), buildPlaylistScreen);
    root.registerScreen(QStringLiteral("playlistEdit"), buildPlaylistEditScreen);
    root.registerScreen(QStringLiteral("settings"), buildSettingScreen);
    root.registerScreen(QStringLiteral("detail"), buildContentDetailScreen);
    root.registerScreen(QStringLiteral("season"), buildSeriesSeasonScreen);
    root.registerScreen(QStringLiteral("search"), buildSearchScreen);
    root.registerScreen(QStringLiteral("castMovies"), buildCastMoviesScreen);

    // The playlist flow's reports become the home screen, its dialogs and notices; its
    // EXIT is the program's one way out (the app root's exit hook).
    AppRoot* rootPtr = &root;
    // The controller is not kept in a variable; it receives the root as its last argument.
    new PlaylistFlowController(
        service<PlaylistRepository>(), root.navigator(), root.dialogs(), root.context(),
        [rootPtr] {
            // The hook is checked first: if the root has no exit hook set, EXIT from the playlist
            // flow does nothing.
            if (rootPtr->exitApp) rootPtr->exitApp();
        },
        &root);
}
