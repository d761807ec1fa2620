/*
 * Checks ServiceRegistry through its process-wide instance(): lazy singletons are built once on
 * first lookup, async singletons only appear once allReady() has finished, and shutDown() ends
 * built services in dependency order and drops every registration. Each test resets the shared
 * registry at its start and end, so no state leaks between tests.
 */
#include "core/app_config.h"
#include "core/service_registry.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// The static count records how often the factory ran, so the test can tell "never built" from
// "built once".
struct Counter {
    static inline int built = 0;
    Counter() { ++built; }
};
struct Slow {
    int value = 7;
};
}  // namespace

TEST(ServiceRegistry, LazySingletonIsBuiltOnceOnFirstUse)
{
    auto& reg = ServiceRegistry::instance();
    reg.reset();
    Counter::built = 0;
    reg.registerLazySingleton<Counter>([] { return new Counter; });
    // Registering alone must not run the factory.
    EXPECT_EQ(Counter::built, 0);
    Counter* a = service<Counter>();
    Counter* b = service<Counter>();
    EXPECT_EQ(a, b);
    EXPECT_EQ(Counter::built, 1);
    // A type that was never registered yields nullptr.
    EXPECT_EQ(service<int>(), nullptr);
    reg.reset();
}

TEST(ServiceRegistry, AllReadyWaitsForAsynchronousSingletons)
{
    int argc = 0;
    // The Slow factory awaits a QTimer, which needs a QCoreApplication for the event loop that
    // QCoro::waitFor runs.
    QCoreApplication app(argc, nullptr);
    auto& reg = ServiceRegistry::instance();
    reg.reset();
    reg.registerSingletonAsync<Slow>([]() -> QCoro::Task<Slow*> {
        QTimer t;
        t.start(20);
        co_await t;
        co_return new Slow;
    });
    reg.registerSingletonAsync<AppConfig>([]() -> QCoro::Task<AppConfig*> {
        co_await AppConfig::instance().init();
        co_return &AppConfig::instance();
    });
    // The Slow factory is still suspended on its 20 ms timer, so the service is not there yet.
    EXPECT_EQ(service<Slow>(), nullptr);
    QCoro::waitFor(reg.allReady());
    ASSERT_NE(service<Slow>(), nullptr);
    EXPECT_EQ(service<Slow>()->value, 7);
    EXPECT_TRUE(service<AppConfig>()->initialised());
    reg.reset();
}

namespace {
// Points at the third test's vector while it runs, so the destructors below can record the order
// in which they ran.
std::vector<std::string>* ended = nullptr;
struct Store {
    ~Store() { ended->push_back("store"); }
};
struct Catalogue {
    Store* store;
    explicit Catalogue(Store* s) : store(s) {}
    ~Catalogue() { ended->push_back("catalogue"); }
};
struct Unused {
    ~Unused() { ended->push_back("unused"); }
};
}  // namespace

TEST(ServiceRegistry, ShutDownEndsServicesBeforeTheOnesTheyWereBuiltFrom)
{
    std::vector<std::string> order;
    ended = &order;
    auto& reg = ServiceRegistry::instance();
    reg.reset();
    // Registered in the "wrong" order, as the program does: the factory asks for its store.
    reg.registerLazySingleton<Catalogue>([] { return new Catalogue(service<Store>()); });
    reg.registerLazySingleton<Store>([] { return new Store; });
    reg.registerLazySingleton<Unused>([] { return new Unused; });
    ASSERT_NE(service<Catalogue>(), nullptr);
    reg.shutDown();
    // Catalogue was built from Store inside its own factory, so it ends first. Unused was never
    // looked up, so its destructor never runs.
    EXPECT_EQ(order, (std::vector<std::string>{"catalogue", "store"})) << "never-built services are not made";
    EXPECT_EQ(service<Store>(), nullptr) << "registrations are dropped";
    ended = nullptr;
}
