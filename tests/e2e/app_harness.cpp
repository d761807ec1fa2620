/*
 * Starts the provider simulator and the program under xvfb-run, each in a process group of its
 * own, and talks to the program through a local socket that carries one compact JSON object per
 * line. SimServer::start learns the simulator's address from the first line it prints.
 * AppHarness::start writes an env file that points the program at that address, launches it and
 * retries the control socket until it connects. send and sendTogether match answers to requests by
 * order, and the small helpers and waitFor build on send. stop and kill signal the whole group, so
 * Xvfb ends with the program.
 */
#include "app_harness.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include <csignal>
#include <unistd.h>

namespace {

// A blocking request with a manager of its own: POST with a JSON body when one is given, GET
// otherwise. It waits by running the event loop rather than by connecting to signals.
QJsonObject httpJson(const QString& url, const QByteArray* body)
{
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    // The transfer timeout of 10 s sits below the 15 s wait, so a stalled reply is usually aborted
    // by the transfer timeout before the wait gives up.
    request.setTransferTimeout(10000);
    QNetworkReply* reply = nullptr;
    if (body) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        reply = manager.post(request, *body);
    } else {
        reply = manager.get(request);
    }
    // An unfinished reply reads as empty, which the callers report.
    (void)QTest::qWaitFor([&] { return reply->isFinished(); }, 15000);
    // A reply that is empty or not JSON gives a null document, whose object() is empty, so callers
    // see {}.
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    reply->deleteLater();
    // A list reply comes back as {"items": [...]}.
    return document.isArray() ? QJsonObject{{"items", document.array()}} : document.object();
}

// Runs the child in a process group of its own, so stop() ends xvfb-run, Xvfb and the
// program together.
void ownProcessGroup(QProcess& process)
{
    // The modifier runs in the child after fork and before exec. setsid makes the child the leader
    // of a new group whose id equals its pid, which is the group that kill(-pid) reaches.
    process.setChildProcessModifier([] { ::setsid(); });
}

// SIGTERM to the whole group first, with 5 s to finish, then SIGKILL and another 5 s. The negative
// pid addresses the group rather than the single process.
void endGroup(QProcess& process)
{
    if (process.state() == QProcess::NotRunning) return;
    // processId() is 0 when no process is known, and the pid > 0 guards keep kill(0 or -0, …) from
    // signalling the test's own group.
    const qint64 pid = process.processId();
    if (pid > 0) ::kill(-pid_t(pid), SIGTERM);
    if (!process.waitForFinished(5000)) {
        if (pid > 0) ::kill(-pid_t(pid), SIGKILL);
        process.waitForFinished(5000);
    }
}

}  // namespace

SimServer::~SimServer()
{
    stop();
}

bool SimServer::start(const QStringList& extraArgs)
{
    // Port 0 lets the simulator pick a free port; the port it chose comes back in its first line
    // of output.
    process_.setProgram(QStringLiteral(PROVIDER_SIM_BIN));
    process_.setArguments(QStringList{"--host", "127.0.0.1", "--port", "0"} + extraArgs);
    // Keeping stderr apart leaves stdout holding only the announcement parsed below.
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    ownProcessGroup(process_);
    process_.start();
    if (!process_.waitForStarted(10000)) return false;
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    // Reads stdout in 200 ms steps until a full line arrives, for at most 15 s. It gives up at
    // once if the simulator has already exited.
    while (clock.elapsed() < 15000 && !out.contains('\n')) {
        process_.waitForReadyRead(200);
        out += process_.readAllStandardOutput();
        if (process_.state() == QProcess::NotRunning) return false;
    }
    const QString line = QString::fromUtf8(out).trimmed();
    // "listening " is 10 characters, so mid(10) starts at the address. The section up to the first
    // space drops anything printed after it: "listening URL rest" gives "URL".
    if (!line.startsWith(QLatin1String("listening "))) return false;
    base_ = line.mid(10).section(QLatin1Char(' '), 0, 0);
    return true;
}

