#pragma once
// The key maps that screens and panels of focusable elements share, so that arrows, Tab,
// Enter and Escape act alike wherever the same layout is drawn: a grid of buttons or tiles
// (home, settings, playlists) and the vertical lists of the settings panels.
#include <functional>

class FocusViewModel;

namespace focus_keys {

// True for the keys that move the focus in a grid: the four arrows and Tab.
bool isMove(int key);

// The element `key` moves to in a grid of `count` elements laid out `columns` to a row:
// Down and Up a row, Right and Tab the next element, Left the previous one. -1 when the
// move would leave the grid or `key` is no move. From no element (-1) the same steps apply.
int gridStep(int focused, int key, int columns, int count);

// What a grid screen does with its keys.
struct GridMap {
    std::function<void()> back;                     // Escape
    std::function<void(int index)> activate;        // Return or Enter on the focused element
    std::function<int(int focused, int key)> next;  // an arrow or Tab: the element to focus, -1 to stay
};

// Escape goes back; Return and Enter activate the focused element (nothing while none is);
// an arrow or Tab moves the focus where `map.next` says. Those keys are used even when
// they change nothing; any other key is not.
bool handleGridKey(FocusViewModel& view, int key, const GridMap& map);

// A panel's vertical list of `count` rows: Down and Up move one row within the list,
// Return, Enter and Space choose the focused row. Those keys are used; others are not.
bool handleListKey(FocusViewModel& view, int key, int count, const std::function<void(int row)>& choose);

}  // namespace focus_keys
