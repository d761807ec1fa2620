/*
 * Builds the view-models of the two playlist routes from the app root. Each builder takes the
 * navigator, dialog service and playlist bloc from the root and fills a services bundle for the
 * screen's constructor. The backend calls are lambdas that capture the root's UiContext by value
 * and look PlaylistRepository up in the service registry only when they are called.
 */
#include "ui/playlist/playlist_screens.h"

#include <QDesktopServices>

#include "blocs/playlist/playlist_bloc.h"
#include "core/app_settings.h"
#include "core/service_registry.h"
#include "repositories/playlist_repository.h"
#include "ui/app_root.h"
#include "ui/playlist/playlist_edit_screen.h"
#include "ui/playlist/playlist_screen.h"

ScreenViewModel* buildPlaylistScreen(AppRoot& root, const QVariantMap&)
{
    PlaylistScreenServices services;
    services.navigator = root.navigator();
    services.dialogs = root.dialogs();
    services.playlists = root.playlists();
    services.context = root.context();
    const UiContext context = root.context();
    services.deletePlaylist = [context](QString playlistId) -> QCoro::Task<bool> {
        PlaylistRepository* repository = service<PlaylistRepository>();
        // With no repository registered, an already finished task that yields false is returned,
        // so a caller's co_await still gets an answer.
        if (!repository) return []() -> QCoro::Task<bool> { co_return false; }();
        return repository->deletePlaylist(context, std::move(playlistId));
    };
    services.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    services.portalUrl = AppSettings::instance().portalUrl;
    const DeviceIdentity device = root.device();
    services.macAddress = device.macAddress;
    services.deviceKey = device.key;
    return new PlaylistScreen(std::move(services));
}

ScreenViewModel* buildPlaylistEditScreen(AppRoot& root, const QVariantMap& args)
{
    PlaylistEditServices services;
    services.navigator = root.navigator();
    services.dialogs = root.dialogs();
    services.playlists = root.playlists();
    const UiContext context = root.context();
    services.editPlaylist = [context](QString id, QString name, QString url, QString type) -> QCoro::Task<bool> {
        PlaylistRepository* repository = service<PlaylistRepository>();
        if (!repository) return []() -> QCoro::Task<bool> { co_return false; }();
        return repository->editPlaylist(context, std::move(id), std::move(name), std::move(url), std::move(type));
    };
    services.macAddress = root.device().macAddress;
    // A missing playlistId argument converts to an empty string, which the edit screen receives in
    // add mode.
    return new PlaylistEditScreen(args.value(QStringLiteral("playlistId")).toString(), std::move(services));
}
