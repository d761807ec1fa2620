/*
 * Builds the request fields of each backend call from the device identity and turns them into
 * ordered JSON. post then wraps that JSON in the encoder's envelope and sends it through the
 * gateway as a Backend request. The field builders and fieldsJson are static. post is a coroutine
 * that checks the address first and fails without sending anything when it is unusable.
 */
#include "repositories/backend_client.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include "core/globals.h"
#include "core/logging.h"
#include "models/json_writer.h"
#include "repositories/data_encode_repository.h"

using tavlo::Error;
using tavlo::ErrorCode;

BackendClient::BackendClient(DataEncodeRepository* encoder, net::NetworkGateway* gateway)
    : encoder_(encoder), gateway_(gateway ? gateway : &net::NetworkGateway::shared())
{}

namespace {
QString idOnTheWire(const DeviceIdentity& device)
{
    // The identifier's UTF-8 bytes in Base64: an id "ab" goes out as "YWI=".
    return QString::fromLatin1(device.id.toUtf8().toBase64());
}
}  // namespace

BackendClient::Fields BackendClient::authenticateFields(const DeviceIdentity& device)
{
    return {{"app_device_id", idOnTheWire(device)}, {"app_type", appType}, {"version", "1.0.0"}};
}

BackendClient::Fields BackendClient::savePlaylistFields(const DeviceIdentity& device, const QString& playlistId,
                                                        const QString& name, const QString& url, const QString& type)
{
    return {{"app_device_id", idOnTheWire(device)},
            {"app_type", appType},
            {"mac_address", device.macAddress},
            {"playlist_id", playlistId},
            {"playlist_name", name},
            {"playlist_url", url},
            {"playlist_type", type}};
}

BackendClient::Fields BackendClient::deletePlaylistFields(const DeviceIdentity& device, const QString& playlistId)
{
    return {{"app_device_id", idOnTheWire(device)},
            {"app_type", appType},
            {"mac_address", device.macAddress},
            {"playlist_id", playlistId}};
}

BackendClient::Fields BackendClient::updatePinFields(const DeviceIdentity& device, const QString& pin)
{
    // The PIN call carries neither the device identifier nor appType, only the MAC address and the
    // PIN.
    return {{"mac_address", device.macAddress}, {"parent_control", pin}};
}

QByteArray BackendClient::fieldsJson(const Fields& fields)
{
    std::string out;
    tavlo::JsonObjectWriter writer(out);
    // The writer appends to out in list order, and close ends the object before the bytes are
    // copied out.
    for (const auto& [name, value] : fields) writer.field(name.toStdString(), value);
    writer.close();
    return QByteArray(out.data(), qsizetype(out.size()));
}

QCoro::Task<tavlo::Result<QByteArray>> BackendClient::post(QString path, Fields fields)
{
    const QUrl url(apiBaseUrl + path);
    const QString scheme = url.scheme().toLower();
    // Base and path are joined by plain concatenation, so an empty base would leave just the path.
    // That case is rejected here, along with invalid URLs and any scheme other than http or https,
    // and the error never includes the address.
    if (apiBaseUrl.isEmpty() || !url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        co_return Error{ErrorCode::BadValue, QStringLiteral("no usable backend address")};

    // An envelope failure is returned as it stands, before any request is made.
    auto envelope = encoder_->customEncode(QString::fromUtf8(fieldsJson(fields)));
    if (!envelope) co_return envelope.error();

    QJsonObject body;
    body.insert(QStringLiteral("data"), *envelope);
    net::Request request;
    request.kind = net::RequestKind::Backend;
    request.url = url;
    request.method = "POST";
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    request.headers = {{"Content-Type", "application/json"}};
    request.limits = limits;
    net::Response reply = co_await gateway_->send(std::move(request));
    // Only the path and the gateway's error go into the message, not the URL.
    if (!reply.ok())
        co_return Error{ErrorCode::BadValue, QStringLiteral("backend call %1 failed: %2").arg(path, reply.error)};
    co_return std::move(reply.body);
}
