#include "ui/input/keys_over_pointer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>

namespace {
bool takingOver = false;  // the UI thread's, like the events
}  // namespace

bool KeysOverPointer::keysTakingOver()
{
    return takingOver;
}

KeysOverPointer::KeysOverPointer(QWindow* window) : QObject(window), window_(window)
{
    window->installEventFilter(this);
}

bool KeysOverPointer::eventFilter(QObject*, QEvent* event)
{
    // Installed on the window alone.
    switch (event->type()) {
        case QEvent::Enter:
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
            pointerActive_ = true;
            break;
        case QEvent::Leave:
            pointerActive_ = false;
            break;
        case QEvent::KeyPress:
            if (pointerActive_) {
                pointerActive_ = false;
                // The scene forgets the pointer's place: hovered items are left, and no
                // hover is delivered again until the pointer moves.
                QEvent left(QEvent::Leave);
                takingOver = true;
                QCoreApplication::sendEvent(window_, &left);
                takingOver = false;
            }
            break;
        default:
            break;
    }
    return false;  // the event goes on as it came
}
