#pragma once
// A control channel for end-to-end tests, opened only when TAVLO_TEST_CONTROL names a
// local socket path. Each request is one line of JSON, each answer one line of JSON:
//   {"cmd":"key","key":"Down"}            key-down and key-up sent to the window
//   {"cmd":"type","text":"4826"}          one key per character
//   {"cmd":"click","x":10,"y":20}         left click at window coordinates, or
//   {"cmd":"click","name":"homeButton2"}  at the centre of the visible item of that objectName
//   {"cmd":"move", ...}                   pointer move (hover), same addressing as click
//   {"cmd":"state"}                       routes, the current view-model's properties,
//                                         the open dialogs, the active focus item
//   {"cmd":"item","name":"…"}             an item's geometry and visibility
//   {"cmd":"invoke","method":"fileChosen","args":["/x.mp4"]}  a method of the current view-model
//   {"cmd":"push","screen":"detail","args":{"contentType":"movie","id":"41"}}  a route pushed
//                                         with its arguments, as the screens push them
//   {"cmd":"setCoreData","key":"…","value":"…"}  a preference, as its panel writes it
//   {"cmd":"gaps"}                        the longest wait of the UI thread's event loop since
//                                         the last "gaps" (a 4 ms timer's lateness), then reset,
//                                         and the UI thread's CPU time since then; also the
//                                         render thread's longest frame (synchronising to
//                                         swap) and the frames drawn since then
//   {"cmd":"memory"}                      the process's resident memory (kB)
//   {"cmd":"screenshot","path":"/tmp/x.png"}
//   {"cmd":"close"}                       the window's close button
// Answers carry "ok" and, on failure, "error".
#include <QJsonObject>
#include <QLocalServer>
#include <QObject>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <memory>

class AppRoot;
class QLocalSocket;
class QQuickItem;
class QQuickWindow;

class TestControl : public QObject {
public:
    TestControl(AppRoot* root, QQuickWindow* window, QObject* parent = nullptr);
    // Listens on the path; false when the socket cannot be opened.
    bool listen(const QString& path);

    QJsonObject execute(const QJsonObject& request);

private:
    void readFrom(QLocalSocket* socket);
    QJsonObject state() const;
    QQuickItem* findItem(const QString& name) const;
    static void layOut(QQuickItem* item);
    bool pointAt(const QJsonObject& request, QPointF& point, QString& error) const;

    AppRoot* root_;
    // Measures how late a 4 ms timer fires: the longest time the UI thread was busy.
    QTimer gapTimer_;
    QElapsedTimer gapClock_;
    qint64 lastTick_ = 0;
    qint64 maxGap_ = 0;
    double lastUiCpuMs_ = 0;
    // The render thread's frames: written there, read and reset by "gaps".
    struct FrameClock {
        QElapsedTimer clock;
        qint64 startNs = 0;  // render thread only
        std::atomic<qint64> maxNs{0};
        std::atomic<qint64> totalNs{0};
        std::atomic<int> frames{0};
    };
    std::shared_ptr<FrameClock> frames_ = std::make_shared<FrameClock>();
    QPointer<QQuickWindow> window_;
    QLocalServer server_;
};
