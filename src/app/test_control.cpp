/*
 * TestControl lets an end-to-end test drive the running program over a local socket, one JSON
 * request per line and one compact JSON answer per line. The constructor starts a precise 4 ms
 * timer whose lateness records how long the UI thread was busy, and hooks the window's
 * render-thread signals to time frames into a shared FrameClock. readFrom parses each complete
 * line and hands it to execute, which dispatches on "cmd". Commands that address an item by name
 * go through findItem (the topmost visible match), layOut (polishing from the root down) and
 * pointAt, so they act where the item is drawn. "gaps" reads and resets the timing counters, so
 * each call measures from the previous one.
 */
#include "app/test_control.h"

#include <QCoreApplication>

#include <algorithm>
#include <vector>
#include <QFile>

#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLocalSocket>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include "core/service_registry.h"
#include "repositories/playlist_repository.h"
#include "repositories/storage_repository.h"
#include "ui/app_root.h"

#if defined(_WIN32)
#include <windows.h>
#elif defined(__linux__)
#include <sys/resource.h>
#else
#include <ctime>
#endif

namespace {

// CPU time (user and system) the calling thread has used, in milliseconds.
double threadCpuMs()
{
#if defined(_WIN32)
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0.0;
    // Joins the two 32-bit halves into one count of 100 ns ticks; dividing by 10000 gives ms, so
    // 25,000,000 ticks of kernel plus user time give 2500 ms.
    auto ticks = [](const FILETIME& t) { return (quint64(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    return double(ticks(kernel) + ticks(user)) / 10000.0;  // 100 ns units
#elif defined(__linux__)
    // RUSAGE_THREAD counts only the calling thread; 1 s of user time and 500000 us of system time
    // give 1000 + 500 = 1500 ms.
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
#else
    // The thread's own CPU clock: 2 s and 3,000,000 ns give 2003 ms.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
#endif
}

}  // namespace

namespace {

// Maps a key name to a Qt key code: named keys come from the table, where "Enter" and "Return"
// both give Key_Return. A single character goes through QKeySequence after uppercasing, so "a"
// gives Key_A. Anything else gives 0, which execute reports as an unknown key.
int keyCode(const QString& name)
{
    static const QHash<QString, int> keys{
        {"Down", Qt::Key_Down},           {"Up", Qt::Key_Up},         {"Left", Qt::Key_Left},
        {"Right", Qt::Key_Right},         {"Enter", Qt::Key_Return},  {"Return", Qt::Key_Return},
        {"Escape", Qt::Key_Escape},       {"Tab", Qt::Key_Tab},       {"Space", Qt::Key_Space},
        {"Backspace", Qt::Key_Backspace}, {"PageUp", Qt::Key_PageUp}, {"PageDown", Qt::Key_PageDown},
        {"Home", Qt::Key_Home},           {"End", Qt::Key_End},
    };
    if (keys.contains(name)) return keys.value(name);
    if (name.size() == 1) return QKeySequence(name.toUpper())[0].key();
    return 0;
}

// Turns an object's meta-properties into JSON, skipping objectName. A property holding a QObject
// pointer is nested only when that object is a child of this one, so the recursion follows
// ownership down; any other pointer is left out.
QJsonObject properties(const QObject* object)
{
    QJsonObject out;
    if (!object) return out;
    const QMetaObject* meta = object->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        if (qstrcmp(p.name(), "objectName") == 0) continue;
        const QVariant value = p.read(object);
        if (value.metaType().flags() & QMetaType::PointerToQObject) {
            auto* child = value.value<QObject*>();
            if (child && child->parent() == object) out.insert(QString::fromLatin1(p.name()), properties(child));
            continue;
        }
        out.insert(QString::fromLatin1(p.name()), QJsonValue::fromVariant(value));
    }
    return out;
}

// The shape of every failed answer: "ok" false and the reason.
QJsonObject fail(const QString& error)
{
    return QJsonObject{{"ok", false}, {"error", error}};
}

}  // namespace

TestControl::TestControl(AppRoot* root, QQuickWindow* window, QObject* parent)
    : QObject(parent), root_(root), window_(window)
{
    // A precise timer, so that lateness reflects how busy the event loop was rather than the
    // timer's coarseness.
    gapTimer_.setTimerType(Qt::PreciseTimer);
    gapTimer_.setInterval(4);
    connect(&gapTimer_, &QTimer::timeout, this, [this] {
        // Lateness is the time since the last tick minus the 4 ms interval: ticks at 100 and 130
        // ms give 26 ms. The largest is kept until "gaps" reads it.
        const qint64 now = gapClock_.elapsed();
        maxGap_ = std::max(maxGap_, now - lastTick_ - 4);
        lastTick_ = now;
    });
    gapClock_.start();
    gapTimer_.start();
    // A frame on the render thread: from taking the scene over to the swap queued (with a
    // software rasteriser the drawing itself happens in between).
    frames_->clock.start();
    // Both slots run on the render thread through DirectConnection. They capture their own copy of
    // the FrameClock pointer rather than this, and touch only that clock.
    if (window_) {
        const std::shared_ptr<FrameClock> frames = frames_;
        connect(
            window_, &QQuickWindow::beforeSynchronizing, this,
            [frames] { frames->startNs = frames->clock.nsecsElapsed(); }, Qt::DirectConnection);
        connect(
            window_, &QQuickWindow::frameSwapped, this,
            [frames] {
                // No beforeSynchronizing since the last swap: there is no start to measure from,
                // so the frame is not counted.
                if (frames->startNs == 0) return;
                const qint64 took = frames->clock.nsecsElapsed() - frames->startNs;
                frames->startNs = 0;
                // Raises maxNs only when this frame took longer. A failed exchange reloads seen
                // with the stored maximum, and the loop stops once that is at least took: with 9
                // ms stored and 12 ms taken, 12 ms ends up stored.
                qint64 seen = frames->maxNs.load();
                while (took > seen && !frames->maxNs.compare_exchange_weak(seen, took)) {
                }
                // The sum and the count give "gaps" its mean frame time.
                frames->totalNs += took;
                ++frames->frames;
            },
            Qt::DirectConnection);
    }
    // TAVLO_TEST_HOME_DELAY_MS shortens the splash screen's wait before home, so the
    // end-to-end walks that are not about the splash do not each spend its ten seconds.
    if (const int ms = qEnvironmentVariableIntValue("TAVLO_TEST_HOME_DELAY_MS"); ms > 0)
        if (auto* playlists = service<PlaylistRepository>()) playlists->homeDelay = std::chrono::milliseconds(ms);
    // Drains every pending connection. Each socket answers its own lines and is deleted once the
    // client disconnects.
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

bool TestControl::listen(const QString& path)
{
    // Clears a socket left at the same path by an earlier run, which would otherwise make listen
    // fail.
    QLocalServer::removeServer(path);
    return server_.listen(path);
}

void TestControl::readFrom(QLocalSocket* socket)
{
    // Only complete lines are handled; a partial line stays buffered until the next readyRead.
    // Blank lines get no answer, and text that is not a JSON object gets a failure.
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine().trimmed();
        if (line.isEmpty()) continue;
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        const QJsonObject answer = doc.isObject() ? execute(doc.object()) : fail("not a JSON object");
        socket->write(QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n');
        socket->flush();
    }
}

QQuickItem* TestControl::findItem(const QString& name) const
{
    if (!window_) return nullptr;
    // The topmost visible match: later siblings draw over earlier ones.
    QQuickItem* found = nullptr;
    // Depth-first: an invisible item hides its whole subtree. Children are visited after their
    // parent, and later items after earlier ones, so the last match found is the one drawn on top.
    // The result is null when nothing matches.
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (!item->isVisible()) return;
        if (item->objectName() == name) found = item;
        for (QQuickItem* child : item->childItems()) walk(child);
    };
    walk(window_->contentItem());
    return found;
}

// Rows, columns and layouts place their children when the next frame is prepared, so
// an item made a moment ago may still sit where it was made (a new dialog's buttons all
// at its row's left end). A user clicks what is drawn, which is laid out: so does this.
void TestControl::layOut(QQuickItem* item)
{
    std::vector<QQuickItem*> chain;
    // Collects the item and its ancestors, then polishes from the root down, so each parent places
    // its children before they lay out their own.
    for (QQuickItem* up = item; up; up = up->parentItem()) chain.push_back(up);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->ensurePolished();
}

bool TestControl::pointAt(const QJsonObject& request, QPointF& point, QString& error) const
{
    if (request.contains("name")) {
        QQuickItem* item = findItem(request.value("name").toString());
        if (!item) {
            error = "no visible item named " + request.value("name").toString();
            return false;
        }
        layOut(item);
        point = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        return true;
    }
    point = QPointF(request.value("x").toDouble(), request.value("y").toDouble());
    return true;
}

QJsonObject TestControl::state() const
{
    // Needs no window, unlike the other commands. The window section appears only when there is a
    // window, and activeFocus is "" when no item has focus.
    QJsonObject out{{"ok", true}};
    AppNavigator* nav = root_->navigator();
    out.insert("routes", QJsonArray::fromStringList(nav->screens()));
    out.insert("screen", nav->currentScreen());
    out.insert("vm", properties(nav->current()));
    QJsonArray dialogs;
    for (QObject* dialog : root_->dialogs()->dialogs()) dialogs.append(properties(dialog));
    out.insert("dialogs", dialogs);
    if (window_) {
        out.insert(
            "window",
            QJsonObject{{"width", window_->width()}, {"height", window_->height()}, {"visible", window_->isVisible()}});
        QQuickItem* focus = window_->activeFocusItem();
        out.insert("activeFocus", focus ? focus->objectName() : QString());
    }
    return out;
}

QJsonObject TestControl::execute(const QJsonObject& request)
{
    const QString cmd = request.value("cmd").toString();
    if (cmd == "state") return state();
    if (!window_) return fail("no window");

    // "key" attaches text only to single-character names, so "Down" sends no text. "type" does not
    // check the codes: "4826" sends four press and release pairs, each with its character as text.
    if (cmd == "key" || cmd == "type") {
        QList<QPair<int, QString>> keys;
        if (cmd == "key") {
            const int key = keyCode(request.value("key").toString());
            if (!key) return fail("unknown key " + request.value("key").toString());
            keys.append(
                {key, request.value("key").toString().size() == 1 ? request.value("key").toString() : QString()});
        } else {
            for (const QChar c : request.value("text").toString()) keys.append({keyCode(QString(c)), QString(c)});
        }
        for (const auto& [key, text] : keys) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
            // sendEvent delivers at once, so the window has handled each event before the answer
            // is written.
            QCoreApplication::sendEvent(window_, &press);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
            QCoreApplication::sendEvent(window_, &release);
        }
        return QJsonObject{{"ok", true}};
    }
    if (cmd == "click" || cmd == "move") {
        QPointF point;
        QString error;
        if (!pointAt(request, point, error)) return fail(error);
        // A move comes first, so hover handlers see the pointer; a click then presses and releases
        // at the same point. The answer carries the point that was used.
        const QPointF global = window_->mapToGlobal(point);
        QMouseEvent move(QEvent::MouseMove, point, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window_, &move);
        if (cmd == "click") {
            QMouseEvent press(QEvent::MouseButtonPress, point, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(window_, &press);
            QMouseEvent release(QEvent::MouseButtonRelease, point, global, Qt::LeftButton, Qt::NoButton,
                                Qt::NoModifier);
            QCoreApplication::sendEvent(window_, &release);
        }
        return QJsonObject{{"ok", true}, {"x", point.x()}, {"y", point.y()}};
    }
    if (cmd == "item") {
        QQuickItem* item = findItem(request.value("name").toString());
        if (!item) return fail("no visible item named " + request.value("name").toString());
        // The geometry is taken after layout, so it matches what is drawn.
        layOut(item);
        const QPointF topLeft = item->mapToScene(QPointF(0, 0));
        return QJsonObject{{"ok", true},
                           {"x", topLeft.x()},
                           {"y", topLeft.y()},
                           {"width", item->width()},
                           {"height", item->height()},
                           {"activeFocus", item->hasActiveFocus()}};
    }
    if (cmd == "invoke") {
        // Acts on the current view-model. It accepts no arguments, one string, or one number
        // passed as an int; any other argument shape leaves invoked false and the answer is a
        // failure.
        QObject* vm = root_->navigator()->current();
        if (!vm) return fail("no screen");
        const QByteArray method = request.value("method").toString().toLatin1();
        const QJsonArray args = request.value("args").toArray();
        bool invoked = false;
        if (args.isEmpty())
            invoked = QMetaObject::invokeMethod(vm, method.constData(), Qt::DirectConnection);
        else if (args.size() == 1 && args[0].isString())
            invoked = QMetaObject::invokeMethod(vm, method.constData(), Qt::DirectConnection,
                                                Q_ARG(QString, args[0].toString()));
        else if (args.size() == 1 && args[0].isDouble())
            invoked =
                QMetaObject::invokeMethod(vm, method.constData(), Qt::DirectConnection, Q_ARG(int, args[0].toInt()));
        return invoked ? QJsonObject{{"ok", true}} : fail("cannot invoke " + QString::fromLatin1(method));
    }
    if (cmd == "push") {
        // Pushes a route with its arguments, as a screen of the program would: scenarios
        // that are about a screen start on it without walking the menus to it.
        const QString screen = request.value("screen").toString();
        // The "args" object becomes the route's argument map; a route that pushScreen refuses
        // gives a failure.
        const QVariantMap args = request.value("args").toObject().toVariantMap();
        return root_->navigator()->pushScreen(screen, args) ? QJsonObject{{"ok", true}} : fail("cannot push " + screen);
    }
    if (cmd == "gaps") {
        // Read and reset, so each call reports only the time since the previous one.
        const qint64 gap = maxGap_;
        maxGap_ = 0;
        // CPU time the UI thread used since the last call: what the work cost, whatever
        // else the machine was doing.
        const double cpuMs = threadCpuMs();
        // lastUiCpuMs_ starts at 0, so the first call reports all the CPU time the UI thread has
        // used since it started.
        const double spent = cpuMs - lastUiCpuMs_;
        lastUiCpuMs_ = cpuMs;
        // Each counter is read and zeroed in one atomic step while the render thread may still be
        // adding to it. The mean is 0 when no frame was drawn.
        const double frameMs = double(frames_->maxNs.exchange(0)) / 1e6;
        const int frameCount = frames_->frames.exchange(0);
        const double totalMs = double(frames_->totalNs.exchange(0)) / 1e6;
        return QJsonObject{{"ok", true},
                           {"maxGapMs", double(gap)},
                           {"uiCpuMs", spent},
                           {"maxFrameMs", frameMs},
                           {"meanFrameMs", frameCount > 0 ? totalMs / frameCount : 0.0},
                           {"frames", frameCount}};
    }
    if (cmd == "memory") {
        // /proc exists only on Linux. Elsewhere the opens fail, the sizes stay 0 and
        // glDriverLoaded is false.
        QFile status(QStringLiteral("/proc/self/status"));
        // Resident, of it private (heap and anonymous maps), and the resident peak.
        qint64 rss = 0, rssAnon = 0, peak = 0;
        // Takes the first field after the colon: "VmRSS:   123456 kB" gives 123456.
        const auto kb = [](const QByteArray& line) {
            return line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toLongLong();
        };
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n')) {
                if (line.startsWith("VmRSS:")) rss = kb(line);
                if (line.startsWith("RssAnon:")) rssAnon = kb(line);
                if (line.startsWith("VmHWM:")) peak = kb(line);
            }
        }
        // Whether an OpenGL driver was loaded into the program (Mesa's are "*_dri.so"):
        // drawn by the software scene graph, it never should be.
        QFile maps(QStringLiteral("/proc/self/maps"));
        const bool glDriver = maps.open(QIODevice::ReadOnly) && maps.readAll().contains("_dri.so");
        return QJsonObject{{"ok", true},
                           {"rssKb", double(rss)},
                           {"rssAnonKb", double(rssAnon)},
                           {"peakKb", double(peak)},
                           {"glDriverLoaded", glDriver}};
    }
    if (cmd == "setCoreData") {
        // A preference written as its settings panel writes it.
        StorageRepository* storage = service<StorageRepository>();
        if (!storage) return fail("no storage");
        // In memory (and so in force) at once; the disk write is reported to the log.
        storage->saveCoreData(request.value("key").toString(), request.value("value").toString());
        return QJsonObject{{"ok", true}};
    }
    if (cmd == "screenshot") {
        const QString path = request.value("path").toString();
        // Renders the window's contents and saves them to the path; a failed save names the path.
        if (!window_->grabWindow().save(path)) return fail("cannot save " + path);
        return QJsonObject{{"ok", true}, {"path", path}};
    }
    if (cmd == "close") {
        // Closes the window as its close button would.
        window_->close();
        return QJsonObject{{"ok", true}};
    }
    // Answers any other command, including a missing "cmd" (read as ""), with its name.
    return fail("unknown command " + cmd);
}
