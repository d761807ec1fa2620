/*
 * Wraps one QWindow held by a guarded pointer, so every call does nothing before attach or once
 * the window is gone. The fixed-size mode pins minimum and maximum to the current size, and
 * setSize and the return from full screen pin them again to the new size. Full screen lifts both
 * limits and remembers the windowed size it must come back to.
 */
#include "platform/window_control.h"

#include <QScreen>

namespace platform {

void WindowControl::setResizable(bool resizable)
{
    resizable_ = resizable;
    if (!window_) return;
    if (resizable) {
        window_->setMinimumSize(QSize(0, 0));
        // (1 << 24) - 1, which is 16777215, is Qt's largest window size, so this sets no real
        // upper bound.
        window_->setMaximumSize(QSize((1 << 24) - 1, (1 << 24) - 1));
    } else {
        window_->setMinimumSize(window_->size());
        window_->setMaximumSize(window_->size());
    }
}

void WindowControl::setSize(QSize size)
{
    if (!window_) return;
    if (!resizable_) {
        window_->setMinimumSize(size);
        window_->setMaximumSize(size);
    }
    window_->resize(size);
}

void WindowControl::setTitle(const QString& title)
{
    if (window_) window_->setTitle(title);
}

void WindowControl::center()
{
    if (!window_ || !window_->screen()) return;
    const QRect area = window_->screen()->availableGeometry();
    window_->setPosition(area.center() - QPoint(window_->width() / 2, window_->height() / 2));
}

void WindowControl::setAlwaysOnTop(bool onTop)
{
    if (window_) window_->setFlag(Qt::WindowStaysOnTopHint, onTop);
}

void WindowControl::setTitleBarHidden(bool hidden)
{
    if (window_) window_->setFlag(Qt::FramelessWindowHint, hidden);
}

void WindowControl::moveToCorner(int corner)
{
    if (!window_ || !window_->screen()) return;
    const QRect area = window_->screen()->availableGeometry();
    // Right-hand corners 1 and 3 put the right edge on the area's last pixel: for an area from 0
    // to 1919 and a width of 400, x = 1919 - 400 + 1 = 1520.
    const int x = (corner == 1 || corner == 3) ? area.right() - window_->width() + 1 : area.left();
    const int y = (corner == 2 || corner == 3) ? area.bottom() - window_->height() + 1 : area.top();
    window_->setPosition(x, y);
}

void WindowControl::setFullScreen(bool on)
{
    if (!window_ || on == isFullScreen()) return;
    if (on) {
        windowedSize_ = window_->size();
        // A fixed minimum and maximum would keep the window at its fixed size.
        window_->setMinimumSize(QSize(0, 0));
        window_->setMaximumSize(QSize((1 << 24) - 1, (1 << 24) - 1));
        window_->showFullScreen();
        return;
    }
    window_->showNormal();
    // If full screen was entered without this method, windowedSize_ is still invalid and the
    // current size is kept instead.
    const QSize size = windowedSize_.isValid() ? windowedSize_ : window_->size();
    if (!resizable_) {
        window_->setMinimumSize(size);
        window_->setMaximumSize(size);
    }
    window_->resize(size);
    center();
}

bool WindowControl::isFullScreen() const
{
    return window_ && window_->visibility() == QWindow::FullScreen;
}

}  // namespace platform
