#pragma once
// What every settings panel shares. A panel is the content of an alert dialog of the
// dialog service; it reads its values when it is made and writes them only on OK
// (Cancel, Escape and a tap outside write nothing). Its keys: the panel's own map while
// the keyboard is in its content; Tab walks OK, the middle buttons, Cancel and back into
// the content; on the buttons Left and Right move, Up returns to the content and Enter
// presses. The current element of the content is the focus index (FocusViewModel).
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>

#include "ui/focus_view_model.h"
#include "repositories/save_result.h"

class DialogModel;
class DialogService;

class SettingPanel : public FocusViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by the settings screen")
    // The labels of the buttons under the content, upper-cased: OK first, Cancel last.
    Q_PROPERTY(QStringList buttons READ buttons NOTIFY buttonsChanged)
    // The button holding the keyboard; -1 while the content holds it.
    Q_PROPERTY(int buttonIndex READ buttonIndex NOTIFY buttonIndexChanged)

public:
    explicit SettingPanel(QObject* parent = nullptr);

    virtual QStringList buttons() const;
    int buttonIndex() const { return buttonIndex_; }
    // The objectName of the button holding the keyboard (panelOk, panelMiddleN,
    // panelCancel); "" while the content holds it.
    QString focusedButtonName() const;

    // A key-down while the panel's dialog is on top; true when it was used. Escape is
    // left to the dialog, which closes.
    bool handleKey(int key);
    Q_INVOKABLE void pressButton(int index);
    // Writes the panel's values (each panel its own) and closes the dialog.
    Q_INVOKABLE virtual void ok() = 0;
    // Closes the dialog; nothing is written.
    Q_INVOKABLE void cancel() { close(); }

    // Opens the panel as the content of an alert dialog drawn by `content` (a QML file
    // under qml/settings/); the dialog takes the panel and hands it the panel's keys.
    static DialogModel* open(DialogService* dialogs, SettingPanel* panel, const QString& content, const QString& title,
                             int width, int height, bool centredTitle = false, bool showBorder = true,
                             int titleSize = 18);

    static QString okLabel();
    static QString cancelLabel();

signals:
    void buttonsChanged();
    void buttonIndexChanged();

protected:
    // The content's own keys (arrows, Enter, Space).
    virtual bool handleContentKey(int) { return false; }
    // A button between OK and Cancel.
    virtual void pressMiddleButton(int) {}
    // Closes the panel's dialog (the panel goes with it).
    void close();
    // Closes the panel after OK wrote its values; a notice tells the user when they could
    // not be saved (the values stay in force for this run).
    void closeAfterSave(bool saved);
    // The same without waiting for the disk: the panel closes at once, the notice follows
    // when the save reports a failure.
    void closeAfterSave(QCoro::Task<SaveResult> saving);
    void setButtonIndex(int index);
    DialogService* dialogs() const;

private:
    QPointer<DialogService> dialogs_;
    QPointer<DialogModel> dialog_;
    int buttonIndex_ = -1;
};
