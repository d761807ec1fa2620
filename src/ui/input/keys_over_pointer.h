#pragma once
// Keys take over from the pointer, as a remote's do. A pointer left resting on the window
// keeps the item under it hovered: a channel row or a button stays lit beside the one the
// keys move to, and the window walks its items for hover on every frame that changes
// anything (a typed search, a scrolled list). The first key pressed after the pointer last
// moved tells the window the pointer has left it, which ends that hover; the next move of
// the pointer brings it back.
#include <QObject>

class QWindow;

class KeysOverPointer : public QObject {
    Q_OBJECT

public:
    // Watches `window`'s events; owned by it.
    explicit KeysOverPointer(QWindow* window);

    // True while the pointer's hover is in force (it moved since the last key).
    bool pointerActive() const { return pointerActive_; }
    // True while the Leave a key causes is being delivered: what hover ends then ends because
    // the keys took over, not because the pointer went anywhere (a player's controls, shown
    // by the pointer, stay for their usual time rather than vanish under the key).
    static bool keysTakingOver();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWindow* window_;
    bool pointerActive_ = false;
};
