#pragma once
// One place where the keys of every input device become the keys the program's key maps
// know. Remote controls, media keyboards and keypads send keys of their own (Back,
// Select, keypad Enter, the media and volume keys); the screens' maps are written for a
// keyboard (Escape, Return, Space, arrows).
//
// Two levels:
//  - windowKey: applied by the app root to every key before the dialogs and the screen
//    see it. Back (and Backspace while no text field has the focus) become Escape;
//    keypad Enter and Select become Return. Media keys pass unchanged: only a screen that
//    plays gives them a meaning.
//  - playerKey: applied by a player's control bar (the movie, episode and file player,
//    the catch-up player, the live preview and full-screen player). Play/pause becomes
//    Space, Stop becomes Escape (leave the player), volume up/down become Up/Down;
//    next/previous (and channel up/down) become Key_MediaNext/Key_MediaPrevious, the
//    bar's skip.
namespace input {

struct WindowContext {
    // A text field has the keyboard focus: Backspace edits it.
    bool editingText = false;
};

// The key the dialogs and screens receive for `key`.
int windowKey(int key, const WindowContext& context = {});

// The key a player's control bar acts on for `key`; 0 when the key is to be swallowed
// (Pause while already paused). Keys a player does not know pass unchanged.
int playerKey(int key, bool playing);

// The keys that only mean something to a player (play/pause, stop, next/previous,
// channel up/down, volume).
bool isMediaKey(int key);

// The keys an open dialog lets through to the screen below: the media keys, which only a
// playing player acts on (volume, play/pause, next/previous under "Stop Playback?" or the
// resume question). Stop is kept back: it means "leave the player", which the open
// question is already about.
bool passesDialogs(int key);

// Up/Down and the volume keys: what a player keeps doing while reconnecting a stream.
bool isVolumeKey(int key);

}  // namespace input
