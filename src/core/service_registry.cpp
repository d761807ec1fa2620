#include "core/service_registry.h"

ServiceRegistry& ServiceRegistry::instance()
{
    static ServiceRegistry registry;
    return registry;
}

QCoro::Task<void> ServiceRegistry::allReady()
{
    auto pending = std::move(pending_);
    pending_.clear();
    for (auto& task : pending) co_await task;
}

void ServiceRegistry::reset()
{
    entries_.clear();
    pending_.clear();
}
