#pragma once
// What the parts of the programme guide reader share: the marks of a programme without a
// stop, the length of a day, and the blanks and digits of the XML text.
#include <QtGlobal>

#include <limits>
#include <string_view>

namespace tavlo::xmltv {

inline constexpr qint64 kNoStop = std::numeric_limits<qint64>::min();
inline constexpr qint64 kDaySecs = 86400;

inline bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

inline std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace tavlo::xmltv
