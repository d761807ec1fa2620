#pragma once
// Test support: tools/provider-sim run for one test on a free loopback port, with its control API:
// faults, the request log and its description of itself.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

class ProviderSim {
public:
    ~ProviderSim();
    // Starts the simulator and waits for its "listening" line; false when it gave none.
    bool start(const QStringList& args);
    void stop();

    QString base() const { return base_; }
    // The backend base as the configuration names it (API_URL).
    QString apiBase() const { return base_ + QStringLiteral("/api/"); }
    // The player API address as login sets it (playerApiUrl).
    QString playerApi() const;

    QJsonDocument get(const QString& path);
    QByteArray getRaw(const QString& path);
    // The HTTP status of a GET of any URL (0 when there was no answer).
    static int statusOf(const QString& url);
    QJsonDocument post(const QString& path, const QJsonObject& body);
    // A fault on requests whose path and query contain `match`; times -1 until reset.
    void fault(const QString& match, const QString& mode, int times = -1, int ms = 0, int status = 500);
    // Clears the faults and releases held requests; the log stays.
    void reset();
    // Requests received so far whose target contains `match`.
    QJsonArray log(const QString& match);

private:
    QProcess process_;
    QString base_;
};
