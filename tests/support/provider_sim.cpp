/*
 * Runs the provider simulator as a child process for one test and talks to it over HTTP. start
 * launches it with port 0 on loopback and takes the base address from the "listening" line it
 * prints, and every path-based helper builds its URL on that base. Each request runs a Qt
 * coroutine to completion through QCoro::waitFor, so the calling test blocks until a reply arrives
 * or the timeout ends. fault, reset and log post to or query the simulator's /_sim control paths.
 * stop ends the process, and the destructor calls it.
 */
#include "provider_sim.h"

#include <QCoroNetworkReply>
#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

ProviderSim::~ProviderSim()
{
    // stop returns at once when the process never started or has already exited, so destroying an
    // instance that was never started does nothing.
    stop();
}

bool ProviderSim::start(const QStringList& args)
{
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    // stderr goes to the null device, so only stdout is read and parsed.
    process_.setStandardErrorFile(QProcess::nullDevice());
    // Port 0 lets the system pick a free port, so the real address is known only from the
    // simulator's output; the caller's arguments follow the fixed host and port options.
    process_.start(QStringLiteral(PROVIDER_SIM_BIN), QStringList{"--port", "0", "--host", "127.0.0.1"} + args);
    if (!process_.waitForStarted(10000)) return false;
    QByteArray out;
    // Output can arrive in pieces, so reading goes on until at least one whole line is in; 60
    // seconds without output gives false.
    while (!out.contains('\n')) {
        if (!process_.waitForReadyRead(60000)) return false;
        out += process_.readAllStandardOutput();
    }
    const QByteArray prefix = "listening ";
    const qsizetype at = out.indexOf(prefix);
    if (at < 0) return false;
    // Keeps the rest of the line after the prefix, trimmed: "listening X\n" yields X; an empty
    // remainder makes start return false.
    base_ = QString::fromUtf8(out.mid(at + prefix.size())).section(QLatin1Char('\n'), 0, 0).trimmed();
    return !base_.isEmpty();
}

void ProviderSim::stop()
{
    if (process_.state() == QProcess::NotRunning) return;
    // terminate is tried first; after 10 seconds the process is killed and waited on for up to 5
    // more.
    process_.terminate();
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

QString ProviderSim::playerApi() const
{
    return base_ + QStringLiteral("/player_api.php?username=demo&password=demo");
}

namespace {

QCoro::Task<QByteArray> send(QString url, bool post, QByteArray body)
{
    // The manager lives in the coroutine frame, so it outlives the co_await and is destroyed when
    // the task ends.
    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(30000);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = post ? network.post(request, body) : network.get(request);
    // Suspends until the reply finishes; the blocking callers' waitFor runs an event loop in the
    // meantime.
    co_await reply;
    // An error reply still returns whatever body came back; an empty body makes fromJson in get
    // and post give a null document.
    const QByteArray data = reply->readAll();
    reply->deleteLater();
    co_return data;
}

QCoro::Task<int> statusTask(QString url)
{
    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(10000);
    QNetworkReply* reply = network.get(request);
    co_await reply;
    // When no HTTP answer came, the attribute is invalid and toInt gives 0.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    co_return status;
}

}  // namespace

int ProviderSim::statusOf(const QString& url)
{
    return QCoro::waitFor(statusTask(url));
}

QByteArray ProviderSim::getRaw(const QString& path)
{
    return QCoro::waitFor(send(base_ + path, false, {}));
}

QJsonDocument ProviderSim::get(const QString& path)
{
    return QJsonDocument::fromJson(getRaw(path));
}

QJsonDocument ProviderSim::post(const QString& path, const QJsonObject& body)
{
    return QJsonDocument::fromJson(QCoro::waitFor(send(base_ + path, true, QJsonDocument(body).toJson())));
}

void ProviderSim::fault(const QString& match, const QString& mode, int times, int ms, int status)
{
    QJsonObject fault{{"match", match}, {"mode", mode}, {"times", times}, {"status", status}};
    // ms is left out of the request unless it is positive.
    if (ms > 0) fault.insert("ms", ms);
    post(QStringLiteral("/_sim/fault"), fault);
}

void ProviderSim::reset()
{
    post(QStringLiteral("/_sim/reset"), QJsonObject{{"log", false}});
}

QJsonArray ProviderSim::log(const QString& match)
{
    // match is percent-encoded, so characters such as & or ? stay inside the query value.
    return get(QStringLiteral("/_sim/log?match=") + QString::fromLatin1(QUrl::toPercentEncoding(match))).array();
}
