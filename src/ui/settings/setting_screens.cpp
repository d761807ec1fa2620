/*
 * Builds the settings screen for its route. It gathers the services from the app root and the
 * service registry into a SettingServices and passes them to a new SettingScreen. The PIN update
 * is a lambda that looks up the playlist repository each time a PIN is sent, not once when the
 * screen is built.
 */
#include "ui/settings/setting_screens.h"

#include "core/service_registry.h"
#include "repositories/playlist_repository.h"
#include "repositories/storage_repository.h"
#include "repositories/util_repository.h"
#include "ui/app_root.h"
#include "ui/settings/setting_screen.h"

ScreenViewModel* buildSettingScreen(AppRoot& root, const QVariantMap&)
{
    SettingServices services;
    services.navigator = root.navigator();
    services.dialogs = root.dialogs();
    services.storage = service<StorageRepository>();
    services.session = root.session();
    services.util = service<UtilRepository>();
    services.localization = root.localization();
    services.content = root.content();
    services.updatePin = [](QString pin) -> QCoro::Task<bool> {
        PlaylistRepository* repository = service<PlaylistRepository>();
        // With no registered repository, a task that finishes with false is returned, so the
        // caller can still await a result and sees a refused change.
        if (!repository) return []() -> QCoro::Task<bool> { co_return false; }();
        return repository->updatePin(std::move(pin));
    };
    const DeviceIdentity device = root.device();
    services.macAddress = device.macAddress;
    services.deviceKey = device.key;
    return new SettingScreen(std::move(services));
}