void SimServer::stop()
{
    endGroup(process_);
}

QJsonObject SimServer::getJson(const QString& path)
{
    return httpJson(base_ + path, nullptr);
}

QJsonObject SimServer::postJson(const QString& path, const QJsonObject& body)
{
    const QByteArray bytes = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return httpJson(base_ + path, &bytes);
}

AppHarness::AppHarness() = default;

AppHarness::~AppHarness()
{
    stop();
}

// mkpath succeeds when the folder already exists, so each call may create it or simply return it.
QString AppHarness::artifactsDir()
{
    const QString dir = QStringLiteral(E2E_ARTIFACTS_DIR);
    QDir().mkpath(dir);
    return dir;
}

bool AppHarness::start(Options options)
{
    error_.clear();
    // A QTemporaryDir whose creation failed is invalid, and every file path below would then be
    // unusable.
    if (!data_.isValid()) {
        error_ = "no temporary folder";
        return false;
    }
    // With startSim false, sim_.base() keeps whatever an earlier start left, and on a fresh
    // harness it is empty, which drops the extra URL lines at 405.
    if (options.startSim && !sim_.start(options.simArgs)) {
        error_ = "provider-sim did not start";
        return false;
    }
    // A random 64-bit value as 16 zero-padded hex digits: 0xabc gives "e2e-0000000000000abc".
    machineId_ = options.machineId.isEmpty()
                     ? QStringLiteral("e2e-%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'))
                     : options.machineId;
    const QString api = !options.apiUrl.isEmpty() ? options.apiUrl : sim_.base() + QStringLiteral("/api/");

    QFile env(data_.filePath("e2e.env"));
    if (!env.open(QIODevice::WriteOnly)) {
        error_ = "cannot write the configuration";
        return false;
    }
    QStringList lines{"API_URL=" + api, "TMDB_KEY=sim-tmdb-key", "APP_VERSION=" + options.appVersion};
    if (!sim_.base().isEmpty())
        lines << "TMDB_API_BASE=" + sim_.base() + "/tmdb"
              << "TMDB_IMAGE_BASE=" + sim_.base() + "/tmdb-img"
              << "PORTAL_URL=" + sim_.base() + "/portal"
              << "TRAILER_BASE_URL=" + sim_.base() + "/trailer";
    // One KEY=value per line, with a final newline so the last entry also ends in one.
    env.write(lines.join('\n').toUtf8() + '\n');
    env.close();

    const QString socketPath = data_.filePath("control.sock");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Dropped so the program uses the X display that xvfb-run provides instead of a platform
    // inherited from the test's environment.
    environment.remove("QT_QPA_PLATFORM");
    environment.insert("TAVLO_ENV_FILE", env.fileName());
    environment.insert("TAVLO_DATA_DIR", dataDir());
    environment.insert("TAVLO_MACHINE_ID", machineId_);
    environment.insert("TAVLO_TEST_CONTROL", socketPath);
    if (options.homeDelayMs > 0) environment.insert("TAVLO_TEST_HOME_DELAY_MS", QString::number(options.homeDelayMs));
    // Splits at the first '=' only: "A=b=c" sets A to "b=c", because section('=', 1) runs from
    // field 1 to the end.
    for (const QString& entry : options.extraEnv) environment.insert(entry.section('=', 0, 0), entry.section('=', 1));
    app_.setProcessEnvironment(environment);
    // -a makes xvfb-run pick a free display number, and -s passes the screen geometry to the X
    // server.
    app_.setProgram(QStringLiteral("xvfb-run"));
    // TAVLO_E2E_APP runs another build of the program (a benchmark comparing two builds).
    app_.setArguments(
        {"-a", "-s", "-screen 0 1280x720x24", qEnvironmentVariable("TAVLO_E2E_APP", QStringLiteral(TAVLO_BIN))});
    ownProcessGroup(app_);
    app_.start();
    if (!app_.waitForStarted(10000)) {
        error_ = "xvfb-run did not start";
        return false;
    }
    // A run before this one (on the same data folder) left its connection behind.
    socket_.abort();
    QElapsedTimer clock;
    clock.start();
    // Connection attempts run for up to 30 s (200 ms each plus a 100 ms pause) and stop early when
    // the program has exited, whose stderr then goes into the error.
    while (clock.elapsed() < 30000) {
        socket_.connectToServer(socketPath);
        if (socket_.waitForConnected(200)) {
            // Xvfb starts with its pointer in the middle of the screen, over the home
            // screen's buttons; park it in a corner so only the test's own moves hover.
            send({{"cmd", "move"}, {"x", 1}, {"y", 1}});
            return true;
        }
        if (app_.state() == QProcess::NotRunning) break;
        QTest::qWait(100);
    }
    error_ = "the program did not open its control socket: " + appStderr();
    return false;
}

// Unlike stop(), this leaves the simulator and sim_ untouched.
void AppHarness::kill()
{
    socket_.abort();
    if (app_.state() == QProcess::NotRunning) return;
    const qint64 pid = app_.processId();
    // SIGKILL cannot be caught, so the program gets no chance to clean up, which is why its socket
    // file is removed by hand below.
    if (pid > 0) ::kill(-pid_t(pid), SIGKILL);
    app_.waitForFinished(5000);
    // The group is gone once no process of it is left; its socket file stays behind.
    QElapsedTimer clock;
    clock.start();
    while (pid > 0 && ::kill(-pid_t(pid), 0) == 0 && clock.elapsed() < 5000) QTest::qWait(50);
    QFile::remove(data_.filePath("control.sock"));
}

// Disconnects from the control socket, then ends the program's group, then the simulator.
void AppHarness::stop()
{
    if (socket_.state() == QLocalSocket::ConnectedState) socket_.disconnectFromServer();
    endGroup(app_);
    sim_.stop();
}

QString AppHarness::appStderr()
{
    return QString::fromLocal8Bit(app_.readAllStandardError());
}

QJsonObject AppHarness::send(const QJsonObject& request, int timeoutMs)
{
    if (socket_.state() != QLocalSocket::ConnectedState) return QJsonObject{{"ok", false}, {"error", "not connected"}};
    // Each request is one compact JSON document followed by '\n'; the program answers with one
    // line.
    socket_.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    socket_.flush();
    QElapsedTimer clock;
    clock.start();
    // Waits in 100 ms steps for a whole line, and stops with an error object on timeout or
    // disconnect.
    while (!socket_.canReadLine()) {
        if (clock.elapsed() > timeoutMs || socket_.state() != QLocalSocket::ConnectedState)
            return QJsonObject{{"ok", false}, {"error", "no answer"}};
        socket_.waitForReadyRead(100);
    }
    // An answer line that is not a JSON object becomes {}, whose "ok" reads as false in the
    // helpers.
    return QJsonDocument::fromJson(socket_.readLine()).object();
}

QList<QJsonObject> AppHarness::sendTogether(const QList<QJsonObject>& requests, int timeoutMs)
{
    QList<QJsonObject> answers;
    if (socket_.state() != QLocalSocket::ConnectedState) {
        for (qsizetype i = 0; i < requests.size(); ++i)
            answers << QJsonObject{{"ok", false}, {"error", "not connected"}};
        return answers;
    }
    QByteArray lines;
    // All requests go out in a single write, as the header describes, and their answers are read
    // back in the same order.
    for (const QJsonObject& request : requests) lines += QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n';
    socket_.write(lines);
    socket_.flush();
    QElapsedTimer clock;
    clock.start();
    while (answers.size() < requests.size()) {
        if (socket_.canReadLine()) {
            answers << QJsonDocument::fromJson(socket_.readLine()).object();
            continue;
        }
        if (clock.elapsed() > timeoutMs || socket_.state() != QLocalSocket::ConnectedState) break;
        socket_.waitForReadyRead(100);
    }
    while (answers.size() < requests.size()) answers << QJsonObject{{"ok", false}, {"error", "no answer"}};
    return answers;
}

bool AppHarness::key(const QString& name)
{
    // Each helper like this one reports only the answer's "ok" flag.
    return send({{"cmd", "key"}, {"key", name}}).value("ok").toBool();
}
bool AppHarness::type(const QString& text)
{
    return send({{"cmd", "type"}, {"text", text}}).value("ok").toBool();
}
bool AppHarness::click(const QString& name)
{
    return send({{"cmd", "click"}, {"name", name}}).value("ok").toBool();
}
bool AppHarness::clickAt(double x, double y)
{
    return send({{"cmd", "click"}, {"x", x}, {"y", y}}).value("ok").toBool();
}
bool AppHarness::move(const QString& name)
{
    return send({{"cmd", "move"}, {"name", name}}).value("ok").toBool();
}
QJsonObject AppHarness::item(const QString& name)
{
    return send({{"cmd", "item"}, {"name", name}});
}

bool AppHarness::screenshot(const QString& path)
{
    return send({{"cmd", "screenshot"}, {"path", path}}).value("ok").toBool();
}

// Polls state() every 50 ms. The do-while polls at least once even when timeoutMs is 0, and the
// predicate only sees answers whose "ok" is true.
bool AppHarness::waitFor(const std::function<bool(const QJsonObject&)>& predicate, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QJsonObject last;
    do {
        last = state();
        if (last.value("ok").toBool() && predicate(last)) return true;
        QTest::qWait(50);
    } while (clock.elapsed() < timeoutMs);
    // What the program showed when the wait gave up, for the failure message.
    error_ = QStringLiteral("waited %1 ms; the program showed screen \"%2\", dialogs %3")
                 .arg(timeoutMs)
                 .arg(last.value("screen").toString(),
                      QString::fromUtf8(QJsonDocument(last.value("dialogs").toArray()).toJson(QJsonDocument::Compact)));
    // When the last poll itself failed, adds the socket's error and, if the program has ended, its
    // exit code and stderr.
    if (!last.value("ok").toBool())
        error_ += QStringLiteral("; the control socket answered: ") + last.value("error").toString() +
                  (app_.state() == QProcess::NotRunning
                       ? QStringLiteral("; the program ended with %1: ").arg(app_.exitCode()) + appStderr()
                       : QString());
    return false;
}

bool AppHarness::push(const QString& screen, const QJsonObject& args)
{
    return send(QJsonObject{{"cmd", "push"}, {"screen", screen}, {"args", args}}).value("ok").toBool();
}

bool AppHarness::waitForScreen(const QString& screen, int timeoutMs)
{
    // Capturing screen by reference is fine here, because waitFor calls the predicate only before
    // it returns.
    return waitFor([&](const QJsonObject& s) { return s.value("screen").toString() == screen; }, timeoutMs);
}

bool AppHarness::waitForExit(int timeoutMs, int* exitCode)
{
    // Returns true at once if the program has already ended. Otherwise it waits up to timeoutMs
    // and returns false if the program is still running.
    if (app_.state() != QProcess::NotRunning && !app_.waitForFinished(timeoutMs)) return false;
    // A crash reports -1 instead of exitCode(), which is not meaningful after a crash exit.
    if (exitCode) *exitCode = app_.exitStatus() == QProcess::NormalExit ? app_.exitCode() : -1;
    return true;
}

// The last entry in "dialogs" counts as the top one. Scanning backwards and skipping "toast"
// entries turns [dialog A, toast B] into A.
QJsonObject topDialog(const QJsonObject& state)
{
    const QJsonArray dialogs = state.value("dialogs").toArray();
    // The iterator starts at end() and is decremented before each use, so the first element read
    // is the last one.
    for (auto it = dialogs.end(); it != dialogs.begin();) {
        --it;
        const QJsonObject d = it->toObject();
        if (d.value("kind").toString() != "toast") return d;
    }
    return {};
}
