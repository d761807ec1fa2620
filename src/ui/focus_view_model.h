#pragma once
// The focus convention every screen shares: a screen keeps the index of its focused
// element, and moving the focus stores the new index, tells the view (which redraws the
// focused look), waits a short moment and only then asks the view to give that element
// the keyboard focus. Pointer entry moves the focus the same way, so mouse and keyboard
// always agree on one focused element.
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>

class FocusViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("view-models are created by the app root")
    Q_PROPERTY(int focusedIndex READ focusedIndex NOTIFY focusedIndexChanged)

public:
    explicit FocusViewModel(QObject* parent = nullptr);

    int focusedIndex() const { return focusedIndex_; }
    // Stores the index and notifies at once; after focusDelay emits focusRequested so the
    // view moves the keyboard focus. A later move replaces a pending one.
    Q_INVOKABLE void moveFocus(int index);
    // A move still waiting to ask for the keyboard asks nothing (the screen was covered:
    // a click that both moved the focus and opened a screen over it).
    void dropFocusRequest() { focusTimer_.stop(); }
    // The element whose node holds the keyboard focus (-1 while none does): the index of
    // the last move once its wait has passed.
    int keyboardFocusIndex() const { return keyboardFocusIndex_; }

    std::chrono::milliseconds focusDelay{50};

signals:
    void focusedIndexChanged();
    void focusRequested(int index);

protected:
    // Forgets the focus (no element focused), e.g. when the view's nodes are released.
    void clearFocus();

private:
    int focusedIndex_ = -1;
    int keyboardFocusIndex_ = -1;
    QTimer focusTimer_;
};

// A view-model that backs one route of the navigator. `view` names the QML file under
// screens/ that draws it; keys reach it through handleKey (key-down only).
class ScreenViewModel : public FocusViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("view-models are created by the app root")
    Q_PROPERTY(QString view READ view CONSTANT)
    Q_PROPERTY(QString screen READ screen CONSTANT)

public:
    ScreenViewModel(QString screen, QString view, QObject* parent = nullptr);

    QString screen() const { return screen_; }
    QString view() const { return view_; }
    // A key-down event (Qt::Key); true when the screen used it.
    Q_INVOKABLE virtual bool handleKey(int key);
    // Called when a route pushed over this one has been popped and this one shows again.
    virtual void returned() {}
    // The program is about to end (any way out): keep what the user would lose, e.g. a
    // playing item's position. Runs before the boxes are closed; writes queued here reach
    // the disk.
    virtual void saveBeforeExit() {}

private:
    QString screen_;
    QString view_;
};
