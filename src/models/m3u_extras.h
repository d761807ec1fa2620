#pragma once
// What an M3U entry says beyond its address: the HTTP headers its stream is opened with,
// and for a live channel its archive (catch-up) and programme-guide hints. Shared,
// immutable, and only present on records whose entry carries any of it.
#include <QList>
#include <QString>

#include <memory>
#include <string_view>
#include <utility>

namespace tavlo {

// HTTP header name and value, in playlist order. "User-Agent" and "Referer" among them are
// what the engine sends as its user agent and referrer; the values are kept as the playlist
// wrote them (the engine refuses a value with line breaks or control characters).
using StreamHeaders = QList<std::pair<QString, QString>>;

// An M3U channel's archive as its playlist announces it (catchup, catchup-days,
// catchup-source; timeshift and tvg-rec give the days of a "default"-less archive).
struct M3UCatchup {
    QString mode;    // "default", "append", "shift", "flussonic", "xc"; "" = no archive
    QString source;  // catchup-source: a template or, for append, the text appended
    int days = 0;    // how far back the archive reaches; 0 = not said
    bool operator==(const M3UCatchup&) const = default;
};

struct M3UEntryExtras {
    StreamHeaders headers;
    M3UCatchup catchup;       // live channels only
    qint32 tvgShiftSecs = 0;  // live channels: the guide's times move by this much
    QString displayName;      // live channels: the name after the comma when tvg-name differs
    bool operator==(const M3UEntryExtras&) const = default;
};

using M3UExtrasPtr = std::shared_ptr<const M3UEntryExtras>;

// Whether a header may be sent: a name of token characters and a value without line breaks
// or other control characters (tab allowed), both of a sane length. Playlists are outside
// input; the engine refuses anything else where the stream is opened.
inline bool isSendableHeader(const QString& name, const QString& value)
{
    if (name.isEmpty() || name.size() > 256 || value.size() > 8192) return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool token =
            (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
            (u < 0x80 && u != 0 && std::string_view("!#$%&'*+-.^_`|~").find(char(u)) != std::string_view::npos);
        if (!token) return false;
    }
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != '\t') || u == 0x7f || u == 0x85 || u == 0x2028 || u == 0x2029 ||
            (u >= 0x80 && c.category() == QChar::Other_Control))
            return false;
    }
    return true;
}

}  // namespace tavlo
