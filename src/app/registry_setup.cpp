/*
 * Fills the process-wide service registry with the program's services and completes only when
 * every asynchronous one is ready. AppConfig is registered as an async singleton whose
 * initialisation is awaited; the repositories are lazy and built on first request, each pulling in
 * its dependencies through service<>(). Because lazy factories run only when asked for, a
 * repository may be registered before one it depends on, as UtilRepository is before
 * StorageRepository.
 */
#include "app/registry_setup.h"

#include "core/app_config.h"
#include "core/service_registry.h"
#include "repositories/content/content_repository.h"
#include "repositories/data_encode_repository.h"
#include "repositories/player_repository.h"
#include "repositories/playlist_repository.h"
#include "repositories/storage_repository.h"
#include "repositories/util_repository.h"

QCoro::Task<void> setUpRegistry()
{
    auto& registry = ServiceRegistry::instance();
    // The factory returns the AppConfig singleton only after its init() has finished, so anything
    // waiting on allReady() sees it initialised.
    registry.registerSingletonAsync<AppConfig>([]() -> QCoro::Task<AppConfig*> {
        AppConfig& config = AppConfig::instance();
        co_await config.init();
        co_return &config;
    });
    registry.registerLazySingleton<UtilRepository>([] { return new UtilRepository(service<StorageRepository>()); });
    registry.registerLazySingleton<PlaylistRepository>([] {
        return new PlaylistRepository(service<StorageRepository>(), service<UtilRepository>(),
                                      service<DataEncodeRepository>());
    });
    registry.registerLazySingleton<StorageRepository>([] { return new StorageRepository; });
    registry.registerLazySingleton<PlayerRepository>([] { return new PlayerRepository(); });
    registry.registerLazySingleton<DataEncodeRepository>([] { return new DataEncodeRepository; });
    registry.registerLazySingleton<ContentRepository>(
        [] { return new ContentRepository(service<StorageRepository>()); });
    // The state containers are not registered here: the app root builds the one instance
    // of each that the screens see.
    co_await registry.allReady();
}
