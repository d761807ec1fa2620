#pragma once
// End-to-end harness: runs tools/provider-sim and the real program under Xvfb, with a
// data folder and device identifier of the test's own, and drives the program through
// its test-control socket (TAVLO_TEST_CONTROL): keys, pointer, view-model state and
// screenshots. Used by every screen's end-to-end tests.
#include <QJsonArray>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

// The local provider on a free loopback port.
class SimServer {
public:
    ~SimServer();
    bool start(const QStringList& extraArgs = {});
    void stop();
    bool running() const { return process_.state() != QProcess::NotRunning; }
    QString base() const { return base_; }

    // The reply's JSON object; a list reply as {"items": [...]}.
    QJsonObject getJson(const QString& path);
    QJsonObject postJson(const QString& path, const QJsonObject& body);

private:
    QProcess process_;
    QString base_;
};

class AppHarness {
public:
    struct Options {
        bool startSim = true;
        QStringList simArgs;
        // Used instead of the simulator's address when not empty (e.g. a closed port).
        QString apiUrl;
        QString machineId;  // default: a fresh one per run
        QString appVersion = QStringLiteral("e2e");
        QStringList extraEnv;  // "NAME=value"
        // The splash screen's wait before home: short for the walks that are not about
        // it; 0 keeps the program's own ten seconds.
        int homeDelayMs = 1500;
    };

    AppHarness();
    ~AppHarness();

    // Starts the provider (unless told not to) and the program, and connects to its
    // control socket. False with `error()` set when any of it fails.
    bool start(Options options);
    bool start() { return start(Options{}); }
    // Ends the program (and Xvfb) and the provider.
    void stop();
    // Ends the program (and Xvfb) at once with SIGKILL, as a crash or power cut would; the
    // provider keeps running, and start() may run the program again on the same data folder.
    void kill();

    QString error() const { return error_; }
    SimServer& sim() { return sim_; }
    QString dataDir() const { return data_.path() + QStringLiteral("/data"); }
    QString machineId() const { return machineId_; }

    // One request on the control socket; {"ok":false,"error":…} when it fails.
    QJsonObject send(const QJsonObject& request, int timeoutMs = 10000);
    // Several requests in one write: the program reads them together and runs them one
    // after the other before it draws again (a click that lands before the window caught
    // up with a key). The answers in order; a missing one is {"ok":false,…}.
    QList<QJsonObject> sendTogether(const QList<QJsonObject>& requests, int timeoutMs = 10000);
    QJsonObject state() { return send(QJsonObject{{"cmd", "state"}}); }
    bool key(const QString& name);
    bool type(const QString& text);
    bool click(const QString& objectName);
    bool clickAt(double x, double y);
    bool move(const QString& objectName);
    bool screenshot(const QString& path);
    QJsonObject item(const QString& objectName);
    // Pushes a route with its arguments (the test control's "push").
    bool push(const QString& screen, const QJsonObject& args = {});

    // Polls the state until the predicate holds; false after the timeout.
    bool waitFor(const std::function<bool(const QJsonObject&)>& predicate, int timeoutMs = 10000);
    bool waitForScreen(const QString& screen, int timeoutMs = 10000);
    // Whether the program has ended, waiting up to the timeout; its exit code then.
    bool waitForExit(int timeoutMs, int* exitCode = nullptr);
    bool appRunning() const { return app_.state() != QProcess::NotRunning; }
    QString appStderr();

    // Where failure screenshots and other files of a run go.
    static QString artifactsDir();

private:
    QTemporaryDir data_;
    SimServer sim_;
    QProcess app_;
    QLocalSocket socket_;
    QString machineId_;
    QString error_;
};

// The top non-notice dialog of a state, or an empty object.
QJsonObject topDialog(const QJsonObject& state);
