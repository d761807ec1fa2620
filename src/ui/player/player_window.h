#pragma once
// The window calls of the player's picture-in-picture mode and its top bar, as a small
// interface so the control bar is tested without a window manager.
#include <QSize>

class QWindow;
namespace platform {
class WindowControl;
}

class PlayerWindow {
public:
    virtual ~PlayerWindow() = default;
    // Height of the window's title bar; 0 when it has none (full screen, frameless).
    virtual int titleBarHeight() const = 0;
    virtual void setSize(QSize size) = 0;
    // 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right of the screen's free area.
    virtual void moveToCorner(int corner) = 0;
    virtual void setTitleBarHidden(bool hidden) = 0;
    virtual void setAlwaysOnTop(bool onTop) = 0;
    virtual void center() = 0;
    // The full-screen toggle of the control bar: fill the screen, or return to the
    // windowed size (1280 × 720 for the program's fixed window).
    virtual void setFullScreen(bool on) { fullScreen_ = on; }
    virtual bool isFullScreen() const { return fullScreen_; }

private:
    bool fullScreen_ = false;
};

// The program's window through the platform layer.
class PlatformPlayerWindow : public PlayerWindow {
public:
    explicit PlatformPlayerWindow(QWindow* window);
    ~PlatformPlayerWindow() override;
    int titleBarHeight() const override;
    void setSize(QSize size) override;
    void moveToCorner(int corner) override;
    void setTitleBarHidden(bool hidden) override;
    void setAlwaysOnTop(bool onTop) override;
    void center() override;
    void setFullScreen(bool on) override;
    bool isFullScreen() const override;

private:
    platform::WindowControl* control_;
};
