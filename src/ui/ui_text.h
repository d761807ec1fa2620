#pragma once
// The interface's texts by key, for the view-models.
#include <QString>

#include "repositories/util_repository.h"

namespace ui {

// The text of `key` in the current language, or `english` when the language has none.
inline QString text(const char* key, const char* english)
{
    return UtilRepository::getText(QString::fromLatin1(key), QString::fromLatin1(english));
}

}  // namespace ui
