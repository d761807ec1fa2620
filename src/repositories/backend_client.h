#pragma once
// Sends the calls of the maker's backend: the request fields, in their fixed order, as
// JSON text wrapped in the envelope, POSTed as {"data": envelope} to apiBaseUrl followed
// directly by the call's path, through the network gateway (request kind Backend: its idle
// timeout, total deadline and byte cap).
#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

#include "models/result.h"
#include "repositories/device_identity.h"
#include "repositories/net/network_gateway.h"

class DataEncodeRepository;

class BackendClient {
public:
    using Fields = QList<std::pair<QString, QString>>;

    // Without a gateway the program's shared one is used.
    explicit BackendClient(DataEncodeRepository* encoder, net::NetworkGateway* gateway = nullptr);

    // The reply body of a successful call; an error for a failed request, an HTTP error
    // status, or fields too short to be enveloped. Error texts name the call and what went
    // wrong, never the address.
    QCoro::Task<tavlo::Result<QByteArray>> post(QString path, Fields fields);

    // The request fields of each call: the device's identifier (in Base64) and MAC address
    // come from `device`, the platform word from appType.
    static Fields authenticateFields(const DeviceIdentity& device);
    static Fields savePlaylistFields(const DeviceIdentity& device, const QString& playlistId, const QString& name,
                                     const QString& url, const QString& type);
    static Fields deletePlaylistFields(const DeviceIdentity& device, const QString& playlistId);
    static Fields updatePinFields(const DeviceIdentity& device, const QString& pin);
    // The fields as one JSON object, members in the given order.
    static QByteArray fieldsJson(const Fields& fields);

    // Instead of the Backend row of the limits table (tests). A backend that accepts the
    // connection and then never answers, or trickles, must not hold the start for ever.
    std::optional<net::Limits> limits;

private:
    DataEncodeRepository* encoder_;
    net::NetworkGateway* gateway_;
};
