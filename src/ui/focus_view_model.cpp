/*
 * Runs the delayed focus handshake: moveFocus stores the index and notifies at once, then restarts
 * a single-shot timer whose timeout copies the index to keyboardFocusIndex and emits
 * focusRequested. clearFocus stops that timer and resets both indexes to -1.
 */
#include "ui/focus_view_model.h"

FocusViewModel::FocusViewModel(QObject* parent) : QObject(parent)
{
    focusTimer_.setSingleShot(true);
    connect(&focusTimer_, &QTimer::timeout, this, [this] {
        keyboardFocusIndex_ = focusedIndex_;
        emit focusRequested(focusedIndex_);
    });
}

void FocusViewModel::moveFocus(int index)
{
    if (index != focusedIndex_) {
        focusedIndex_ = index;
        emit focusedIndexChanged();
    }
    // Restarted even when the index is unchanged, so each move asks the view again and replaces
    // any pending request.
    focusTimer_.start(int(focusDelay.count()));
}

void FocusViewModel::clearFocus()
{
    focusTimer_.stop();
    keyboardFocusIndex_ = -1;
    if (focusedIndex_ != -1) {
        focusedIndex_ = -1;
        emit focusedIndexChanged();
    }
}

ScreenViewModel::ScreenViewModel(QString screen, QString view, QObject* parent)
    : FocusViewModel(parent), screen_(std::move(screen)), view_(std::move(view))
{}

bool ScreenViewModel::handleKey(int)
{
    return false;
}
