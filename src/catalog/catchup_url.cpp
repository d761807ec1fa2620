#include "catalog/catchup_url.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUrl>

namespace tavlo {

namespace {

// Zero-pads to at least two digits: 7 gives "07", while 100 keeps all three digits.
QString two(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// Y m d H M S of a format replaced by the parts of a UTC time; other characters stay.
QString formatTime(qint64 secs, const QString& format)
{
    // Reading the seconds in UTC makes the text independent of the machine's zone; e.g. 1700000000
    // with "Y-m-d" gives "2023-11-14".
    const QDateTime t = QDateTime::fromSecsSinceEpoch(secs, QTimeZone::utc());
    QString out;
    // Each character is matched on its own, so "YY" writes the year twice and lower-case y, h or s
    // are copied unchanged.
    for (const QChar c : format) {
        switch (c.unicode()) {
            case 'Y':
                out += QString::number(t.date().year());
                break;
            case 'm':
                out += two(t.date().month());
                break;
            case 'd':
                out += two(t.date().day());
                break;
            case 'H':
                out += two(t.time().hour());
                break;
            case 'M':
                out += two(t.time().minute());
                break;
            case 'S':
                out += two(t.time().second());
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The value of one placeholder (name and argument without braces), or nothing.
std::optional<QString> valueOf(const QString& name, const QString& argument, bool hasArgument, const CatchupTimes& t)
{
    // Both spans are clamped at 0, so a stop before the start, or a request before the programme,
    // yields 0 rather than a negative number.
    const qint64 duration = std::max<qint64>(0, t.stop - t.start);
    const qint64 offset = std::max<qint64>(0, t.now - t.start);
    // With an argument the value is divided by it, rounding toward zero: duration 7200 with
    // {duration:60} gives "120". An argument that is not a positive whole number drops the
    // placeholder.
    auto divided = [&](qint64 value) -> std::optional<QString> {
        if (!hasArgument) return QString::number(value);
        bool ok = false;
        const qint64 by = argument.toLongLong(&ok);
        if (!ok || by <= 0) return std::nullopt;
        return QString::number(value / by);
    };
    // Time placeholders give raw Unix seconds, or the formatted UTC text when an argument is
    // given.
    auto time = [&](qint64 secs) -> std::optional<QString> {
        return hasArgument ? formatTime(secs, argument) : QString::number(secs);
    };
    if (name == QLatin1String("utc") || name == QLatin1String("start")) return time(t.start);
    if (name == QLatin1String("utcend") || name == QLatin1String("end")) return time(t.stop);
    if (name == QLatin1String("lutc") || name == QLatin1String("now") || name == QLatin1String("timestamp"))
        return time(t.now);
    if (name == QLatin1String("duration")) return divided(duration);
    if (name == QLatin1String("offset")) return divided(offset);
    // A one-letter name without an argument is tried as a date part of the start. If formatTime
    // hands it back unchanged, it is not one of Y m d H M S and the placeholder is dropped.
    if (!hasArgument && name.size() == 1) {
        const QString part = formatTime(t.start, name);
        if (part != name) return part;
    }
    return std::nullopt;
}

bool isHttp(const QString& url)
{
    return url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// The live address without its query and the query (with its "?"), split.
std::pair<QString, QString> splitQuery(const QString& url)
{
    // Splits at the first "?", so a "?" inside the query stays in the query half.
    const qsizetype q = url.indexOf(QLatin1Char('?'));
    return q < 0 ? std::pair{url, QString()} : std::pair{url.left(q), url.mid(q)};
}

// Appends a query text ("?a=b" or "a=b") to an address, joining with "?" or "&".
QString withQuery(const QString& url, QString query)
{
    // A leading "?" or "&" is stripped so it is not doubled: withQuery("a?x=1", "?b=2") gives
    // "a?x=1&b=2".
    if (query.startsWith(QLatin1Char('?')) || query.startsWith(QLatin1Char('&'))) query.remove(0, 1);
    if (query.isEmpty()) return url;
    return url + (url.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + query;
}

// flussonic: .../STREAM/index.m3u8 → .../STREAM/index-{utc}-{duration}.m3u8 (video.m3u8 and
// other playlist names alike); .../STREAM/mpegts or .../STREAM/NAME.ts →
// .../STREAM/timeshift_abs-{utc}.ts. The query stays.
QString flussonicTemplate(const QString& liveUrl)
{
    const auto [path, query] = splitQuery(liveUrl);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0 || path.indexOf(QLatin1String("://")) + 2 >= slash) return QString();
    const QString dir = path.left(slash + 1);
    const QString file = path.mid(slash + 1);
    if (file.endsWith(QLatin1String(".m3u8"), Qt::CaseInsensitive)) {
        const QString stem = file.chopped(5);
        return dir + stem + QStringLiteral("-{utc}-{duration}.m3u8") + query;
    }
    if (file == QLatin1String("mpegts") || file.endsWith(QLatin1String(".ts"), Qt::CaseInsensitive))
        return dir + QStringLiteral("timeshift_abs-{utc}.ts") + query;
    return QString();
}

// xc: http://host[/live]/USER/PASS/ID[.ext] → http://host/timeshift/USER/PASS/{duration:60}/
// {Y}-{m}-{d}:{H}-{M}/ID.ext (ext "ts" when the live address has none).
QString xcTemplate(const QString& liveUrl)
{
    // The query is cut before parsing and never reaches the archive address.
    const QUrl url(splitQuery(liveUrl).first);
    if (!url.isValid() || url.host().isEmpty()) return QString();
    QStringList parts = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // A leading "live" segment is dropped; exactly USER, PASS and ID must remain, otherwise "" is
    // returned.
    if (!parts.isEmpty() && parts.first() == QLatin1String("live")) parts.removeFirst();
    if (parts.size() != 3) return QString();
    QString id = parts.at(2);
    QString ext = QStringLiteral("ts");
    // dot > 0 keeps an id that starts with "." whole, with "ts" as its extension; "42.m3u8" gives
    // id "42" and ext "m3u8".
    if (const qsizetype dot = id.lastIndexOf(QLatin1Char('.')); dot > 0) {
        ext = id.mid(dot + 1);
        id = id.left(dot);
    }
    QUrl base = url;
    base.setPath(QString());
    base.setQuery(QString());
    return base.toString(QUrl::FullyEncoded) + QStringLiteral("/timeshift/") + parts.at(0) + QLatin1Char('/') +
           parts.at(1) + QStringLiteral("/{duration:60}/{Y}-{m}-{d}:{H}-{M}/") + id + QLatin1Char('.') + ext;
}

}  // namespace

// Scans once from left to right. A "$" not followed by "{" is copied as is. Both "${" and "{" open
// a placeholder, and "}" closes it. Example with start 0 and stop 7200: "x{duration:60}y" gives
// "x120y", and "x{foo}y" gives "xy".
QString fillCatchupTemplate(const QString& text, const CatchupTimes& times)
{
    QString out;
    out.reserve(text.size() + 32);
    qsizetype i = 0;
    while (i < text.size()) {
        const bool dollar = text.at(i) == QLatin1Char('$') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('{');
        const qsizetype open = dollar ? i + 1 : (text.at(i) == QLatin1Char('{') ? i : -1);
        if (open < 0) {
            out += text.at(i++);
            continue;
        }
        // The first "}" after the opening brace closes the placeholder, so braces do not nest.
        const qsizetype close = text.indexOf(QLatin1Char('}'), open + 1);
        if (close < 0) {
            out += text.mid(i);  // no closing brace: the rest is plain text
            break;
        }
        const QString inside = text.mid(open + 1, close - open - 1);
        // Only the first colon splits, so a format may itself hold colons: "{utc:H:M}" gives
        // hour:minute.
        const qsizetype colon = inside.indexOf(QLatin1Char(':'));
        const QString name = colon < 0 ? inside : inside.left(colon);
        const QString argument = colon < 0 ? QString() : inside.mid(colon + 1);
        if (const auto value = valueOf(name, argument, colon >= 0, times)) out += *value;
        i = close + 1;
    }
    return out;
}

// An unknown mode leaves the pattern empty, which yields "".
QString catchupUrl(const M3UCatchup& catchup, const QString& liveUrl, const CatchupTimes& times)
{
    QString pattern;
    const QString& mode = catchup.mode;
    if (mode == QLatin1String("default")) {
        pattern = catchup.source;
    } else if (mode == QLatin1String("append")) {
        // Without a source, "?utc={utc}&lutc={lutc}" is used. A full http(s) source replaces the
        // live address, and a source beginning with "?" or "&" becomes its query. Any other source
        // is glued to the live address directly.
        const QString appended = catchup.source.isEmpty() ? QStringLiteral("?utc={utc}&lutc={lutc}") : catchup.source;
        pattern = isHttp(appended) ? appended
                  : appended.startsWith(QLatin1Char('?')) || appended.startsWith(QLatin1Char('&'))
                      ? withQuery(liveUrl, appended)
                      : liveUrl + appended;
    } else if (mode == QLatin1String("shift")) {
        pattern = withQuery(liveUrl, QStringLiteral("utc={utc}&lutc={lutc}"));
    } else if (mode == QLatin1String("flussonic")) {
        pattern = flussonicTemplate(liveUrl);
    } else if (mode == QLatin1String("xc")) {
        pattern = xcTemplate(liveUrl);
    }
    if (pattern.isEmpty()) return QString();
    const QString url = fillCatchupTemplate(pattern, times);
    return isHttp(url) ? url : QString();
}

}  // namespace tavlo
