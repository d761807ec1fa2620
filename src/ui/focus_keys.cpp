/*
 * Provides the key maps shared by focus grids and vertical lists, acting on a FocusViewModel's
 * focused index. handleGridKey answers Escape and Enter itself and leaves moves to the screen's
 * `next` callback, which may be built on gridStep. handleListKey moves one row at a time and
 * chooses with Return, Enter or Space.
 */
#include "ui/focus_keys.h"

#include <Qt>

#include "ui/focus_view_model.h"

namespace focus_keys {

bool isMove(int key)
{
    return key == Qt::Key_Down || key == Qt::Key_Up || key == Qt::Key_Left || key == Qt::Key_Right ||
           key == Qt::Key_Tab;
}

// Example with 4 columns and 10 elements: Down from 7 gives 11, which is -1. Left from 4 gives 3,
// wrapping to the end of the row above with no row-edge check. From -1, Right gives 0 and Down
// gives 3.
int gridStep(int focused, int key, int columns, int count)
{
    int target = 0;
    switch (key) {
        case Qt::Key_Down:
            target = focused + columns;
            break;
        case Qt::Key_Up:
            target = focused - columns;
            break;
        case Qt::Key_Right:
        case Qt::Key_Tab:
            target = focused + 1;
            break;
        case Qt::Key_Left:
            target = focused - 1;
            break;
        default:
            return -1;
    }
    return target >= 0 && target < count ? target : -1;
}

bool handleGridKey(FocusViewModel& view, int key, const GridMap& map)
{
    switch (key) {
        case Qt::Key_Escape:
            if (map.back) map.back();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (view.focusedIndex() >= 0 && map.activate) map.activate(view.focusedIndex());
            return true;
        default:
            break;
    }
    if (!isMove(key)) return false;
    // A -1 from `next`, or a missing `next`, keeps the current focus, yet the key still counts as
    // used.
    if (const int next = map.next ? map.next(view.focusedIndex(), key) : -1; next >= 0) view.moveFocus(next);
    return true;
}

bool handleListKey(FocusViewModel& view, int key, int count, const std::function<void(int row)>& choose)
{
    const int current = view.focusedIndex();
    switch (key) {
        case Qt::Key_Down:
            // From -1, Down focuses row 0. Up at row 0 stays.
            if (current + 1 < count) view.moveFocus(current + 1);
            return true;
        case Qt::Key_Up:
            if (current > 0) view.moveFocus(current - 1);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // choose receives the current index as it is, including -1 when nothing is focused.
            if (choose) choose(current);
            return true;
        default:
            return false;
    }
}

}  // namespace focus_keys
