#pragma once
// The program's dialogs and short notices. Every dialog is one framed box of a given
// size over a dimmed backdrop; the view draws the open ones from `dialogs` (bottom
// first). Besides the shapes of the shared toolbox (alert with any content, yes/no
// confirmation, notice, busy indicator, PIN prompt) it draws the no-connection dialog of
// the playlist flow; the player's track picker is an alert with its own content.
//
// One focus rule for every dialog: while one is open it owns the keys. Its buttons (and
// the fields of its content) are a list with one focused element; Left/Up and Right/Down
// move along it, Tab walks it round, Enter presses the focused element and Escape (Back)
// is the dialog's "No" or close. Nothing reaches the screen below except the media keys
// (input::passesDialogs), which only a playing player gives a meaning.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <optional>

#include "repositories/ui_ports.h"

class UtilRepository;

// The no-connection dialog: modal, not closed by a tap outside; its texts are already
// looked up in the active language.
struct NoConnectionDialog {
    QString message;                 // may hold line breaks
    QString image;                   // asset path of the picture
    QString reloadLabel;             // upper case
    QString exitLabel;               // upper case
    std::function<void()> onReload;  // run after the dialog has closed
    std::function<void()> onExit;    // ends the program
};

// One element of a dialog the keys can reach: a button, or a field of its content.
struct DialogButton {
    QString objectName;           // the view's item drawing it
    std::function<void()> press;  // Enter on it, or a click
};

// Which answer of a yes/no question holds the focus when it opens. A question the user
// asked for with one key (Back in a player, Exit) opens on YES, so the same key and Enter
// leave; a destructive one opens on NO.
enum class DefaultAnswer { Yes, No };

class DialogModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("dialogs are opened through the dialog service")
    Q_PROPERTY(QString kind MEMBER kind CONSTANT)
    Q_PROPERTY(int dialogWidth MEMBER width CONSTANT)
    Q_PROPERTY(int dialogHeight MEMBER height CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString description MEMBER description CONSTANT)
    Q_PROPERTY(QString image MEMBER image CONSTANT)
    Q_PROPERTY(QString content MEMBER content CONSTANT)
    Q_PROPERTY(QVariantMap contentData MEMBER contentData CONSTANT)
    Q_PROPERTY(QObject* contentModel MEMBER contentModel CONSTANT)
    Q_PROPERTY(int contentPadding MEMBER contentPadding CONSTANT)
    Q_PROPERTY(bool showBorder MEMBER showBorder CONSTANT)
    Q_PROPERTY(QString titleAlign MEMBER titleAlign CONSTANT)
    Q_PROPERTY(int titleSize MEMBER titleSize CONSTANT)
    Q_PROPERTY(bool dismissible MEMBER dismissible CONSTANT)
    Q_PROPERTY(QString yesLabel MEMBER yesLabel CONSTANT)
    Q_PROPERTY(QString noLabel MEMBER noLabel CONSTANT)
    Q_PROPERTY(int leftMargin MEMBER leftMargin CONSTANT)
    Q_PROPERTY(int rightMargin MEMBER rightMargin CONSTANT)
    Q_PROPERTY(int bottomMargin MEMBER bottomMargin CONSTANT)
    // The objectNames of the elements the keys move along, in order.
    Q_PROPERTY(QStringList buttons READ buttonNames CONSTANT)
    // The element drawn focused: its index in `buttons` (-1: none) and its objectName.
    Q_PROPERTY(int focusedIndex READ focusedIndex NOTIFY focusChanged)
    Q_PROPERTY(QString focusedButton READ focusedButton NOTIFY focusChanged)

