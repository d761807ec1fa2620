/*
 * Gates what reaches the playback engine: stream addresses and local paths are checked, stream
 * headers become length-prefixed per-file options, and engine log messages are sorted into
 * reported and network errors. A refused check carries an empty address and an error quoting at
 * most 200 characters of the input.
 */
#include "engine/engine_checks.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <mpv/client.h>

namespace engine {

AddressCheck checkStreamAddress(const QString& url)
{
    // Quotes only the first 200 characters, so an overlong input cannot swell the message.
    auto refuse = [&](const char* why) {
        return AddressCheck{{}, QStringLiteral("refused to open \"%1\": %2").arg(url.left(200), QLatin1String(why))};
    };
    if (url.isEmpty()) return refuse("empty address");
    for (const QChar c : url) {
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return refuse("address contains spaces or control characters");
    }
    const bool http = url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive);
    const bool https = url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    if (!http && !https) return refuse("only http and https streams are played");
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty()) return refuse("not a valid http address");
    return {url, {}};
}

AddressCheck checkLocalFile(const QString& path)
{
    auto refuse = [&](const char* why) {
        return AddressCheck{{},
                            QStringLiteral("refused to open file \"%1\": %2").arg(path.left(200), QLatin1String(why))};
    };
    if (path.isEmpty()) return refuse("empty path");
    // Unlike stream addresses, paths may contain spaces; only control characters refuse.
    for (const QChar c : path) {
        if (c.category() == QChar::Other_Control) return refuse("path contains control characters");
    }
    const QFileInfo info(path);
    if (!info.isAbsolute()) return refuse("not an absolute path");
    if (!info.exists()) return refuse("no such file");
    if (!info.isFile()) return refuse("not a regular file");
    // cleanPath drops "." and ".." steps, e.g. "/a/b/../c.mkv" becomes "/a/c.mkv".
    return {QDir::cleanPath(info.absoluteFilePath()), {}};
}

namespace {

// Writes name=%LEN%value, where LEN is the byte count of value. For example, "abc" gives
// "user-agent=%3%abc". Commas inside the value therefore cannot end it, and a comma separates this
// option from any earlier one.
void appendOption(QByteArray& out, const char* name, const QByteArray& value)
{
    if (!out.isEmpty()) out += ',';
    out += name;
    out += "=%";
    out += QByteArray::number(value.size());
    out += '%';
    out += value;
}

}  // namespace

FileOptions streamFileOptions(const tavlo::StreamHeaders& headers)
{
    FileOptions result;
    QByteArray userAgent, referrer, fields;
    bool hasUserAgent = false, hasReferrer = false;
    // If User-Agent or Referer appears twice, the last value wins.
    for (const auto& [name, value] : headers) {
        if (!tavlo::isSendableHeader(name, value)) {
            result.refused << name.left(64);
            continue;
        }
        if (name.compare(QLatin1String("User-Agent"), Qt::CaseInsensitive) == 0) {
            userAgent = value.toUtf8();
            hasUserAgent = true;
        } else if (name.compare(QLatin1String("Referer"), Qt::CaseInsensitive) == 0) {
            referrer = value.toUtf8();
            hasReferrer = true;
        } else {
            // A trailing backslash would join the comma that separates list entries into "\,", so
            // such a header is left out.
            if (value.endsWith(QLatin1Char('\\'))) {
                result.refused << name.left(64);
                continue;
            }
            // One entry of a comma-separated list: its own commas are escaped.
            QByteArray field = name.toUtf8() + ": " + value.toUtf8();
            field.replace(",", "\\,");
            if (!fields.isEmpty()) fields += ',';
            fields += field;
        }
    }
    // Options are always written in this order, whatever order the headers came in.
    if (hasUserAgent) appendOption(result.options, "user-agent", userAgent);
    if (hasReferrer) appendOption(result.options, "referrer", referrer);
    if (!fields.isEmpty()) appendOption(result.options, "http-header-fields", fields);
    return result;
}

bool isNoSoundLog(std::string_view prefix, std::string_view text)
{
    return prefix == "cplayer" && text.starts_with("Could not open/initialize audio device");
}

bool isReportedLogError(std::string_view prefix, int level, std::string_view text)
{
    // Lower mpv levels are more severe, so this keeps fatal and error and drops warn and anything
    // below it; NONE marks no level and is excluded.
    if (level > MPV_LOG_LEVEL_ERROR || level == MPV_LOG_LEVEL_NONE) return false;
    if (isNoSoundLog(prefix, text)) return false;
    if (prefix == "file" || prefix == "vd" || prefix == "ad" || prefix == "cplayer" || prefix == "stream") return true;
    // From ffmpeg, only its TCP messages count.
    return prefix == "ffmpeg" && text.starts_with("tcp:");
}

bool isNetworkLogError(std::string_view prefix, int level, std::string_view text)
{
    // The threshold is warn here, so network warnings are kept as a failure's reason too.
    if (level > MPV_LOG_LEVEL_WARN || level == MPV_LOG_LEVEL_NONE || prefix != "ffmpeg") return false;
    return text.starts_with("http:") || text.starts_with("https:") || text.starts_with("tls:") ||
           text.starts_with("tcp:");
}

}  // namespace engine
