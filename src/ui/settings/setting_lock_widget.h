#pragma once
// The PIN change panel ("Parental Control"): the current PIN, the new one and its
// confirmation, each a masked four-character input. OK checks them in order and stops at
// the first fault (a notice says which, the input turns red); when all pass it reports
// the new PIN to the backend behind the busy dialog and keeps it only when the backend
// took it.
#include <QCoroTask>
#include <QString>

#include <functional>

#include "ui/settings/setting_panel.h"

class StorageRepository;
class UtilRepository;

// The outcome of the checks: which inputs are wrong and the message (text key and
// English text) of the first fault; nothing wrong when `ok`.
struct PinChangeCheck {
    bool currentValid = true;
    bool newValid = true;
    bool confirmValid = true;
    QString messageKey;
    QString message;
    bool ok() const { return currentValid && newValid && confirmValid; }
};
PinChangeCheck checkPinChange(const QString& current, const QString& newPin, const QString& confirm,
                              const QString& pin);

struct SettingLockServices {
    StorageRepository* storage = nullptr;  // "lock-code"
    UtilRepository* util = nullptr;        // the PIN in force (getLockCode)
    // PlaylistRepository::updatePin: true once the backend took the PIN.
    std::function<QCoro::Task<bool>(QString pin)> updatePin;
};

class SettingLockWidget : public SettingPanel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by the settings screen")
    Q_PROPERTY(QString current READ current WRITE setCurrent NOTIFY inputsChanged)
    Q_PROPERTY(QString newPin READ newPin WRITE setNewPin NOTIFY inputsChanged)
    Q_PROPERTY(QString confirm READ confirm WRITE setConfirm NOTIFY inputsChanged)
    Q_PROPERTY(bool currentValid READ currentValid NOTIFY inputsChanged)
    Q_PROPERTY(bool newValid READ newValid NOTIFY inputsChanged)
    Q_PROPERTY(bool confirmValid READ confirmValid NOTIFY inputsChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // Labels of the three inputs.
    Q_PROPERTY(QStringList labels READ labels CONSTANT)

public:
    SettingLockWidget(SettingLockServices services, QObject* parent = nullptr);

    QString current() const { return current_; }
    void setCurrent(const QString& text);
    QString newPin() const { return new_; }
    void setNewPin(const QString& text);
    QString confirm() const { return confirm_; }
    void setConfirm(const QString& text);
    bool currentValid() const { return check_.currentValid; }
    bool newValid() const { return check_.newValid; }
    bool confirmValid() const { return check_.confirmValid; }
    bool busy() const { return busy_; }
    QStringList labels() const;

    void ok() override;

signals:
    void inputsChanged();
    void busyChanged();

protected:
    // Up and Down move between the three inputs.
    bool handleContentKey(int key) override;

private:
    QCoro::Task<void> change(QString pin);
    void setInput(QString& field, const QString& text);

    SettingLockServices services_;
    QString current_;
    QString new_;
    QString confirm_;
    PinChangeCheck check_;
    bool busy_ = false;
};
