#pragma once
#include <QPointer>
#include <QQuickFramebufferObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "engine/engine_player.h"

namespace engine {
struct SurfaceLink;
}

// Draws an engine player's frames: the picture fitted inside the item keeping its
// aspect ratio, centred, the rest black. The renderer owns the engine's render context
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
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    friend struct engine::SurfaceLink;
    void onRenderContext(quintptr core, bool ready);
    void onFrame();
    void onSurfaceOwnerChanged();
    void onApplicationState(Qt::ApplicationState state);

    QPointer<EnginePlayer> player_;
    std::shared_ptr<engine::SurfaceLink> link_;
    int framesRendered_ = 0;
};
