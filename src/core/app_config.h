#pragma once
// Process-wide configuration object. It has no fields: its only role is to be the
// asynchronous singleton the registry waits for before start-up goes on.
#include <QCoroTask>

class AppConfig {
public:
    static AppConfig& instance();  // created on first call
    QCoro::Task<void> init();      // completes at once
    bool initialised() const { return initialised_; }

private:
    AppConfig() = default;
    bool initialised_ = false;
};
