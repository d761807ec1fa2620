/*
 * Reads per-stream HTTP headers and archive settings from M3U text. Option lines (#EXTVLCOPT,
 * #EXTHTTP JSON, #KODIPROP header lists) and "|Name=Value&..." address suffixes all end in
 * setHeader. setHeader gives common names one spelling and overwrites a header already present in
 * any case, so a later line's value replaces an earlier one. readArchiveAttributes collects
 * catch-up attributes from one line, and catchupOf merges an entry's with the playlist header's,
 * the entry winning, into a mode, source and day count. tvgShiftSeconds turns an hour offset into
 * seconds.
 */
#include "catalog/m3u_options.h"

#include <QByteArray>

#include <simdjson.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

#include "core/text_util.h"

namespace tavlo::m3u {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// ASCII comparison that ignores case, byte by byte through tolower.
bool equalsBlind(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool startsWithBlind(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && equalsBlind(s.substr(0, prefix.size()), prefix);
}

// Percent-decoding of suffix and KODIPROP values ("+" stays: user agents contain it).
std::string percentDecoded(std::string_view s)
{
    // Only "%" followed by two hex digits is decoded: "a%20b" gives "a b", while "%zz" or a
    // trailing "%2" is copied unchanged.
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out.push_back(char(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// "Name=Value&Name=Value": each pair with a non-empty name becomes a header.
void readPairs(std::string_view pairs, StreamHeaders& headers)
{
    // A pair without "=" is skipped. Names and values are trimmed, then decoded, and an empty name
    // is skipped, so "ua=x&bad&=y" yields only the ua header.
    while (!pairs.empty()) {
        const std::size_t amp = pairs.find('&');
        const std::string_view pair = pairs.substr(0, amp);
        pairs = amp == std::string_view::npos ? std::string_view() : pairs.substr(amp + 1);
        const std::size_t eq = pair.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string name = percentDecoded(trimmed(pair.substr(0, eq)));
        if (!name.empty()) setHeader(headers, name, percentDecoded(trimmed(pair.substr(eq + 1))));
    }
}

void readHttpJson(std::string_view json, StreamHeaders& headers)
{
    simdjson::dom::parser parser;
    simdjson::dom::object object;
    // Text that is not a JSON object adds nothing; padded_string copies the text because simdjson
    // reads past the end of its input.
    if (parser.parse(simdjson::padded_string(json)).get(object)) return;
    for (auto field : object) {
        std::string_view value;
        if (field.value.get(value)) continue;  // only texts are header values
        if (!field.key.empty()) setHeader(headers, field.key, value);
    }
}

// The end position is not checked, so "7d" gives 7. Empty text fails, and so does a leading "+",
// which from_chars does not accept.
std::optional<int> wholeNumber(std::optional<std::string_view> text)
{
    if (!text) return std::nullopt;
    const std::string_view t = trimmed(*text);
    int n = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
    if (ec != std::errc() || t.empty()) return std::nullopt;
    (void)end;
    return n;
}

}  // namespace

// "user-agent", "referer"/"referrer" and "origin" get one spelling each. A header already present
// under the same name in any case takes the new value instead of adding a second entry.
void setHeader(StreamHeaders& headers, std::string_view name, std::string_view value)
{
    QString canonical;
    if (equalsBlind(name, "user-agent"))
        canonical = QStringLiteral("User-Agent");
    else if (equalsBlind(name, "referer") || equalsBlind(name, "referrer"))
        canonical = QStringLiteral("Referer");
    else if (equalsBlind(name, "origin"))
        canonical = QStringLiteral("Origin");
    else
        canonical = qstr(name);
    const QString text = qstr(value);
    for (auto& [n, v] : headers) {
        if (n.compare(canonical, Qt::CaseInsensitive) == 0) {
            v = text;
            return;
        }
    }
    headers.push_back({canonical, text});
}

// The prefix test is case-sensitive and does not trim, whereas readOptionLine trims leading blanks
// first.
bool isOptionLine(std::string_view line)
{
    return line.starts_with("#EXTVLCOPT:") || line.starts_with("#EXTHTTP:") || line.starts_with("#KODIPROP:");
}

// Returns true for every recognised option line, even one with no "=" or an unused key; false only
// for other lines.
bool readOptionLine(std::string_view line, StreamHeaders& headers)
{
    line = trimmed(line);
    if (line.starts_with("#EXTVLCOPT:")) {
        // 11 is the length of "#EXTVLCOPT:". Only the user agent, referrer and origin options
        // become headers.
        const std::string_view option = trimmed(line.substr(11));
        const std::size_t eq = option.find('=');
        if (eq == std::string_view::npos) return true;
        const std::string_view key = trimmed(option.substr(0, eq));
        const std::string_view value = trimmed(option.substr(eq + 1));
        if (equalsBlind(key, "http-user-agent"))
            setHeader(headers, "User-Agent", value);
        else if (equalsBlind(key, "http-referrer") || equalsBlind(key, "http-referer"))
            setHeader(headers, "Referer", value);
        else if (equalsBlind(key, "http-origin"))
            setHeader(headers, "Origin", value);
        return true;
    }
    if (line.starts_with("#EXTHTTP:")) {
        readHttpJson(trimmed(line.substr(9)), headers);
        return true;
    }
    if (line.starts_with("#KODIPROP:")) {
        const std::string_view property = trimmed(line.substr(10));
        const std::size_t eq = property.find('=');
        if (eq == std::string_view::npos) return true;
        const std::string_view key = trimmed(property.substr(0, eq));
        if (equalsBlind(key, "inputstream.adaptive.stream_headers") ||
            equalsBlind(key, "inputstream.adaptive.common_headers"))
            readPairs(property.substr(eq + 1), headers);
        return true;
    }
    return false;
}

std::string_view cutAddressSuffix(std::string_view address, StreamHeaders& headers)
{
    const std::size_t bar = address.find('|');
    if (bar == std::string_view::npos) return address;
    readPairs(address.substr(bar + 1), headers);
    return trimmed(address.substr(0, bar));
}

ArchiveAttributes readArchiveAttributes(std::string_view line)
{
    ArchiveAttributes a;
    std::size_t pos = 0;
    // Each `="` marks an attribute. Its name is the run of letters, digits, "-" and "_" just
    // before it, and its value runs to the next quote. A value with no closing quote ends the
    // scan.
    while ((pos = line.find("=\"", pos)) != std::string_view::npos) {
        std::size_t nameStart = pos;
        while (nameStart > 0 && (std::isalnum(static_cast<unsigned char>(line[nameStart - 1])) ||
                                 line[nameStart - 1] == '-' || line[nameStart - 1] == '_'))
            --nameStart;
        const std::string_view name = line.substr(nameStart, pos - nameStart);
        const std::size_t close = line.find('"', pos + 2);
        if (close == std::string_view::npos) break;
        const std::string_view value = line.substr(pos + 2, close - pos - 2);
        pos = close + 1;
        // Only the first value of a name is kept. "catchup" and "catchup-type" fill the same slot,
        // so whichever comes first on the line wins.
        auto take = [&](std::optional<std::string_view>& into) {
            if (!into) into = value;
        };
        if (name == "catchup" || name == "catchup-type")
            take(a.catchup);
        else if (name == "catchup-days")
            take(a.catchupDays);
        else if (name == "catchup-source")
            take(a.catchupSource);
        else if (name == "timeshift")
            take(a.timeshift);
        else if (name == "tvg-rec")
            take(a.tvgRec);
        else if (name == "tvg-shift")
            take(a.tvgShift);
    }
    return a;
}

M3UCatchup catchupOf(const ArchiveAttributes& header, const ArchiveAttributes& entry)
{
    auto pick = [](const std::optional<std::string_view>& own, const std::optional<std::string_view>& fallback) {
        return own ? own : fallback;
    };
    const auto mode = pick(entry.catchup, header.catchup);
    const auto source = pick(entry.catchupSource, header.catchupSource);
    int days = 0;
    // Days come from the first of catchup-days, timeshift and tvg-rec, each preferring the entry's
    // value, that holds a positive whole number, capped at 365. With catchup-days="0" and
    // timeshift="3" the result is 3.
    for (const auto& d : {pick(entry.catchupDays, header.catchupDays), pick(entry.timeshift, header.timeshift),
                          pick(entry.tvgRec, header.tvgRec)}) {
        if (const auto n = wholeNumber(d); n && *n > 0) {
            days = std::min(*n, 365);
            break;
        }
    }

    M3UCatchup out;
    std::string name = mode ? std::string(trimmed(*mode)) : std::string();
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    // With no mode but a day count, the archive is treated as "shift"; with neither, the returned
    // M3UCatchup keeps its empty mode.
    if (name.empty()) {
        if (days == 0) return out;  // nothing said about an archive
        name = "shift";
    }
    if (name == "timeshift") name = "shift";
    // Aliases fold into the five modes that catchupUrl handles; any other name means no archive.
    if (name == "fs" || name == "flussonic-hls" || name == "flussonic-ts") name = "flussonic";
    if (name != "default" && name != "append" && name != "shift" && name != "flussonic" && name != "xc")
        return out;  // unknown scheme: no archive
    const QString sourceText = source ? qstr(trimmed(*source)) : QString();
    // "default" uses the source itself as its pattern, so without a source there is no archive.
    if (name == "default" && sourceText.isEmpty()) return out;
    out.mode = QString::fromLatin1(name.data(), qsizetype(name.size()));
    out.source = sourceText;
    out.days = days;
    return out;
}

// Hours may carry a "+" and a decimal comma: "+5,5" gives 19800 and "-3" gives -10800. Unparseable
// text, trailing characters, non-finite values and anything beyond 24 hours give 0.
qint32 tvgShiftSeconds(std::string_view hours)
{
    std::string t(trimmed(hours));
    if (t.empty()) return 0;
    if (t.front() == '+') t.erase(0, 1);
    for (char& c : t)
        if (c == ',') c = '.';
    double value = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(value) || std::abs(value) > 24) return 0;
    return qint32(std::lround(value * 3600));
}

}  // namespace tavlo::m3u
