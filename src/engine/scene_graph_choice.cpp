#include "engine/scene_graph_choice.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>

namespace engine {

bool isSoftwareRasterizer(QByteArrayView renderer)
{
    // Mesa's CPU drivers, and the ones Windows falls back to without a graphics driver.
    static constexpr const char* cpuDrivers[] = {
        "llvmpipe", "softpipe", "swrast", "software rasterizer", "gdi generic", "microsoft basic render",
    };
    const QByteArray name = renderer.toByteArray().toLower();
    for (const char* driver : cpuDrivers)
        if (name.contains(driver)) return true;
    return false;
}

namespace {

// The name of the driver an OpenGL context gets here; empty when there is none.
QByteArray openGlRenderer()
{
    QOpenGLContext context;
    if (!context.create()) return {};
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) return {};
    const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    QByteArray renderer = name ? QByteArray(name) : QByteArray();
    // Qt Quick needs OpenGL 2 at least; an older one (Windows' own 1.1) is as good as none.
    if (context.format().majorVersion() < 2) renderer.clear();
    context.doneCurrent();
    return renderer;
}

SceneGraphChoice use(SceneGraph graph, QString reason)
{
    if (graph == SceneGraph::Software) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        // Painting on a thread of its own, as the OpenGL scene graph does; the UI thread
        // only waits for the short hand-over of what changed.
        if (!qEnvironmentVariableIsSet("QSG_RENDER_LOOP")) qputenv("QSG_RENDER_LOOP", "threaded");
    } else {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    }
    return {graph, std::move(reason)};
}

}  // namespace

SceneGraphChoice chooseSceneGraph()
{
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
        return {qEnvironmentVariable("QT_QUICK_BACKEND") == QLatin1String("software") ? SceneGraph::Software
                                                                                      : SceneGraph::OpenGL,
                QStringLiteral("QT_QUICK_BACKEND is set")};
    const QString forced = qEnvironmentVariable("TAVLO_RENDERER").toLower();
    if (forced == QLatin1String("software")) return use(SceneGraph::Software, QStringLiteral("TAVLO_RENDERER"));
    if (forced == QLatin1String("opengl")) return use(SceneGraph::OpenGL, QStringLiteral("TAVLO_RENDERER"));
    const QByteArray renderer = openGlRenderer();
    if (renderer.isEmpty()) return use(SceneGraph::Software, QStringLiteral("no OpenGL"));
    const QString named = QStringLiteral("OpenGL renderer \"%1\"").arg(QString::fromUtf8(renderer));
    return use(isSoftwareRasterizer(renderer) ? SceneGraph::Software : SceneGraph::OpenGL, named);
}

}  // namespace engine
