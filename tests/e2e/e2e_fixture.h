#pragma once
// Base of every end-to-end test: owns the running program, and when a test fails it
// saves a screenshot to the artifacts folder and prints the view-model state.
// TAVLO_E2E_SHOTS=1 makes shot() save the screens a test passes through.
#include <QJsonDocument>
#include <cstdio>
#include <gtest/gtest.h>

#include "app_harness.h"

class AppE2ETest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (HasFailure() && app.appRunning()) {
            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            const QString path =
                AppHarness::artifactsDir() + QStringLiteral("/%1.%2.png").arg(info->test_suite_name(), info->name());
            if (app.screenshot(path)) std::fprintf(stderr, "screenshot of the failure: %s\n", qPrintable(path));
            std::fprintf(stderr, "state: %s\n", QJsonDocument(app.state()).toJson().constData());
        }
        app.stop();
    }

    void shot(const QString& name)
    {
        if (qEnvironmentVariableIsSet("TAVLO_E2E_SHOTS"))
            app.screenshot(AppHarness::artifactsDir() + "/" + name + ".png");
    }

    AppHarness app;
};
