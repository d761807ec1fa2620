#pragma once
// Small formatting helpers and questions about texts: durations, dates of Unix stamps,
// Base64, names meant for adults.
#include <QString>

class TextFormat {
public:
    // "MM : SS", or "HH : MM : SS" from one whole hour on.
    static QString getTimeStrFromSeconds(qint64 seconds);
    // The local date-time of a Unix-seconds stamp (decimal text) in a Qt pattern; "" when
    // the stamp is not a number.
    static QString getDateFromStamp(const QString& stamp, const QString& format);
    // Base64 text decoded and read as UTF-8; "" when it is not Base64.
    static QString decodeBase64(const QString& text);
    // A category or title meant for adults: contains "adult", "xxx" or "porn", any case.
    static bool isAdult(const QString& name);
};
