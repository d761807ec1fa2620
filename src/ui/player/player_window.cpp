/*
 * Adapts the player's window interface to a platform WindowControl attached to one QWindow. Each
 * setter and isFullScreen forward to the control. Only the title-bar height is worked out here,
 * from the window itself.
 */
#include "ui/player/player_window.h"

#include <QWindow>

#include "platform/window_control.h"

// The control is created with new here and deleted in the destructor, so each PlatformPlayerWindow
// owns exactly one.
PlatformPlayerWindow::PlatformPlayerWindow(QWindow* window) : control_(new platform::WindowControl)
{
    control_->attach(window);
    // The program's window keeps a fixed size; every size set here is fixed as well.
    control_->setResizable(false);
}

PlatformPlayerWindow::~PlatformPlayerWindow()
{
    delete control_;
}

int PlatformPlayerWindow::titleBarHeight() const
{
    QWindow* window = control_->window();
    // For a framed window that is not full screen, the title bar's height is the top frame margin;
    // with a top margin of 30 this returns 30.
    if (!window || window->visibility() == QWindow::FullScreen || (window->flags() & Qt::FramelessWindowHint)) return 0;
    return window->frameMargins().top();
}

void PlatformPlayerWindow::setSize(QSize size)
{
    control_->setSize(size);
}
void PlatformPlayerWindow::moveToCorner(int corner)
{
    control_->moveToCorner(corner);
}
void PlatformPlayerWindow::setTitleBarHidden(bool hidden)
{
    control_->setTitleBarHidden(hidden);
}
void PlatformPlayerWindow::setAlwaysOnTop(bool onTop)
{
    control_->setAlwaysOnTop(onTop);
}
void PlatformPlayerWindow::center()
{
    control_->center();
}
void PlatformPlayerWindow::setFullScreen(bool on)
{
    control_->setFullScreen(on);
}
bool PlatformPlayerWindow::isFullScreen() const
{
    return control_->isFullScreen();
}
