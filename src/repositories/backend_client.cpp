#include "repositories/backend_client.h"

#include <QCoroNetworkReply>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include "core/globals.h"
#include "core/logging.h"
#include "models/json_writer.h"
#include "repositories/data_encode_repository.h"

using tavlo::Error;
using tavlo::ErrorCode;

BackendClient::BackendClient(DataEncodeRepository* encoder, QNetworkAccessManager* network)
    : encoder_(encoder), network_(network)
{
}

namespace {
QString deviceIdOnTheWire() { return QString::fromLatin1(deviceId.toUtf8().toBase64()); }
}  // namespace

BackendClient::Fields BackendClient::authenticateFields()
{
    return {{"app_device_id", deviceIdOnTheWire()}, {"app_type", appType}, {"version", "1.0.0"}};
}

BackendClient::Fields BackendClient::savePlaylistFields(const QString& playlistId, const QString& name,
                                                        const QString& url, const QString& type)
{
    return {{"app_device_id", deviceIdOnTheWire()}, {"app_type", appType},  {"mac_address", macAddress},
            {"playlist_id", playlistId},            {"playlist_name", name}, {"playlist_url", url},
            {"playlist_type", type}};
}

BackendClient::Fields BackendClient::deletePlaylistFields(const QString& playlistId)
{
    return {{"app_device_id", deviceIdOnTheWire()},
            {"app_type", appType},
            {"mac_address", macAddress},
            {"playlist_id", playlistId}};
}

BackendClient::Fields BackendClient::updatePinFields(const QString& pin)
{
    return {{"mac_address", macAddress}, {"parent_control", pin}};
}

QByteArray BackendClient::fieldsJson(const Fields& fields)
{
    std::string out;
    tavlo::JsonObjectWriter writer(out);
    for (const auto& [name, value] : fields) writer.field(name.toStdString(), value);
    writer.close();
    return QByteArray(out.data(), qsizetype(out.size()));
}

QCoro::Task<tavlo::Result<QByteArray>> BackendClient::post(QString path, Fields fields)
{
    const QUrl url(apiBaseUrl + path);
    const QString scheme = url.scheme().toLower();
    if (apiBaseUrl.isEmpty() || !url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        co_return Error{ErrorCode::BadValue, QStringLiteral("no usable backend address")};

    auto envelope = encoder_->customEncode(QString::fromUtf8(fieldsJson(fields)));
    if (!envelope) co_return envelope.error();

    QJsonObject body;
    body.insert(QStringLiteral("data"), *envelope);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(int(timeout.count()));

    QElapsedTimer clock;
    clock.start();
    qCInfo(lcNetwork) << "backend" << path << "started";
    QPointer<QNetworkReply> reply = network_->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    co_await reply.get();
    if (!reply) {
        qCInfo(lcNetwork) << "backend" << path << "abandoned after" << clock.elapsed() << "ms";
        co_return Error{ErrorCode::BadValue, QStringLiteral("request abandoned")};
    }
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError) {
        qCWarning(lcNetwork).nospace() << "backend " << path << " failed: status " << status << ", "
                                       << reply->errorString() << ", " << clock.elapsed() << " ms";
        co_return Error{ErrorCode::BadValue, QStringLiteral("backend call %1 failed: %2").arg(path, reply->errorString())};
    }
    QByteArray data = reply->readAll();
    qCInfo(lcNetwork).nospace() << "backend " << path << " finished: status " << status << ", " << data.size()
                                << " bytes, " << clock.elapsed() << " ms";
    co_return data;
}
