#pragma once
// Runs tools/provider-sim on a free loopback port for one test and talks to its
// control API (faults, request log, devices).
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

class SimProcess {
public:
    ~SimProcess();
    // Starts the simulator; false when it did not report its address.
    bool start(const QStringList& extraArgs = {});
    void stop();

    QString base() const { return base_; }
    QString apiBase() const { return base_ + QStringLiteral("/api/"); }

    QJsonDocument get(const QString& path);
    QByteArray getRaw(const QString& path);
    // The HTTP status of a GET of any URL (0 when there was no answer).
    static int statusOf(const QString& url);
    QJsonDocument post(const QString& path, const QJsonObject& body);
    // Adds a fault; times -1 keeps it until reset.
    void fault(const QString& match, const QString& mode, int status = 500, int times = -1);
    // Clears the faults (the log stays).
    void reset();
    // Requests received whose target contains `match`.
    QJsonArray log(const QString& match);

private:
    QProcess process_;
    QString base_;
};
