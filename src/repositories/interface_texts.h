#pragma once
// The texts of the interface in the active language: the text table, the lookup with an
// English default, and the notices about changes that could not be saved.
#include <QCoroTask>
#include <QHash>
#include <QString>

#include "repositories/save_result.h"

class DialogPort;

// The text table of the active interface language: text key → translated text. Starts
// empty and is replaced whole when a language is installed or chosen.
class LanguageStrings {
public:
    static const QHash<QString, QString>& table();
    static void replace(QHash<QString, QString> words);
    static void clear();
};

class InterfaceTexts {
public:
    // The active language's text for the key, or defaultText when it has none.
    static QString getText(const QString& key, const QString& defaultText);
    // The notice shown when a change could not be saved ("save_failed").
    static QString saveFailedText();
    // The notice shown when a downloaded catalogue could not be kept ("catalog_save_failed").
    static QString catalogSaveFailedText();
    // Awaits a save and shows saveFailedText() through `dialogs` (when given) if it failed:
    // for callers that go on without waiting for the disk. `dialogs` must outlive the save.
    static QCoro::Task<void> noticeIfNotSaved(QCoro::Task<SaveResult> saving, DialogPort* dialogs);
};
