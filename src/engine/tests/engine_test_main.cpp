#include <QGuiApplication>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include "engine/scene_graph_choice.h"

#include <clocale>
#include <dlfcn.h>

Q_IMPORT_QML_PLUGIN(Tavlo_EnginePlugin)

int main(int argc, char** argv)
{
    // OpenGL unless TAVLO_RENDERER asks for the software scene graph (a second run of the
    // drawing tests does).
    if (!qEnvironmentVariableIsSet("TAVLO_RENDERER")) qputenv("TAVLO_RENDERER", "opengl");
    QGuiApplication app(argc, argv);
    engine::chooseSceneGraph();
    // The engine needs "." as the decimal separator.
    std::setlocale(LC_NUMERIC, "C");
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
#if defined(__SANITIZE_ADDRESS__)
    // Mesa's software GL driver is unloaded at exit, after which the leak checker cannot
    // name the module of its internal allocations; keep it mapped so lsan.supp can.
    for (const char* driver : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib/dri/swrast_dri.so"})
        dlopen(driver, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
#endif
    return rc;
}
