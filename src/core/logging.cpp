#include "core/logging.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QtGlobal>

#include <memory>
#include <mutex>

// Warnings and above unless the log asks for more (tests print those to stderr).
Q_LOGGING_CATEGORY(lcNetwork, "tavlo.network", QtWarningMsg)
Q_LOGGING_CATEGORY(lcStorage, "tavlo.storage", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPlayback, "tavlo.playback", QtWarningMsg)
Q_LOGGING_CATEGORY(lcUi, "tavlo.ui", QtWarningMsg)

namespace logging {

QString redact(const QString& text)
{
    static const QString hidden = QStringLiteral("***");
    // scheme://USER:PASS@host and scheme://USER@host.
    static const QRegularExpression userInfo(QStringLiteral(R"(([A-Za-z][A-Za-z0-9+.\-]*://)[^/\s@?#]+@)"));
    // Query values that carry credentials.
    static const QRegularExpression query(
        QStringLiteral(R"(([?&;](?:username|password|user|pass|pwd|token|api_key)=)[^&#\s"']*)"),
        QRegularExpression::CaseInsensitiveOption);
    // The provider's stream paths: /live/USER/PASS/…, /movie/…, /series/…, /timeshift/….
    static const QRegularExpression streamPath(
        QStringLiteral(R"((/(?:live|movie|series|timeshift)/)[^/\s?#"']+/[^/\s?#"']+(?=/))"),
        QRegularExpression::CaseInsensitiveOption);
    // The short live form right after the host: http://host/USER/PASS/ID(.ext), a bare
    // stream address. With a query it is some API's path instead (the movie database's
    // /3/movie/ID?api_key=…), whose key the query rule hides.
    static const QRegularExpression shortLive(
        QStringLiteral(R"((://[^/\s"']+/)[^/\s?#"']+/[^/\s?#"']+/(\d+(?:\.[A-Za-z0-9]+)?)(?=[\s#"']|$))"));

    QString out = text;
    out.replace(userInfo, QStringLiteral("\\1") + hidden + QLatin1Char('@'));
    out.replace(query, QStringLiteral("\\1") + hidden);
    out.replace(streamPath, QStringLiteral("\\1") + hidden + QLatin1Char('/') + hidden);
    out.replace(shortLive, QStringLiteral("\\1") + hidden + QLatin1Char('/') + hidden + QStringLiteral("/\\2"));
    return out;
}

}  // namespace logging

namespace {

void discard(QtMsgType, const QMessageLogContext&, const QString&) {}

struct LogFile {
    std::mutex mutex;
    std::unique_ptr<QFile> file;
};

// Never destroyed: messages from other threads may arrive while the process exits.
LogFile& logFile()
{
    static LogFile* instance = new LogFile;
    return *instance;
}

const char* levelName(QtMsgType type)
{
    switch (type) {
        case QtDebugMsg:
            return "debug";
        case QtInfoMsg:
            return "info";
        case QtWarningMsg:
            return "warning";
        case QtCriticalMsg:
            return "critical";
        case QtFatalMsg:
            return "fatal";
    }
    return "?";
}

void writeToFile(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QString line =
        QStringLiteral("%1 %2 %3: %4\n")
            .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs), QLatin1String(levelName(type)),
                 QLatin1String(context.category ? context.category : "default"), logging::redact(message));
    const QByteArray bytes = line.toUtf8();
    LogFile& log = logFile();
    std::lock_guard lock(log.mutex);
    if (!log.file) return;
    log.file->write(bytes);
    // Unbuffered in effect: a crash or a kill keeps every line written so far.
    log.file->flush();
}

}  // namespace

QString startLogFile(const QString& path)
{
    if (path.isEmpty()) {
        stopLogFile();
        return {};
    }
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        const QString why = file->errorString();
        stopLogFile();
        return QStringLiteral("cannot write the log file %1: %2").arg(path, why);
    }
    {
        LogFile& log = logFile();
        std::lock_guard lock(log.mutex);
        log.file = std::move(file);
    }
    // Our categories only (every level); Qt's and the libraries' stay off.
    QLoggingCategory::setFilterRules(QStringLiteral("*=false\ntavlo.*=true"));
    qInstallMessageHandler(writeToFile);
    return {};
}

void stopLogFile()
{
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    qInstallMessageHandler(discard);
    LogFile& log = logFile();
    std::lock_guard lock(log.mutex);
    log.file.reset();
}

QString initRootLogger()
{
    return startLogFile(qEnvironmentVariable("TAVLO_LOG"));
}