public:
    using QObject::QObject;

    // "alert", "yesNo", "toast", "progress" or "noConnection".
    QString kind;
    int width = 0;
    int height = 0;
    QString title;
    QString description;  // yes/no description, notice or no-connection message
    QString image;        // asset path of a picture (no-connection)
    QString content;      // alert: QML file under dialogs/ drawing the content
    QVariantMap contentData;
    QObject* contentModel = nullptr;  // owned by the dialog when given
    int contentPadding = 20;
    bool showBorder = true;
    QString titleAlign = QStringLiteral("start");
    int titleSize = 18;
    bool dismissible = true;                                // a tap outside (or Escape) closes it
    QString yesLabel;                                       // yes/no: YES; no-connection: reload
    QString noLabel;                                        // yes/no: NO; no-connection: exit
    int leftMargin = 0, rightMargin = 0, bottomMargin = 0;  // notice placement

    std::function<void()> onYes;     // yes/no YES, no-connection reload: after closing
    std::function<void()> onNo;      // yes/no NO: before closing; no-connection exit
    std::function<void()> onClosed;  // however it was closed
    // A panel with a key map of its own (a settings panel): asked first while the dialog
    // is on top; true when it used the key.
    std::function<bool(int)> onKey;
    // Escape: runs this when set, else closes a dismissible dialog.
    std::function<void()> onEscape;
    // A content with a focus of its own (a settings panel) names its focused element;
    // it calls focusChanged when that changes.
    std::function<QString()> focusedButtonOf;

    QList<DialogButton> buttonList;

    QStringList buttonNames() const;
    int focusedIndex() const { return focused_; }
    QString focusedButton() const;
    // Moves the focus to element `index` (pointer entry, keys); out of range is ignored.
    Q_INVOKABLE void focusButton(int index);
    // Focuses element `index` and presses it (a click).
    Q_INVOKABLE void press(int index);
    // Focuses the element named `objectName`; false when there is none.
    bool focusButtonNamed(const QString& objectName);

    // The dialog's key map (the focus rule above); true when used. Every key but the ones
    // passed on (media keys, decided by the service) is used: nothing leaks below.
    bool handleKey(int key);

    // The buttons and the backdrop.
    Q_INVOKABLE void yes();
    Q_INVOKABLE void no();
    // A tap outside: closes it when dismissible, running neither button's action.
    Q_INVOKABLE void tapOutside();
    Q_INVOKABLE void close();

signals:
    void closeRequested(DialogModel* dialog);
    void focusChanged();

private:
    int focused_ = -1;
};

// Where a notice sits in the window.
struct ToastGeometry {
    int left = 0;
    int right = 0;
    int bottom = 0;
    int width = 0;
};

struct AlertOptions {
    QString content;  // QML file under dialogs/
    QVariantMap contentData;
    QObject* contentModel = nullptr;  // the dialog takes ownership
    int contentPadding = 20;
    bool showBorder = true;
    QString titleAlign = QStringLiteral("start");
    int titleSize = 18;
    std::function<void()> onClosed;
    std::function<bool(int)> onKey;  // the content's key map, asked before Escape closes
    // The elements the keys move along and the one focused first (see DialogModel).
    QList<DialogButton> buttons;
    int focusedButton = 0;
};

class DialogService : public QObject, public DialogPort {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the dialog service is created by the app root")
    Q_PROPERTY(QList<QObject*> dialogs READ dialogs NOTIFY dialogsChanged)
    Q_PROPERTY(int count READ count NOTIFY dialogsChanged)

public:
    // Without a UtilRepository the PIN prompt uses the deployment's default PIN.
    explicit DialogService(UtilRepository* util = nullptr, QObject* parent = nullptr);
    ~DialogService() override;

    QList<QObject*> dialogs() const;
    int count() const { return int(open_.size()); }
    // The topmost dialog that is not a notice, or null.
    DialogModel* top() const;
    void setWindowSize(QSize size) { windowSize_ = size; }
    QSize windowSize() const { return windowSize_; }

    DialogModel* showAlertDialog(const QString& title, int width, int height, AlertOptions options = {});
    // `focus` is the answer focused when it opens. Escape is NO.
    DialogModel* showYesNoAlertDialog(int height, DefaultAnswer focus, std::function<void()> onYes,
                                      const QString& description, const QString& title,
                                      std::function<void()> onCancel = {}, std::function<void()> onClosed = {});
    DialogModel* showToast(const QString& message, std::optional<int> bottomPadding, int width = 300);
    DialogModel* showProgressing();
    DialogModel* showLockAlert(std::function<void()> onUnlocked);

    void showNoConnection(NoConnectionDialog dialog);
    // DialogPort
    void showToast(const QString& message) override { showToast(message, std::nullopt); }

    void close(DialogModel* dialog);
    // Closes the topmost dialog that is not a notice (a caller ending its busy indicator).
    Q_INVOKABLE void closeTop();

    // A key-down event while dialogs are open: the top dialog's key map (see above). The
    // media keys go on to the screen (a playing player), every other key stays with the
    // dialog. False when no dialog is open or the key passes.
    Q_INVOKABLE bool handleKey(int key);

    static ToastGeometry toastGeometry(QSize window, int width, std::optional<int> bottomPadding);

    std::chrono::milliseconds toastDuration{1000};

signals:
    void dialogsChanged();
    void opened(DialogModel* dialog);
    // The view removes the dialog's item; the model itself goes once the event loop returns.
    void closed(DialogModel* dialog);

private:
    DialogModel* open(DialogModel* dialog);

    UtilRepository* util_;
    QList<DialogModel*> open_;
    QSize windowSize_{1280, 720};
};
