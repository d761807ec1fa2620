#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QtQml/qqmlextensionplugin.h>

#include "app/startup.h"
#include "core/heap_trim.h"
#include "core/logging.h"
#include "engine/scene_graph_choice.h"
#ifdef TAVLO_TEST_CONTROL
#include "app/test_control.h"
#endif
#include "ui/app_root.h"
#include "platform/data_folder.h"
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
        // Straight out, whatever the screen: a close request would meet the home
        // screen's exit question.
        if (qEnvironmentVariableIntValue("TAVLO_EXIT_AFTER_SCREENSHOT") == 1) quitApp(0);
    });
}

}  // namespace

// The view-models' QML module is linked statically.
Q_IMPORT_QML_PLUGIN(Tavlo_UiPlugin)
Q_IMPORT_QML_PLUGIN(Tavlo_ImagesPlugin)

int main(int argc, char** argv)
{
    tavlo::limitHeapArenas();
    if (argc == 2 && std::strcmp(argv[1], engine::kOpenGlProbeArgument) == 0) {
        // The child that start-up asks which OpenGL driver this machine has.
        QGuiApplication probe(argc, argv);
        return engine::printOpenGlRenderer();
    }
    QGuiApplication app(argc, argv);
    // OpenGL with a graphics card, Qt Quick's software scene graph without one: from the
    // last start's answer, else asked in a child while start-up goes on, so a driver that
    // is not used is never loaded here. The choice is made before the first window.
    engine::SceneGraphChooser sceneGraphChooser(
        {QCoreApplication::applicationFilePath(), platform::localDataFolder() + "/scene-graph"});
    engine::SceneGraphChoice sceneGraph;
    QGuiApplication::setApplicationName(QStringLiteral("Tavlo"));
    // The playback engine needs "." as the decimal separator.
    std::setlocale(LC_NUMERIC, "C");

    std::unique_ptr<AppRoot> root;
    auto engine = std::make_unique<QQmlApplicationEngine>();
    platform::WindowControl window;
    const QString error = QCoro::waitFor(startApp(
        *engine, window, root, [&sceneGraph, &sceneGraphChooser] { sceneGraph = sceneGraphChooser.choose(); }));
    if (!error.isEmpty()) {
        // The log is off unless asked for, so the reason goes straight to the terminal.
        std::fprintf(stderr, "Tavlo cannot start: %s\n", error.toLocal8Bit().constData());
        shutDownApp(engine, root, std::chrono::seconds(2));
        return 1;
    }
    qCInfo(lcUi) << "window drawn by"
                 << (sceneGraph.graph == engine::SceneGraph::Software ? "the software scene graph" : "OpenGL") << "("
                 << sceneGraph.reason << ")";
    scheduleScreenshot(window);
    // Taken from the last start's answer: asked again once the program has settled.
    sceneGraphChooser.refreshLater(30000);
#ifdef TAVLO_TEST_CONTROL
    std::unique_ptr<TestControl> control;
    if (const QString socket = qEnvironmentVariable("TAVLO_TEST_CONTROL"); !socket.isEmpty()) {
        control = std::make_unique<TestControl>(root.get(), qobject_cast<QQuickWindow*>(window.window()));
        if (!control->listen(socket)) {
            std::fprintf(stderr, "Tavlo cannot open the test control socket %s\n", socket.toLocal8Bit().constData());
            shutDownApp(engine, root, std::chrono::seconds(2));
            return 1;
        }
    }
    int rc = app.exec();
    control.reset();
#else
    int rc = app.exec();
#endif
    // Everything of ours ends here, while the application object exists; nothing is
    // left for static destruction but plain data.
    const ShutdownResult shutdown = shutDownApp(engine, root, std::chrono::seconds(3));
    if (!shutdown.boxErrors.isEmpty()) {
        std::fprintf(stderr, "Tavlo: some settings could not be saved: %s\n",
                     shutdown.boxErrors.toLocal8Bit().constData());
        if (rc == 0) rc = 2;
    }
    if (!shutdown.enginesEnded) {
        // A player engine is still stuck in its network layer on a worker. Its threads
        // would run on through the library teardown of a normal exit; every box is
        // closed, so end the process here.
        std::fflush(nullptr);
        std::_Exit(rc);
    }
    return rc;
}
