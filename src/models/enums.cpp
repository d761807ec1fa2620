/*
 * Turns the kind and status enums into "Enum.value" text and maps a stored position back to a
 * ContentsType. Each toText passes the enum's integer value to named(), which indexes a fixed
 * table of names kept in declaration order, so a table must list every value in the same order as
 * its enum.
 */
#include "models/enums.h"

namespace {

template <std::size_t N>
QString named(const char* prefix, const char* const (&names)[N], int index)
{
    // N is taken from the table's own length, so any value outside it, such as a ContentsType cast
    // from 8 against its eight names, gives "ContentsType.?" rather than reading past the array.
    if (index < 0 || std::size_t(index) >= N) return QString::fromLatin1(prefix) + QStringLiteral(".?");
    return QString::fromLatin1(prefix) + QLatin1Char('.') + QString::fromLatin1(names[index]);
}

}  // namespace

QString toText(ContentsType value)
{
    static const char* const names[] = {"movie", "episod", "series", "channel", "program", "none", "m3u", "file"};
    return named("ContentsType", names, int(value));
}

QString toText(ContentProcessStatus value)
{
    static const char* const names[] = {"INIT",
                                        "LOADING",
                                        "LOADED",
                                        "FAILED",
                                        "SEARCH",
                                        "SEARCHED",
                                        "LIKE",
                                        "LIKED",
                                        "WATCH",
                                        "WATCHED",
                                        "CLEAR",
                                        "CLEARED",
                                        "SELECTED_CATEGORY",
                                        "SELECTED_CONTENT",
                                        "SELECT_PROGRAM",
                                        "SELECTED_PROGRAM",
                                        "UPDATE_PROGRAMS",
                                        "UPDATED_PROGRAMS"};
    return named("ContentProcessStatus", names, int(value));
}

QString toText(EpisodesProcessStatus value)
{
    static const char* const names[] = {"INIT",  "LOADING", "LOADED",  "FAILED",          "SEARCH",         "LIKE",
                                        "LIKED", "WATCH",   "WATCHED", "SELECTED_SEASON", "SELECTED_EPISOD"};
    return named("EpisodsProcessStatus", names, int(value));
}

QString toText(PlayerStatus value)
{
    static const char* const names[] = {"none", "buffering", "playing", "error"};
    return named("PlayerStatus", names, int(value));
}

ContentsType contentsTypeAt(int position)
{
    // This relies on file being the last value: position 7 gives file, while 8 or -1 gives none.
    if (position < 0 || position > int(ContentsType::file)) return ContentsType::none;
    return ContentsType(position);
}
