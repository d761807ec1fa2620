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
    built_.clear();
}

void ServiceRegistry::shutDown()
{
    pending_.clear();
    while (!built_.empty()) {
        const std::type_index type = built_.back();
        built_.pop_back();
        auto it = entries_.find(type);
        if (it == entries_.end()) continue;
        // Moved out first: a destructor that asks the registry finds the entry empty.
        std::shared_ptr<void> instance = std::move(it->second.instance);
        it->second.factory = nullptr;
        instance.reset();
    }
    entries_.clear();
}
