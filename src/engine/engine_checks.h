#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include "models/m3u_extras.h"

#include <string_view>

namespace engine {

// The outcome of checking an address before the engine is asked to open it: the
// address to hand over, or why it was refused.
struct AddressCheck {
    QString address;
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// A provider stream: only an absolute http or https URL with a host, without spaces or
// control characters. Anything else (file:, ftp:, engine-specific schemes, relative
// text) is refused.
AddressCheck checkStreamAddress(const QString& url);

// A file the user picked: an absolute path to an existing regular file. The result is
// the cleaned absolute path, which the engine cannot mistake for a URL.
AddressCheck checkLocalFile(const QString& path);

// The per-file options of loadfile that send a stream's HTTP headers (libmpv 0.35 syntax,
// "name=%LEN%value,…"): "User-Agent" becomes user-agent, "Referer" referrer, the rest
// http-header-fields. Only these three option names are ever written, and every value is
// length-prefixed, so nothing in a header can set another engine option. Headers that
// may not be sent (see tavlo::isSendableHeader; for http-header-fields also a value ending
// in a backslash) are left out and named in `refused`.
struct FileOptions {
    QByteArray options;   // "" when there is nothing to send
    QStringList refused;  // header names
};
FileOptions streamFileOptions(const tavlo::StreamHeaders& headers);

// Whether an engine log message goes to the error stream: level "error" (or worse)
// from the file, video and audio decoder, player core and stream modules, and the
// demuxer library's messages about its TCP connections. Not the core's word that it found
// no audio device: it plays on without sound.
bool isReportedLogError(std::string_view prefix, int level, std::string_view text);
// The core's message that no audio device could be opened (it plays on, silent).
bool isNoSoundLog(std::string_view prefix, std::string_view text);
// Whether a log message is the demuxer's network error (http, https, tls, tcp): kept as
// the reason of a file that then fails to load.
bool isNetworkLogError(std::string_view prefix, int level, std::string_view text);

}  // namespace engine
