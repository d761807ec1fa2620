#pragma once
// The interface's texts by key, for the view-models.
#include <QLocale>
#include <QString>

#include "core/globals.h"
#include "repositories/util_repository.h"

namespace ui {

// The text of `key` in the current language, or `english` when the language has none.
inline QString text(const char* key, const char* english)
{
    return UtilRepository::getText(QString::fromLatin1(key), QString::fromLatin1(english));
}

// The locale of the interface's language (day and month names follow it, not the
// system's); English while no language is active.
inline QLocale locale()
{
    const QLocale chosen(languageCode);
    if (languageCode.isEmpty() || chosen.language() == QLocale::C) return QLocale(QLocale::English);
    return chosen;
}

}  // namespace ui
