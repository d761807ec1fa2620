/*
 * Stateless string helpers: durations split into two-digit fields, Unix stamps formatted with the
 * C locale, strict Base64 decoding, and a case-insensitive substring test.
 */
#include "repositories/text_format.h"

#include <QDateTime>
#include <QLocale>

QString TextFormat::getTimeStrFromSeconds(qint64 seconds)
{
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds % 3600) / 60;
    const qint64 rest = seconds % 60;
    auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    QString out;
    // 3725 seconds gives 1 hour, 2 minutes and 5 seconds, so "01 : 02 : 05"; 59 seconds has no
    // hour field and gives "00 : 59".
    if (hours > 0) out = two(hours) + QStringLiteral(" : ");
    return out + two(minutes) + QStringLiteral(" : ") + two(rest);
}

QString TextFormat::getDateFromStamp(const QString& stamp, const QString& format)
{
    bool ok = false;
    const qint64 seconds = stamp.trimmed().toLongLong(&ok);
    if (!ok) return {};
    // The C locale keeps month and day names in English whatever the system language; the stamp is
    // turned into local time.
    return QLocale::c().toString(QDateTime::fromSecsSinceEpoch(seconds), format);
}

QString TextFormat::decodeBase64(const QString& text)
{
    // A character outside the Base64 alphabet makes decoding fail rather than being skipped;
    // characters outside Latin-1 become "?" first and so fail too.
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return {};
    return QString::fromUtf8(*decoded);
}

bool TextFormat::isAdult(const QString& name)
{
    const QString lower = name.toLower();
    return lower.contains(QLatin1String("adult")) || lower.contains(QLatin1String("xxx")) ||
           lower.contains(QLatin1String("porn"));
}
