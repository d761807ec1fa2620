/*
 * Launches the simulator binary as a child process with a small fixed catalogue, reads its address
 * from the first line it prints, then drives it over HTTP. Each request runs in a coroutine with
 * its own network manager and is blocked on with QCoro::waitFor, so calls finish one at a time.
 * start() must succeed first, because every path is appended to base_. Faults, reset and the
 * request log go through the /_sim control paths.
 */
#include "sim_process.h"

#include <QCoroNetworkReply>
#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

SimProcess::~SimProcess() { stop(); }

bool SimProcess::start(const QStringList& extraArgs)
{
    // Port 0 lets the simulator pick a free port; the caller's arguments follow the defaults.
    QStringList args = {"--port", "0", "--host", "127.0.0.1", "--channels", "12", "--movies", "12", "--series", "6"};
    args += extraArgs;
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.setStandardErrorFile(QProcess::nullDevice());
    process_.start(QStringLiteral(PROVIDER_SIM_BIN), args);
    if (!process_.waitForStarted(10000)) return false;
    QByteArray line;
    // Output can arrive in pieces, so reads accumulate until a whole line is present, each wait
    // capped at 10 s.
    while (!line.contains('\n')) {
        if (!process_.waitForReadyRead(10000)) return false;
        line += process_.readAllStandardOutput();
    }
    const QByteArray prefix = "listening ";
    const qsizetype at = line.indexOf(prefix);
    if (at < 0) return false;
    base_ = QString::fromUtf8(line.mid(at + prefix.size())).section(QLatin1Char('\n'), 0, 0).trimmed();
    return !base_.isEmpty();
}

void SimProcess::stop()
{
    if (process_.state() == QProcess::NotRunning) return;
    // A polite stop comes first; kill is used only if the process is still running after 5 s.
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

namespace {
QCoro::Task<QByteArray> send(QString url, bool post, QByteArray body)
{
    // The manager lives in the coroutine frame, so it outlasts the awaited reply.
    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(10000);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = post ? network.post(request, body) : network.get(request);
    co_await reply;
    const QByteArray data = reply->readAll();
    reply->deleteLater();
    co_return data;
}
}  // namespace

namespace {
QCoro::Task<int> statusTask(QString url)
{
    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(10000);
    QNetworkReply* reply = network.get(request);
    co_await reply;
    // With no HTTP answer the attribute is invalid and toInt() yields 0.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    co_return status;
}
}  // namespace

int SimProcess::statusOf(const QString& url) { return QCoro::waitFor(statusTask(url)); }

QByteArray SimProcess::getRaw(const QString& path) { return QCoro::waitFor(send(base_ + path, false, {})); }

QJsonDocument SimProcess::get(const QString& path) { return QJsonDocument::fromJson(getRaw(path)); }

QJsonDocument SimProcess::post(const QString& path, const QJsonObject& body)
{
    return QJsonDocument::fromJson(QCoro::waitFor(send(base_ + path, true, QJsonDocument(body).toJson())));
}

void SimProcess::fault(const QString& match, const QString& mode, int status, int times)
{
    post(QStringLiteral("/_sim/fault"), QJsonObject{{"match", match}, {"mode", mode}, {"status", status}, {"times", times}});
}

void SimProcess::reset() { post(QStringLiteral("/_sim/reset"), QJsonObject{{"log", false}}); }

QJsonArray SimProcess::log(const QString& match)
{
    // Percent-encoding keeps characters such as '&' or '=' inside the match value.
    return get(QStringLiteral("/_sim/log?match=") + QString::fromLatin1(QUrl::toPercentEncoding(match))).array();
}
