#pragma once
// The parental PIN prompt: a masked four-character input, a line that turns red after a
// wrong PIN, OK and Cancel. Attempts are not counted.
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

class PinCodeViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened through the dialog service")
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool wrongPin READ wrongPin NOTIFY wrongPinChanged)
    Q_PROPERTY(QString message READ message NOTIFY wrongPinChanged)
    Q_PROPERTY(QString okLabel MEMBER okLabel CONSTANT)
    Q_PROPERTY(QString cancelLabel MEMBER cancelLabel CONSTANT)

public:
    // `pin` is read when the prompt opens; `close` closes the prompt's dialog.
    PinCodeViewModel(QString pin, std::function<void()> onUnlocked, std::function<void()> close,
                     QObject* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    bool wrongPin() const { return wrongPin_; }
    QString message() const;

    // OK, or Enter in the input: the right PIN closes the prompt and runs onUnlocked;
    // a wrong one empties the input and shows the red line.
    Q_INVOKABLE void submit();
    Q_INVOKABLE void cancel();

    QString okLabel;
    QString cancelLabel;

signals:
    void textChanged();
    void wrongPinChanged();
    // Every wrong submit (the view gives the input the keyboard again).
    void rejected();

private:
    QString pin_;
    QString text_;
    bool wrongPin_ = false;
    std::function<void()> onUnlocked_;
    std::function<void()> close_;
};
