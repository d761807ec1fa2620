#pragma once
// How the window is drawn. With a graphics card, OpenGL: the engine draws video straight
// into the scene. On a PC without one, OpenGL is a software driver that redraws the whole
// window for every frame (tens of milliseconds at 1280 x 720, and the UI thread waits for
// it); Qt Quick's own software scene graph repaints only what changed, on a thread of its
// own, so the window stays responsive while a video plays.
#include <QByteArrayView>
#include <QFuture>
#include <QObject>
#include <QThreadPool>

#include <memory>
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

// Decides and sets up the scene graph, in two steps so the question to the driver can
// run while the program starts: made after the application object, `choose` before the
// first window. TAVLO_RENDERER=opengl|software forces one; otherwise (and with "auto") the
// software scene graph is taken when OpenGL is missing or drawn on the CPU. A
// QT_QUICK_BACKEND already set is left as it is.
//
// A driver once loaded stays in the process with its threads and relocated pages (about
// 12 MB private with Mesa's llvmpipe), which the software scene graph never uses. So:
// - `answerFile` keeps the last answer. When it says "software", that is taken at once,
//   with no probe at start-up; `refreshLater` asks the driver again in a child once the
//   program runs, so a graphics driver installed since counts from the next start.
// - When it says "opengl", the probe runs here in `choose`: the window loads that driver
//   anyway, and the probe checks it still works.
// - With no answer kept, the driver is asked in a child process (`probeProgram`, this
//   program, which answers kOpenGlProbeArgument), started at once on a worker. Without a
//   program, or when the child cannot be started, the probe runs here.
// A child that crashes or hangs counts as no OpenGL. A changed answer is written back on
// the chooser's own thread, never where the window waits.
class SceneGraphChooser {
public:
    struct Options {
        QString probeProgram;
        QString answerFile;
    };
    explicit SceneGraphChooser(Options options = {});
    ~SceneGraphChooser();
    SceneGraphChoice choose();
    // After `choose` took the kept "software": asks the driver again in a child `delayMs`
    // from now and keeps its answer for the next start.
    void refreshLater(int delayMs);
    // The same at once; the future ends once the answer is kept.
    QFuture<void> refresh();

    struct Probe {
        bool answered = false;  // false: no child; probe here
        QByteArray renderer;
        QString failure;  // for the log: why the child gave no name
    };

private:
    Options options_;
    QString forced_;
    QByteArray kept_;  // the kept answer's word: "software", "opengl" or nothing sensible
    QThreadPool pool_;
    QFuture<Probe> child_;
    std::unique_ptr<QObject> timers_;  // the refresh's timer ends with the chooser
};

// Both steps at once, probing here and keeping nothing.
SceneGraphChoice chooseSceneGraph();

}  // namespace engine
