/*
 * Pure key translation: windowKey rewrites device keys into keyboard keys for the whole window,
 * playerKey maps media and volume keys onto a control bar's keys, and the predicates sort keys for
 * dialog pass-through and reconnecting players.
 */
#include "ui/input/input_adapter.h"

#include <Qt>

namespace input {

int windowKey(int key, const WindowContext& context)
{
    switch (key) {
        case Qt::Key_Back:
            return Qt::Key_Escape;
        case Qt::Key_Backspace:
            // With editingText true Backspace comes back unchanged to edit the field; otherwise it
            // acts as Back.
            return context.editingText ? key : int(Qt::Key_Escape);
        case Qt::Key_Enter:   // the keypad's
        case Qt::Key_Select:  // a remote's OK
            return Qt::Key_Return;
        default:
            return key;
    }
}

int playerKey(int key, bool playing)
{
    switch (key) {
        // The combined play/pause key of most media keyboards arrives as MediaPlay on X11,
        // so MediaPlay toggles; a Pause key only pauses.
        case Qt::Key_MediaTogglePlayPause:
        case Qt::Key_MediaPlay:
        case Qt::Key_Play:
            return Qt::Key_Space;
        case Qt::Key_MediaPause:
            // Pause while already paused returns 0, so a bar that toggles on Space cannot resume
            // playback by mistake.
            return playing ? int(Qt::Key_Space) : 0;
        case Qt::Key_MediaStop:
            return Qt::Key_Escape;
        case Qt::Key_VolumeUp:
            return Qt::Key_Up;
        case Qt::Key_VolumeDown:
            return Qt::Key_Down;
        case Qt::Key_ChannelUp:
            // Channel keys reuse next/previous, so a remote's channel buttons skip like a media
            // keyboard's.
            return Qt::Key_MediaNext;
        case Qt::Key_ChannelDown:
            return Qt::Key_MediaPrevious;
        default:
            return key;
    }
}

bool isMediaKey(int key)
{
    switch (key) {
        case Qt::Key_MediaTogglePlayPause:
        case Qt::Key_MediaPlay:
        case Qt::Key_Play:
        case Qt::Key_MediaPause:
        case Qt::Key_MediaStop:
        case Qt::Key_MediaNext:
        case Qt::Key_MediaPrevious:
        case Qt::Key_ChannelUp:
        case Qt::Key_ChannelDown:
        case Qt::Key_VolumeUp:
        case Qt::Key_VolumeDown:
            return true;
        default:
            return false;
    }
}

bool passesDialogs(int key)
{
    return isMediaKey(key) && key != Qt::Key_MediaStop;
}

bool isVolumeKey(int key)
{
    // Up and Down count as volume keys because playerKey maps VolumeUp and VolumeDown onto them,
    // so both forms are recognised.
    return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_VolumeUp || key == Qt::Key_VolumeDown;
}

}  // namespace input
