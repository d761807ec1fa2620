/*
 * Keeps the active language's texts in one process-wide hash that both classes share.
 * LanguageStrings reads the table, replaces it whole or clears it. InterfaceTexts looks keys up
 * and falls back to the caller's English default. noticeIfNotSaved awaits a save and shows the
 * failure notice as a toast.
 */
#include "repositories/interface_texts.h"

#include "repositories/ui_ports.h"

namespace {
QHash<QString, QString>& words()
{
    // A function-local static, so the table exists on first use whichever class touches it first.
    static QHash<QString, QString> table;
    return table;
}
}  // namespace

const QHash<QString, QString>& LanguageStrings::table()
{
    return words();
}
void LanguageStrings::replace(QHash<QString, QString> table)
{
    words() = std::move(table);
}
void LanguageStrings::clear()
{
    words().clear();
}

QString InterfaceTexts::getText(const QString& key, const QString& defaultText)
{
    const auto& table = words();
    const auto it = table.constFind(key);
    return it == table.constEnd() ? defaultText : it.value();
}

QString InterfaceTexts::saveFailedText()
{
    return getText(QStringLiteral("save_failed"), QStringLiteral("Could not save the change"));
}

QString InterfaceTexts::catalogSaveFailedText()
{
    return getText(QStringLiteral("catalog_save_failed"),
                   QStringLiteral("Could not save the catalogue; it will be downloaded again"));
}

QCoro::Task<void> InterfaceTexts::noticeIfNotSaved(QCoro::Task<SaveResult> saving, DialogPort* dialogs)
{
    const SaveResult saved = co_await saving;
    // With a null dialogs pointer a failed save passes silently.
    if (!saved && dialogs) dialogs->showToast(saveFailedText());
}
