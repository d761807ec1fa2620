#pragma once
// How the window is drawn. With a graphics card, OpenGL: the engine draws video straight
// into the scene. On a PC without one, OpenGL is a software driver that redraws the whole
// window for every frame (tens of milliseconds at 1280 x 720, and the UI thread waits for
// it); Qt Quick's own software scene graph repaints only what changed, on a thread of its
// own, so the window stays responsive while a video plays.
#include <QByteArrayView>
#include <QString>

namespace engine {

enum class SceneGraph { OpenGL, Software };

// Whether an OpenGL renderer name (GL_RENDERER) is a driver that draws on the CPU.
bool isSoftwareRasterizer(QByteArrayView renderer);

struct SceneGraphChoice {
    SceneGraph graph = SceneGraph::OpenGL;
    QString reason;  // for the log: what decided it
};

// Decides and sets up the scene graph. Call after the application object is made and
// before the first window. TAVLO_RENDERER=opengl|software forces one; otherwise (and with
// "auto") the software scene graph is taken when OpenGL is missing or drawn on the CPU.
// A QT_QUICK_BACKEND already set is left as it is.
SceneGraphChoice chooseSceneGraph();

}  // namespace engine
