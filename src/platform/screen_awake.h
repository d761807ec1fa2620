#pragma once
// Keeps the display awake (no screen saver, no display sleep) while anything plays.
// Holds are counted: the first keeps the screen awake, releasing the last lets it sleep.
// Windows asks the power manager (SetThreadExecutionState); Linux asks the desktop's
// screen saver over the session bus when there is one, and otherwise does nothing.
namespace platform {

class ScreenAwake {
public:
    static void hold();
    static void release();
    // Holds taken and not yet released.
    static int holds();
};

// One hold for as long as it is set (a player that is playing).
class ScreenAwakeHold {
public:
    ScreenAwakeHold() = default;
    ~ScreenAwakeHold() { set(false); }
    ScreenAwakeHold(const ScreenAwakeHold&) = delete;
    ScreenAwakeHold& operator=(const ScreenAwakeHold&) = delete;
    void set(bool held)
    {
        if (held == held_) return;
        held_ = held;
        if (held)
            ScreenAwake::hold();
        else
            ScreenAwake::release();
    }
    bool held() const { return held_; }

private:
    bool held_ = false;
};

}  // namespace platform
