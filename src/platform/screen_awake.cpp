/*
 * Counts screen-awake holds in one process-wide counter and asks the platform only when the count
 * moves between zero and one.
 */
#include "platform/screen_awake.h"

#include <QCoreApplication>
#include <QString>

#ifdef _WIN32
#include <windows.h>
#else
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#endif

namespace platform {
namespace {

// Shared by hold, release and holds, with no locking.
int count = 0;

#ifdef _WIN32
void apply(bool awake)
{
    // ES_CONTINUOUS alone clears the display and system requirements set earlier on this thread.
    SetThreadExecutionState(awake ? (ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED) : ES_CONTINUOUS);
}
#else
// The cookie Inhibit returned, kept so that release undoes that same request; 0 means no inhibit
// is in force.
quint32 cookie = 0;

void apply(bool awake)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus or the screen saver service nothing happens, and a later release then
    // has no cookie to undo.
    if (!bus.isConnected()) return;
    QDBusInterface saver(QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                         QStringLiteral("org.freedesktop.ScreenSaver"), bus);
    if (!saver.isValid()) return;
    if (awake) {
        const QDBusReply<quint32> reply =
            saver.call(QStringLiteral("Inhibit"), QStringLiteral("Tavlo"), QStringLiteral("Playing video"));
        if (reply.isValid()) cookie = reply.value();
    } else if (cookie != 0) {
        saver.call(QStringLiteral("UnInhibit"), cookie);
        cookie = 0;
    }
}
#endif

}  // namespace

void ScreenAwake::hold()
{
    // Only the first hold asks the platform; later ones just count.
    if (++count == 1) apply(true);
}

void ScreenAwake::release()
{
    // A release at zero is ignored, so the count never goes negative.
    if (count == 0) return;
    if (--count == 0) apply(false);
}

int ScreenAwake::holds()
{
    return count;
}

}  // namespace platform
