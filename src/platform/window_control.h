#pragma once
// The window manager calls the program makes: fixed size, title, centring, full screen,
// and the picture-in-picture mode (small, frameless, always on top, at a screen corner).
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWindow>

namespace platform {

class WindowControl {
public:
    WindowControl() = default;
    void attach(QWindow* window) { window_ = window; }
    QWindow* window() const { return window_; }

    void setResizable(bool resizable);
    void setSize(QSize size);
    void setTitle(const QString& title);
    void center();
    void setAlwaysOnTop(bool onTop);
    void setTitleBarHidden(bool hidden);
    // Places the window at a corner of its screen's available area: 0 top-left,
    // 1 top-right, 2 bottom-left, 3 bottom-right.
    void moveToCorner(int corner);
    // Fills the screen (on) or returns to the windowed size it had before (off). A window
    // of fixed size has its fixed minimum and maximum lifted while it fills the screen
    // and put back, with its size, when it returns.
    void setFullScreen(bool on);
    bool isFullScreen() const;

private:
    QPointer<QWindow> window_;
    bool resizable_ = true;
    QSize windowedSize_;
};

}  // namespace platform
