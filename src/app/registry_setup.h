#pragma once
#include <QCoroTask>

// Registers every service with the registry and completes once the asynchronous
// ones are ready.
QCoro::Task<void> setUpRegistry();
