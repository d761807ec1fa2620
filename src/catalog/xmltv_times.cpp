// XMLTV times and the live screens' time window.
#include "catalog/xmltv_guide.h"

#include <array>

#include "catalog/xmltv_text.h"

namespace tavlo::xmltv {

namespace {

// Days from 1970-01-01 to a proleptic Gregorian date.
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    // Counting years from March moves February 29 to the end of the year, and eras are 400-year
    // cycles of 146097 days. Tracing 1970-01-01: y becomes 1969, era is 4, yoe is 369, doy is 306
    // and doe is 135080. That gives 584388 + 135080 = 719468, and subtracting 719468 leaves 0.
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468;
}

unsigned daysInMonth(qint64 y, unsigned m)
{
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The leap rule gives 29 days in February 2000 but 28 in 1900. The month must be 1 to 12,
    // which parseTime checks before it calls here.
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
    return days[m - 1];
}

int number(std::string_view s, std::size_t at, std::size_t n)
{
    int v = 0;
    // This expects only digits in the range; both callers check the characters with isDigit before
    // calling.
    for (std::size_t i = 0; i < n; ++i) v = v * 10 + (s[at + i] - '0');
    return v;
}

}  // namespace

// Seconds east of UTC of the zone names guides write after a time ("200007281733 BST"):
// the fixed-offset abbreviations in common use. Other names are not guessed at.
std::optional<int> zoneNameOffset(std::string_view zone)
{
    struct Named {
        std::string_view name;
        int minutes;
    };
    static constexpr Named kNames[] = {
        {"Z", 0},      {"UTC", 0},     {"GMT", 0},     {"UT", 0},     {"WET", 0},    {"BST", 60},   {"WEST", 60},
        {"CET", 60},   {"MET", 60},    {"CEST", 120},  {"MEST", 120}, {"EET", 120},  {"EEST", 180}, {"MSK", 180},
        {"EST", -300}, {"EDT", -240},  {"CST", -360},  {"CDT", -300}, {"MST", -420}, {"MDT", -360}, {"PST", -480},
        {"PDT", -420}, {"AKST", -540}, {"AKDT", -480}, {"HST", -600},
    };
    // Names longer than four characters are rejected at once. Only the input is upper-cased, so
    // "bst" matches "BST" and returns 60 × 60 = 3600 seconds.
    if (zone.empty() || zone.size() > 4) return std::nullopt;
    for (const Named& n : kNames)
        if (n.name.size() == zone.size() && std::equal(zone.begin(), zone.end(), n.name.begin(), [](char a, char b) {
                return (a >= 'a' && a <= 'z' ? char(a - 'a' + 'A') : a) == b;
            }))
            return n.minutes * 60;
    return std::nullopt;
}

std::optional<qint64> parseTime(std::string_view text)
{
    const std::string_view t = trimmed(text);
    std::size_t digits = 0;
    while (digits < t.size() && digits < 14 && isDigit(t[digits])) ++digits;
    if (digits < 8 || digits % 2 != 0) return std::nullopt;
    const qint64 year = number(t, 0, 4);
    const unsigned month = unsigned(number(t, 4, 2));
    const unsigned day = unsigned(number(t, 6, 2));
    const int hour = digits >= 10 ? number(t, 8, 2) : 0;
    const int minute = digits >= 12 ? number(t, 10, 2) : 0;
    const int second = digits >= 14 ? number(t, 12, 2) : 0;
    // A seconds value of 60 is allowed, for a leap second.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;

    std::string_view zone = trimmed(t.substr(digits));
    qint64 offset = 0;
    // An empty zone is not a known name and falls through to an offset of 0, so the time is read
    // as UTC.
    if (const std::optional<int> named = zoneNameOffset(zone)) {
        offset = *named;
    } else if (!zone.empty()) {
        if (zone[0] != '+' && zone[0] != '-') return std::nullopt;
        const bool minus = zone[0] == '-';
        zone.remove_prefix(1);
        if (zone.size() < 2 || !isDigit(zone[0]) || !isDigit(zone[1])) return std::nullopt;
        const int zh = number(zone, 0, 2);
        int zm = 0;
        zone.remove_prefix(2);
        // This accepts "+hh", "+hhmm" and "+hh:mm"; anything else after the hours is rejected.
        if (!zone.empty() && zone[0] == ':') zone.remove_prefix(1);
        if (!zone.empty()) {
            if (zone.size() != 2 || !isDigit(zone[0]) || !isDigit(zone[1])) return std::nullopt;
            zm = number(zone, 0, 2);
        }
        if (zh > 23 || zm > 59) return std::nullopt;
        offset = (zh * 3600 + zm * 60) * (minus ? -1 : 1);
    }
    // Subtracting the offset turns local time into UTC. "200007281733 BST" is 17:33 local minus
    // 3600 seconds, which is 16:33 UTC.
    return daysFromCivil(year, month, day) * kDaySecs + hour * 3600 + minute * 60 + second - offset;
}

// The window runs from local midnight yesterday to local midnight three days ahead, which is four
// local days. These are built from local dates, so a day that crosses a clock change is 23 or 25
// hours long.
Window liveWindow(const QDateTime& now)
{
    const QDateTime local = now.toLocalTime();
    const QDate today = local.date();
    Window w;
    w.from = QDateTime(today.addDays(-1), QTime(0, 0)).toSecsSinceEpoch();
    w.to = QDateTime(today.addDays(3), QTime(0, 0)).toSecsSinceEpoch();
    return w;
}

}  // namespace tavlo::xmltv
