/*
 * Handles a language selection in steps. It reports SELECT, reads the stored language list as
 * JSON, then saves the code and makes it current. Last, it installs the matching language's words
 * as the global text table and reports SELECTED. Every stop before the end leaves the status at
 * SELECT.
 */
#include "blocs/localization/localization_bloc.h"

#include <simdjson.h>

#include "core/globals.h"
#include "core/text_util.h"
#include "repositories/storage_repository.h"
#include "repositories/ui_ports.h"
#include "repositories/util_repository.h"

QString toText(LocalizationProcessStatus status)
{
    switch (status) {
        case LocalizationProcessStatus::INIT:
            return QStringLiteral("LocalizationProcessStatus.INIT");
        case LocalizationProcessStatus::SELECT:
            return QStringLiteral("LocalizationProcessStatus.SELECT");
        case LocalizationProcessStatus::SELECTED:
            return QStringLiteral("LocalizationProcessStatus.SELECTED");
    }
    return QString();
}

LocalizationBloc::LocalizationBloc(StorageRepository* storage, QObject* parent)
    : Bloc(LocalizationState{}, parent), storage_(storage)
{}

void LocalizationBloc::selectLanguage(const QString& code)
{
    add(SelectLanguage{code});
}

QCoro::Task<void> LocalizationBloc::onEvent(SelectLanguage event)
{
    // Selecting the current global language emits nothing, so a fresh bloc stays at INIT.
    if (event.code == languageCode) co_return;
    // Emitted before any reading and keeping the previous selectedCode, so each early return below
    // leaves SELECT with the old code.
    emitState(LocalizationState{LocalizationProcessStatus::SELECT, state().selectedCode});

    StorageRepository* storage = storage_;
    if (!storage) co_return;
    const QByteArray stored = storage->getCoreData(QStringLiteral("languages")).toUtf8();
    if (stored.isEmpty()) co_return;
    simdjson::dom::parser parser;
    simdjson::dom::array languages;
    // A missing, unparsable or non-array list stops here, before the code is saved or made
    // current.
    if (parser.parse(stored.constData(), size_t(stored.size())).get_array().get(languages) != simdjson::SUCCESS)
        co_return;

    // The language is switched for this run even when it could not be kept; the notice
    // follows if the disk refuses it.
    UtilRepository::noticeIfNotSaved(storage->saveCoreData(QStringLiteral("language-code"), event.code), dialogs_);
    languageCode = event.code;

    // Elements that are not objects are skipped, and the first whose "code" equals the request
    // exactly, case included, wins. When none matches, the loop ends with the code already saved
    // and current, the old words still installed and the status still SELECT.
    for (auto element : languages) {
        simdjson::dom::object language;
        if (element.get_object().get(language) != simdjson::SUCCESS) continue;
        std::string_view code;
        if (language.at_key("code").get_string().get(code) != simdjson::SUCCESS || qstr(code) != event.code) continue;
        QHash<QString, QString> table;
        simdjson::dom::object words;
        // Without a "words" object an empty table is installed, and only string values are kept,
        // so "n":5 is dropped.
        if (language.at_key("words").get_object().get(words) == simdjson::SUCCESS) {
            for (auto field : words) {
                std::string_view text;
                if (field.value.get_string().get(text) == simdjson::SUCCESS) table.insert(qstr(field.key), qstr(text));
            }
        }
        LanguageStrings::replace(std::move(table));
        emitState(LocalizationState{LocalizationProcessStatus::SELECTED, event.code});
        co_return;
    }
}
