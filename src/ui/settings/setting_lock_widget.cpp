/*
 * Checks and applies a change of the parental PIN. The three inputs are clipped to four characters
 * by setInput. ok() reads the PIN in force, runs checkPinChange and keeps the result in check_,
 * whose flags feed the valid properties. Only when every check passes does it start change(). That
 * coroutine sets busy_, shows the progress dialog and awaits the backend. It saves the PIN locally
 * only on success, clears and closes the panel, and posts the outcome.
 */
#include "ui/settings/setting_lock_widget.h"

#include <algorithm>
#include <optional>

#include "repositories/storage_repository.h"
#include "repositories/util_repository.h"
#include "ui/dialog_service.h"

namespace {

QString text(const QString& key, const QString& english)
{
    return UtilRepository::getText(key, english);
}

bool fourDigits(const QString& pin)
{
    // Exactly four characters, each '0' to '9'; QChar compares UTF-16 code units, so digits of
    // other scripts fail.
    if (pin.size() != 4) return false;
    for (const QChar c : pin)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

}  // namespace

PinChangeCheck checkPinChange(const QString& current, const QString& newPin, const QString& confirm, const QString& pin)
{
    PinChangeCheck check;
    auto fail = [&check](const char* key, const char* english) {
        check.messageKey = QString::fromLatin1(key);
        check.message = QString::fromLatin1(english);
    };
    // The checks run in order and only the first fault sets the message: with the PIN in force
    // "1234", inputs "1234", "12a4" and "" stop at the four-digit check with only newValid false.
    if (current.isEmpty()) {
        check.currentValid = false;
        fail("current_password_is_required", "Please enter your current password");
    } else if (current != pin) {
        check.currentValid = false;
        fail("current_password_does_not_match", "Current password does not match");
    } else if (newPin.isEmpty()) {
        check.newValid = false;
        fail("new_password_is_required", "Please enter a new password");
    } else if (!fourDigits(newPin)) {
        // The prompt and the backend take a PIN of four digits.
        check.newValid = false;
        fail("pin_must_be_four_digits", "The new PIN must be four digits");
    } else if (!confirm.isEmpty() && confirm != newPin) {
        check.newValid = false;
        check.confirmValid = false;
        fail("password_not_match", "Password does not match");
    } else if (confirm.isEmpty()) {
        check.confirmValid = false;
        fail("password_confirm_is_required", "PIN code is required");
    }
    return check;
}

SettingLockWidget::SettingLockWidget(SettingLockServices services, QObject* parent)
    : SettingPanel(parent), services_(std::move(services))
{
    // The current PIN's input takes the keyboard first.
    moveFocus(0);
}

QStringList SettingLockWidget::labels() const
{
    return {text(QStringLiteral("password"), QStringLiteral("Password")),
            text(QStringLiteral("net_pass"), QStringLiteral("New Password")),
            text(QStringLiteral("confirm_password"), QStringLiteral("Confirm Password"))};
}

void SettingLockWidget::setInput(QString& field, const QString& value)
{
    // The inputs hold at most four characters.
    const QString bounded = value.left(4);
    // Clipped text equal to the field, such as "12345" typed onto "1234", emits nothing.
    if (field == bounded) return;
    field = bounded;
    emit inputsChanged();
}

void SettingLockWidget::setCurrent(const QString& text)
{
    setInput(current_, text);
}
void SettingLockWidget::setNewPin(const QString& text)
{
    setInput(new_, text);
}
void SettingLockWidget::setConfirm(const QString& text)
{
    setInput(confirm_, text);
}

bool SettingLockWidget::handleContentKey(int key)
{
    if (key == Qt::Key_Down) {
        // Focus stays within inputs 0 to 2: Down from no focus lands on 0 and from 2 stays on 2;
        // Up from 0 or -1 lands on 0.
        moveFocus(focusedIndex() < 0 ? 0 : std::min(focusedIndex() + 1, 2));
        return true;
    }
    if (key == Qt::Key_Up) {
        moveFocus(std::max(focusedIndex() - 1, 0));
        return true;
    }
    return false;
}

void SettingLockWidget::ok()
{
    // A change already in progress ignores further OKs.
    if (busy_) return;
    // Without the util repository the PIN in force is empty, so any filled current input fails to
    // match.
    const QString pin = services_.util ? services_.util->getLockCode() : QString();
    check_ = checkPinChange(current_, new_, confirm_, pin);
    // Emitted on success as well, so the inputs shown red by an earlier check turn back.
    emit inputsChanged();
    if (!check_.ok()) {
        if (dialogs()) dialogs()->showToast(text(check_.messageKey, check_.message), 30, 400);
        return;
    }
    // Nothing waits on the change; it reports through busy, the dialogs and its notices.
    auto task = change(new_);
    Q_UNUSED(task);
}

QCoro::Task<void> SettingLockWidget::change(QString pin)
{
    // The panel can be destroyed while the backend answers, so after the await it is reached only
    // through this guard, and storage and the dialog service are taken into locals first.
    QPointer<SettingLockWidget> self(this);
    QPointer<DialogService> dialogs(this->dialogs());
    StorageRepository* storage = services_.storage;
    busy_ = true;
    emit busyChanged();
    QPointer<DialogModel> progress = dialogs ? dialogs->showProgressing() : nullptr;
    bool sent = false;
    // Without an updatePin service, sent stays false and the failure notice follows.
    if (services_.updatePin) {
        auto updating = services_.updatePin(pin);
        sent = co_await updating;
    }
    if (dialogs && progress) dialogs->close(progress);
    // Kept only when the backend has it too, so the two never disagree. In force at once;
    // the disk's answer comes later.
    std::optional<QCoro::Task<SaveResult>> saving;
    // The save starts before the panel closes and is awaited only after the notice, from the
    // coroutine's own locals.
    if (sent && storage) saving = storage->saveCoreData(QStringLiteral("lock-code"), pin);
    if (self) {
        busy_ = false;
        current_.clear();
        new_.clear();
        confirm_.clear();
        emit busyChanged();
        emit inputsChanged();
        close();
    }
    if (dialogs) {
        const QString message = sent ? text(QStringLiteral("parent_account_password_changed"),
                                            QStringLiteral("Your parent account password changed successfully"))
                                     : text(QStringLiteral("parent_account_password_not_changed"),
                                            QStringLiteral("Failed to change parent account password"));
        dialogs->showToast(message, std::nullopt, 500);
    }
    if (saving) {
        const SaveResult saved = co_await *saving;
        // The backend took the new PIN, but this device could not keep it on its disk.
        if (!saved && dialogs) dialogs->showToast(UtilRepository::saveFailedText(), std::nullopt, 500);
    }
}
