#pragma once
#include <QPointer>
#include <QQuickFramebufferObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "engine/engine_player.h"

struct mpv_handle;

namespace engine {
struct SurfaceLink;
class SoftwareSurface;
}  // namespace engine

// Draws an engine player's frames: the picture fitted inside the item keeping its
// aspect ratio, centred, the rest black. In an OpenGL window the engine draws straight
// into the item's framebuffer; in a software-drawn window it draws into memory on a thread
// of the item's own. The renderer owns the engine's render context
// on the render thread and keeps the engine core alive until that context is freed.
// The player is created by the program and handed in; the item never creates one.
class VideoItem : public QQuickFramebufferObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(EnginePlayer* player READ player WRITE setPlayer NOTIFY playerChanged)
    // Video frames drawn so far (not counting redraws of the same frame).
    Q_PROPERTY(int framesRendered READ framesRendered NOTIFY frameRendered)

public:
    explicit VideoItem(QQuickItem* parent = nullptr);
    ~VideoItem() override;

    EnginePlayer* player() const { return player_.data(); }
    void setPlayer(EnginePlayer* player);
    int framesRendered() const { return framesRendered_; }

    Renderer* createRenderer() const override;

    // The player this item draws now: set, not disposed, and claimed by this item.
    EnginePlayer* activePlayer() const;

signals:
    void playerChanged();
    void frameRendered();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    friend struct engine::SurfaceLink;
    void onRenderContext(quintptr core, bool ready);
    void onFrame();
    void onSurfaceOwnerChanged();
    void onApplicationState(Qt::ApplicationState state);

    QPointer<EnginePlayer> player_;
    std::shared_ptr<engine::SurfaceLink> link_;
    // A window drawn without OpenGL: the engine draws into memory (created on first use).
    std::shared_ptr<engine::SoftwareSurface> soft_;
    mpv_handle* softSource_ = nullptr;  // the player's handle the surface follows (identity only)
    int framesRendered_ = 0;
};
