#pragma once
// How the window is drawn. With a graphics card, OpenGL: the engine draws video straight
// into the scene. On a PC without one, OpenGL is a software driver that redraws the whole
// window for every frame (tens of milliseconds at 1280 x 720, and the UI thread waits for
// it); Qt Quick's own software scene graph repaints only what changed, on a thread of its
// own, so the window stays responsive while a video plays.
#include <QByteArrayView>
#include <QFuture>
#include <QThreadPool>
#include <QString>

namespace engine {

enum class SceneGraph { OpenGL, Software };

// Whether an OpenGL renderer name (GL_RENDERER) is a driver that draws on the CPU.
bool isSoftwareRasterizer(QByteArrayView renderer);

struct SceneGraphChoice {
    SceneGraph graph = SceneGraph::OpenGL;
    QString reason;  // for the log: what decided it
};

// The argument that makes the program only print its OpenGL renderer's name and end.
inline constexpr const char* kOpenGlProbeArgument = "--opengl-renderer";

// For the program started with kOpenGlProbeArgument, once its application object is made:
// prints the name of the driver an OpenGL context gets here (nothing when there is none)
// and returns the exit code.
int printOpenGlRenderer();

// Decides and sets up the scene graph, in two steps so the question to the driver runs
// while the program starts: made after the application object, `choose` before the first
// window. TAVLO_RENDERER=opengl|software forces one; otherwise (and with "auto") the
// software scene graph is taken when OpenGL is missing or drawn on the CPU. A
// QT_QUICK_BACKEND already set is left as it is.
// With `probeProgram` (this program, which answers kOpenGlProbeArgument) the driver is
// asked in a child process, started at once on a worker: a driver once loaded stays in
// the process with its threads and relocated pages (about 12 MB private with Mesa's
// llvmpipe), which the software scene graph then never uses. Without it, or when the
// child cannot be started, the probe runs in `choose`.
class SceneGraphChooser {
public:
    explicit SceneGraphChooser(const QString& probeProgram = {});
    SceneGraphChoice choose();

    struct Probe {
        bool answered = false;  // false: no child; probe here
        QByteArray renderer;
        QString failure;  // for the log: why the child gave no name
    };

private:
    QString forced_;
    QThreadPool pool_;
    QFuture<Probe> child_;
};

// Both steps at once.
SceneGraphChoice chooseSceneGraph(const QString& probeProgram = {});

}  // namespace engine
