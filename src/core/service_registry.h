#pragma once
// Process-wide registry mapping a type to its single instance. Lazy singletons are
// built the first time they are asked for; asynchronous singletons are built by a
// coroutine, and allReady() completes once every one of them has finished.
#include <QCoroTask>
#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

class ServiceRegistry {
public:
    static ServiceRegistry& instance();

    template <class T>
    void registerLazySingleton(std::function<T*()> factory)
    {
        Entry& e = entries_[std::type_index(typeid(T))];
        e.instance.reset();
        e.factory = [factory]() -> std::shared_ptr<void> { return std::shared_ptr<T>(factory()); };
    }

    // The factory's task yields the instance; it is started at registration.
    template <class T>
    void registerSingletonAsync(std::function<QCoro::Task<T*>()> factory)
    {
        Entry& e = entries_[std::type_index(typeid(T))];
        e.instance.reset();
        e.factory = nullptr;
        pending_.push_back(startAsync<T>(std::move(factory)));
    }

    // The registered instance; nullptr when T was never registered (or an asynchronous
    // singleton is not ready yet).
    template <class T>
    T* get()
    {
        auto it = entries_.find(std::type_index(typeid(T)));
        if (it == entries_.end()) return nullptr;
        Entry& e = it->second;
        if (!e.instance && e.factory) {
            auto built = e.factory();
            // The factory may have built other services; look the entry up again.
            Entry& entry = entries_[std::type_index(typeid(T))];
            entry.instance = std::move(built);
            built_.push_back(std::type_index(typeid(T)));
            return static_cast<T*>(entry.instance.get());
        }
        return static_cast<T*>(e.instance.get());
    }

    template <class T>
    bool isRegistered() const
    {
        return entries_.count(std::type_index(typeid(T))) > 0;
    }

    // Completes when every asynchronous singleton registered so far is ready.
    QCoro::Task<void> allReady();

    // Drops every registration and instance (tests).
    void reset();
    // Destroys the instances, the most recently built first (a service is built after the
    // ones its factory asks for, so it goes before them), then drops every registration.
    // The program calls it on its way out while the application object still exists.
    void shutDown();

private:
    struct Entry {
        std::function<std::shared_ptr<void>()> factory;
        std::shared_ptr<void> instance;
    };

    template <class T>
    QCoro::Task<void> startAsync(std::function<QCoro::Task<T*>()> factory)
    {
        T* created = co_await factory();
        entries_[std::type_index(typeid(T))].instance = std::shared_ptr<T>(created, [](T*) {});
        built_.push_back(std::type_index(typeid(T)));
    }

    std::unordered_map<std::type_index, Entry> entries_;
    std::vector<QCoro::Task<void>> pending_;
    std::vector<std::type_index> built_;  // in the order the instances were made
};

// Shorthand used throughout the program.
template <class T>
T* service()
{
    return ServiceRegistry::instance().get<T>();
}
