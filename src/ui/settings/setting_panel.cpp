/*
 * Implements the behaviour every panel shares. open() makes the panel the content of an alert
 * dialog, keeps the dialog service and dialog in guarded pointers and routes the dialog's keys to
 * handleKey. handleKey moves buttonIndex_ between the content (-1) and the buttons, and
 * pressButton maps a button to ok(), cancel() or pressMiddleButton(). close() and closeAfterSave()
 * end the dialog, which takes the panel with it, so anything needed afterwards is copied first.
 */
#include "ui/settings/setting_panel.h"

#include "repositories/util_repository.h"
#include "ui/dialog_service.h"

SettingPanel::SettingPanel(QObject* parent) : FocusViewModel(parent) {}

DialogService* SettingPanel::dialogs() const
{
    return dialogs_.data();
}

QString SettingPanel::okLabel()
{
    return UtilRepository::getText(QStringLiteral("ok"), QStringLiteral("OK")).toUpper();
}

QString SettingPanel::cancelLabel()
{
    return UtilRepository::getText(QStringLiteral("cancel"), QStringLiteral("Cancel")).toUpper();
}

QStringList SettingPanel::buttons() const
{
    return {okLabel(), cancelLabel()};
}

bool SettingPanel::handleKey(int key)
{
    const int count = int(buttons().size());
    if (key == Qt::Key_Tab) {
        // Content → OK → … → Cancel → content.
        setButtonIndex(buttonIndex_ + 1 < count ? buttonIndex_ + 1 : -1);
        // Back in the content, the focused element is focused again so the view takes the keyboard
        // back.
        if (buttonIndex_ < 0 && focusedIndex() >= 0) moveFocus(focusedIndex());
        return true;
    }
    if (buttonIndex_ < 0) return handleContentKey(key);
    switch (key) {
        case Qt::Key_Left:
            if (buttonIndex_ > 0) setButtonIndex(buttonIndex_ - 1);
            return true;
        case Qt::Key_Right:
            if (buttonIndex_ + 1 < count) setButtonIndex(buttonIndex_ + 1);
            return true;
        case Qt::Key_Up:
            setButtonIndex(-1);
            if (focusedIndex() >= 0) moveFocus(focusedIndex());
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            pressButton(buttonIndex_);
            return true;
        default:
            // Unused keys, Escape among them, go back to the dialog.
            return false;
    }
}

QString SettingPanel::focusedButtonName() const
{
    const int count = int(buttons().size());
    if (buttonIndex_ < 0 || buttonIndex_ >= count) return {};
    if (buttonIndex_ == 0) return QStringLiteral("panelOk");
    if (buttonIndex_ == count - 1) return QStringLiteral("panelCancel");
    // With three buttons, index 1 gives "panelMiddle1".
    return QStringLiteral("panelMiddle%1").arg(buttonIndex_);
}

void SettingPanel::pressButton(int index)
{
    const int count = int(buttons().size());
    // Index 0 is OK and the last is Cancel; anything outside the middle range is ignored.
    if (index == 0)
        ok();
    else if (index == count - 1)
        cancel();
    else if (index > 0 && index < count)
        pressMiddleButton(index);
}

void SettingPanel::setButtonIndex(int index)
{
    if (buttonIndex_ == index) return;
    buttonIndex_ = index;
    emit buttonIndexChanged();
}

void SettingPanel::close()
{
    // Either guard is null once its object is gone, and then nothing is closed.
    if (dialogs_ && dialog_) dialogs_->close(dialog_);
}

void SettingPanel::closeAfterSave(bool saved)
{
    // The service is kept in a local because close() destroys the panel and its members.
    QPointer<DialogService> dialogs = dialogs_;
    close();
    if (!saved && dialogs) dialogs->showToast(UtilRepository::saveFailedText(), std::nullopt, 400);
}

namespace {
// A free coroutine that owns the save and its own guard, so it outlives the panel, which is closed
// before it resumes.
QCoro::Task<void> noticeWhenSaved(QCoro::Task<SaveResult> saving, QPointer<DialogService> dialogs)
{
    const SaveResult saved = co_await saving;
    if (!saved && dialogs) dialogs->showToast(UtilRepository::saveFailedText(), std::nullopt, 400);
}
}  // namespace

void SettingPanel::closeAfterSave(QCoro::Task<SaveResult> saving)
{
    QPointer<DialogService> dialogs = dialogs_;
    close();
    noticeWhenSaved(std::move(saving), dialogs);
}

DialogModel* SettingPanel::open(DialogService* dialogs, SettingPanel* panel, const QString& content,
                                const QString& title, int width, int height, bool centredTitle, bool showBorder,
                                int titleSize)
{
    // The panel is owned from here on: with no dialog service it is deleted and nothing opens.
    if (!dialogs || !panel) {
        delete panel;
        return nullptr;
    }
    AlertOptions options;
    options.content = QStringLiteral("../settings/") + content;
    options.contentModel = panel;
    options.titleAlign = centredTitle ? QStringLiteral("center") : QStringLiteral("start");
    options.showBorder = showBorder;
    options.titleSize = titleSize;
    QPointer<SettingPanel> guard(panel);
    // The guard turns keys arriving after the panel is gone into unused keys.
    options.onKey = [guard](int key) { return guard && guard->handleKey(key); };
    DialogModel* dialog = dialogs->showAlertDialog(title, width, height, std::move(options));
    panel->dialogs_ = dialogs;
    panel->dialog_ = dialog;
    // The panel keeps its own focus; the dialog names the button holding it.
    dialog->focusedButtonOf = [guard] { return guard ? guard->focusedButtonName() : QString(); };
    // Each button move tells the dialog to read the focused button name again.
    QObject::connect(panel, &SettingPanel::buttonIndexChanged, dialog, &DialogModel::focusChanged);
    return dialog;
}
