#pragma once
// Sends the calls of the maker's backend: the request fields, in their fixed order, as
// JSON text wrapped in the envelope, POSTed as {"data": envelope} to apiBaseUrl followed
// directly by the call's path.
#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <utility>

#include "models/result.h"

class DataEncodeRepository;
class QNetworkAccessManager;

class BackendClient {
public:
    using Fields = QList<std::pair<QString, QString>>;

    BackendClient(DataEncodeRepository* encoder, QNetworkAccessManager* network);

    // The reply body of a successful call; an error for a failed request, an HTTP error
    // status, or fields too short to be enveloped.
    QCoro::Task<tavlo::Result<QByteArray>> post(QString path, Fields fields);

    // The request fields of each call (they read deviceId, appType and macAddress).
    static Fields authenticateFields();
    static Fields savePlaylistFields(const QString& playlistId, const QString& name, const QString& url,
                                     const QString& type);
    static Fields deletePlaylistFields(const QString& playlistId);
    static Fields updatePinFields(const QString& pin);
    // The fields as one JSON object, members in the given order.
    static QByteArray fieldsJson(const Fields& fields);

    // A backend that accepts the connection and never answers must not hold the start
    // forever: a call gives up after this long without any data arriving.
    std::chrono::milliseconds timeout{15000};

private:
    DataEncodeRepository* encoder_;
    QNetworkAccessManager* network_;
};
