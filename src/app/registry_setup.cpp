#include "app/registry_setup.h"

#include "core/app_config.h"
#include "core/service_registry.h"
#include "repositories/storage_repository.h"

QCoro::Task<void> setUpRegistry()
{
    auto& registry = ServiceRegistry::instance();
    registry.registerSingletonAsync<AppConfig>([]() -> QCoro::Task<AppConfig*> {
        AppConfig& config = AppConfig::instance();
        co_await config.init();
        co_return &config;
    });
    registry.registerLazySingleton<StorageRepository>([] { return new StorageRepository; });
    co_await registry.allReady();
}
