#pragma once
// The program's dialogs and short notices. Every dialog is one framed box of a given
// size over a dimmed backdrop; the view draws the open ones from `dialogs` (bottom
// first). Besides the shapes of the shared toolbox (alert with any content, yes/no
// confirmation, notice, busy indicator, PIN prompt) it draws the no-connection dialog
// and the track picker that the services ask for through DialogPort.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <optional>

#include "repositories/ui_ports.h"

class UtilRepository;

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
    Q_PROPERTY(bool passesKeys MEMBER passesKeys CONSTANT)
    Q_PROPERTY(QString yesLabel MEMBER yesLabel CONSTANT)
    Q_PROPERTY(QString noLabel MEMBER noLabel CONSTANT)
    Q_PROPERTY(int leftMargin MEMBER leftMargin CONSTANT)
    Q_PROPERTY(int rightMargin MEMBER rightMargin CONSTANT)
    Q_PROPERTY(int bottomMargin MEMBER bottomMargin CONSTANT)
    // The button the keys are on (no-connection kind: 0 the first, 1 the second).
    Q_PROPERTY(int selectedButton READ selectedButton NOTIFY selectedButtonChanged)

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
    bool dismissible = true;   // a tap outside (or Escape) closes it
    bool passesKeys = false;   // keys go on to the screen below while it is open
    QString yesLabel;          // yes/no: YES; no-connection: reload
    QString noLabel;           // yes/no: NO; no-connection: exit
    int leftMargin = 0, rightMargin = 0, bottomMargin = 0;  // notice placement

    std::function<void()> onYes;     // yes/no YES, no-connection reload: after closing
    std::function<void()> onNo;      // yes/no NO: before closing; no-connection exit
    std::function<void()> onClosed;  // however it was closed
    // A panel with a key map of its own (a settings panel): asked first while the dialog
    // is on top; true when it used the key.
    std::function<bool(int)> onKey;

    // The buttons and the backdrop.
    Q_INVOKABLE void yes();
    Q_INVOKABLE void no();
    // A tap outside: closes it when dismissible, running neither button's action.
    Q_INVOKABLE void tapOutside();
    Q_INVOKABLE void close();

    int selectedButton() const { return selectedButton_; }
    void setSelectedButton(int index)
    {
        if (index == selectedButton_) return;
        selectedButton_ = index;
        emit selectedButtonChanged();
    }

signals:
    void closeRequested(DialogModel* dialog);
    void selectedButtonChanged();

private:
    int selectedButton_ = 0;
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
    DialogModel* showYesNoAlertDialog(int height, std::function<void()> onYes, const QString& description,
                                      const QString& title, std::function<void()> onCancel = {},
                                      std::function<void()> onClosed = {});
    DialogModel* showToast(const QString& message, std::optional<int> bottomPadding, int width = 300);
    DialogModel* showProgressing();
    DialogModel* showLockAlert(std::function<void()> onUnlocked);

    // DialogPort
    void showNoConnection(NoConnectionDialog dialog) override;
    void showToast(const QString& message) override { showToast(message, std::nullopt); }
    void showTrackPicker(TrackPickerDialog dialog) override;

    void close(DialogModel* dialog);
    // Closes the topmost dialog that is not a notice (a caller ending its busy indicator).
    Q_INVOKABLE void closeTop();

    // A key-down event while dialogs are open: Escape closes a dismissible dialog; a
    // dialog that does not pass keys on keeps them from the screen. True when used.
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
