/*
 * Holds the PIN prompt's state for the view: the typed text, capped at four characters, and a
 * wrong-PIN flag that stays set once a submit fails. submit compares the text with the PIN given
 * at construction. A match calls the close and unlock callbacks; a mismatch clears the input,
 * raises the flag and emits rejected.
 */
#include "ui/pin_code_view_model.h"

#include "repositories/util_repository.h"

PinCodeViewModel::PinCodeViewModel(QString pin, std::function<void()> onUnlocked, std::function<void()> close,
                                   QObject* parent)
    : QObject(parent), pin_(std::move(pin)), onUnlocked_(std::move(onUnlocked)), close_(std::move(close))
{
    okLabel = UtilRepository::getText(QStringLiteral("ok"), QStringLiteral("OK")).toUpper();
    cancelLabel = UtilRepository::getText(QStringLiteral("cancel"), QStringLiteral("Cancel")).toUpper();
}

void PinCodeViewModel::setText(const QString& text)
{
    // The input holds at most four characters.
    const QString bounded = text.left(4);
    if (bounded == text_) return;
    text_ = bounded;
    emit textChanged();
}

QString PinCodeViewModel::message() const
{
    // message and wrongPin share one change signal, since the message depends only on the flag.
    return wrongPin_ ? QStringLiteral("Please Introduce Correct PIN") : QString();
}

void PinCodeViewModel::submit()
{
    if (text_ == pin_) {
        // Copies: closing the dialog destroys this object.
        auto unlocked = onUnlocked_;
        auto close = close_;
        if (close) close();
        if (unlocked) unlocked();
        return;
    }
    // Clearing goes through setText, so the view receives textChanged.
    setText(QString());
    if (!wrongPin_) {
        wrongPin_ = true;
        emit wrongPinChanged();
    }
    emit rejected();
}

void PinCodeViewModel::cancel()
{
    auto close = close_;
    if (close) close();
}
