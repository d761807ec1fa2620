#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <clocale>
#include <cstdio>

#include <QtQml/qqmlextensionplugin.h>

#include "app/startup.h"
#include "app/test_control.h"
#include "ui/app_root.h"
#include "box_store/box_store.h"
#include "platform/window_control.h"

namespace {

// TAVLO_SCREENSHOT=FILE saves the window to FILE after TAVLO_SCREENSHOT_DELAY_MS
// (default 3000) and, with TAVLO_EXIT_AFTER_SCREENSHOT=1, quits: how the tests and
// developers look at a screen under Xvfb.
void scheduleScreenshot(platform::WindowControl& window)
{
    const QString path = qEnvironmentVariable("TAVLO_SCREENSHOT");
    if (path.isEmpty()) return;
    const int delay = qEnvironmentVariableIntValue("TAVLO_SCREENSHOT_DELAY_MS");
    QTimer::singleShot(delay > 0 ? delay : 3000, [&window, path] {
        if (auto* quick = qobject_cast<QQuickWindow*>(window.window())) quick->grabWindow().save(path);
        if (qEnvironmentVariableIntValue("TAVLO_EXIT_AFTER_SCREENSHOT") == 1) QCoreApplication::quit();
    });
}

}  // namespace

// The view-models' QML module is linked statically.
Q_IMPORT_QML_PLUGIN(Tavlo_UiPlugin)
Q_IMPORT_QML_PLUGIN(Tavlo_ImagesPlugin)

int main(int argc, char** argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Tavlo"));
    // The playback engine needs "." as the decimal separator.
    std::setlocale(LC_NUMERIC, "C");

    std::unique_ptr<AppRoot> root;
    QQmlApplicationEngine engine;
    platform::WindowControl window;
    const QString error = QCoro::waitFor(startApp(engine, window, root));
    if (!error.isEmpty()) {
        // Logging is off, so the reason goes straight to the terminal.
        std::fprintf(stderr, "Tavlo cannot start: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    scheduleScreenshot(window);
    std::unique_ptr<TestControl> control;
    if (const QString socket = qEnvironmentVariable("TAVLO_TEST_CONTROL"); !socket.isEmpty()) {
        control = std::make_unique<TestControl>(root.get(), qobject_cast<QQuickWindow*>(window.window()));
        if (!control->listen(socket)) {
            std::fprintf(stderr, "Tavlo cannot open the test control socket %s\n", socket.toLocal8Bit().constData());
            return 1;
        }
    }
    const int rc = app.exec();
    boxstore::BoxStore::instance().closeAll();
    return rc;
}
