/*
 * Reads the machine identifier: an environment override first, then the Windows registry, or on
 * other systems the machine-id files in turn.
 */
#include "platform/device_info.h"

#include <QFile>
#ifdef Q_OS_WIN
#include <QSettings>
#endif

namespace platform {

QString machineId()
{
    // Only the variable's presence is checked, so even an empty value overrides.
    if (qEnvironmentVariableIsSet("TAVLO_MACHINE_ID")) return qEnvironmentVariable("TAVLO_MACHINE_ID");
#ifdef Q_OS_WIN
    QSettings key(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\SQMClient"), QSettings::NativeFormat);
    return key.value(QStringLiteral("MachineId")).toString();
#else
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile f(QString::fromLatin1(path));
        if (f.open(QIODevice::ReadOnly)) {
            // A file that opens but holds only whitespace is passed over for the next path.
            const QString id = QString::fromLatin1(f.readAll()).trimmed();
            if (!id.isEmpty()) return id;
        }
    }
    return {};
#endif
}

}  // namespace platform
