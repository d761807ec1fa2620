#include "engine/scene_graph_choice.h"

#include <QFile>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QProcess>
#include <QSaveFile>
#include <QTimer>
#include <QQuickWindow>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>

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

// Asks `program` for the renderer in a child process. A driver that crashes or hangs the
// child counts as no OpenGL.
SceneGraphChooser::Probe probeInChild(const QString& program)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start(program, {QString::fromLatin1(kOpenGlProbeArgument)}, QIODevice::ReadOnly);
    if (!child.waitForStarted(5000)) return {};
    if (!child.waitForFinished(10000)) {
        child.kill();
        child.waitForFinished(1000);
        return {true, {}, QStringLiteral("the OpenGL probe did not end")};
    }
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return {true, {}, QStringLiteral("the OpenGL probe failed")};
    return {true, child.readAllStandardOutput().trimmed(), {}};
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

// The kept answer: "software" or "opengl" on its first line (the driver's name follows).
QByteArray keptWord(const QString& path)
{
    if (path.isEmpty()) return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.read(64).split('\n').value(0).trimmed();
}

QByteArray wordOf(SceneGraph graph)
{
    return graph == SceneGraph::Software ? QByteArrayLiteral("software") : QByteArrayLiteral("opengl");
}

void keep(const QString& path, SceneGraph graph, const QByteArray& renderer)
{
    if (path.isEmpty()) return;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(wordOf(graph) + '\n' + renderer.left(200) + '\n');
    file.commit();  // a failure only means the next start asks again
}

// What a probe's answer means.
SceneGraphChoice decide(const SceneGraphChooser::Probe& probe)
{
    if (!probe.failure.isEmpty()) return {SceneGraph::Software, probe.failure};
    if (probe.renderer.isEmpty()) return {SceneGraph::Software, QStringLiteral("no OpenGL")};
    const QString named = QStringLiteral("OpenGL renderer \"%1\"").arg(QString::fromUtf8(probe.renderer));
    return {isSoftwareRasterizer(probe.renderer) ? SceneGraph::Software : SceneGraph::OpenGL, named};
}

}  // namespace

int printOpenGlRenderer()
{
    const QByteArray renderer = openGlRenderer();
    std::fwrite(renderer.constData(), 1, std::size_t(renderer.size()), stdout);
    std::fputc('\n', stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

SceneGraphChooser::SceneGraphChooser(Options options) : options_(std::move(options))
{
    pool_.setMaxThreadCount(1);
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) return;
    forced_ = qEnvironmentVariable("TAVLO_RENDERER").toLower();
    if (forced_ == QLatin1String("software") || forced_ == QLatin1String("opengl")) return;
    kept_ = keptWord(options_.answerFile);
    // A thread of its own, not the shared pool, which start-up keeps busy meanwhile.
    if (kept_ != "software" && kept_ != "opengl" && !options_.probeProgram.isEmpty())
        child_ = QtConcurrent::run(&pool_, [program = options_.probeProgram] { return probeInChild(program); });
}

SceneGraphChooser::~SceneGraphChooser()
{
    pool_.waitForDone();
}

SceneGraphChoice SceneGraphChooser::choose()
{
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
        return {qEnvironmentVariable("QT_QUICK_BACKEND") == QLatin1String("software") ? SceneGraph::Software
                                                                                      : SceneGraph::OpenGL,
                QStringLiteral("QT_QUICK_BACKEND is set")};
    if (forced_ == QLatin1String("software")) return use(SceneGraph::Software, QStringLiteral("TAVLO_RENDERER"));
    if (forced_ == QLatin1String("opengl")) return use(SceneGraph::OpenGL, QStringLiteral("TAVLO_RENDERER"));
    if (kept_ == "software") return use(SceneGraph::Software, QStringLiteral("the last start found no usable OpenGL"));
    Probe probe;
    if (child_.isValid()) probe = child_.result();
    if (!probe.answered) probe.renderer = openGlRenderer();
    const SceneGraphChoice choice = decide(probe);
    if (wordOf(choice.graph) != kept_)
        pool_.start([path = options_.answerFile, graph = choice.graph, renderer = probe.renderer] {
            keep(path, graph, renderer);
        });
    return use(choice.graph, choice.reason);
}

QFuture<void> SceneGraphChooser::refresh()
{
    if (kept_ != "software" || options_.probeProgram.isEmpty()) return QtFuture::makeReadyFuture();
    return QtConcurrent::run(&pool_, [options = options_] {
        const Probe probe = probeInChild(options.probeProgram);
        if (probe.answered) keep(options.answerFile, decide(probe).graph, probe.renderer);
    });
}

void SceneGraphChooser::refreshLater(int delayMs)
{
    if (kept_ != "software") return;
    if (!timers_) timers_ = std::make_unique<QObject>();
    QTimer::singleShot(delayMs, timers_.get(), [this] { refresh(); });
}

SceneGraphChoice chooseSceneGraph()
{
    return SceneGraphChooser().choose();
}

}  // namespace engine
