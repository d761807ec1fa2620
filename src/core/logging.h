#pragma once
// The program's log. Off by default: every Qt category is disabled and any message that
// is still produced is discarded. With TAVLO_LOG=FILE in the environment, the program's
// own categories (below) are written to FILE, one timestamped line per message, with
// every credential in an address redacted; other libraries' categories stay off.
//
// Categories:
//   tavlo.network   requests started and finished (kind, status, bytes, time)
//   tavlo.storage   boxes that cannot be opened, written or flushed
//   tavlo.playback  engine opens, errors, end of stream, disposal
//   tavlo.ui        route changes, unhandled start-up failures
#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcNetwork)
Q_DECLARE_LOGGING_CATEGORY(lcStorage)
Q_DECLARE_LOGGING_CATEGORY(lcPlayback)
Q_DECLARE_LOGGING_CATEGORY(lcUi)

// Sets the log up as the environment asks (see above). Returns "" or, when TAVLO_LOG
// names a file that cannot be opened, the reason (logging then stays off).
QString initRootLogger();

// Sets the log up to write to `path` ("" switches it off). Tests call it directly.
QString startLogFile(const QString& path);
void stopLogFile();

namespace logging {

// `text` with the credentials of every address in it replaced by "***":
//  - user information in URLs: scheme://USER:PASS@host, scheme://USER@host;
//  - the values of username=, password= (also user=, pass=, pwd=, token=, api_key=) in
//    query strings;
//  - the two segments after /live/, /movie/, /series/ and /timeshift/ (the provider's
//    stream paths: /live/USER/PASS/ID.ts), and the short live form host/USER/PASS/ID
//    (without a query).
// Every message is passed through it before it is written; call sites may still use it
// for texts they build themselves.
QString redact(const QString& text);

}  // namespace logging
