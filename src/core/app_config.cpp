/*
 * A lazily created singleton whose init() only marks it initialised.
 */
#include "core/app_config.h"

AppConfig& AppConfig::instance()
{
    static AppConfig config;
    return config;
}

QCoro::Task<void> AppConfig::init()
{
    initialised_ = true;
    co_return;
}
