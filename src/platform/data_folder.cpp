/*
 * Resolves where the program keeps its data, from TAVLO_DATA_DIR or from the platform's generic
 * data location, and creates folders with any missing parents.
 */
#include "platform/data_folder.h"

#include <QDir>
#include <QStandardPaths>

namespace platform {

QString applicationSupportFolder()
{
    const QByteArray overridden = qgetenv("TAVLO_DATA_DIR");
    if (!overridden.isEmpty()) return QDir::cleanPath(QString::fromLocal8Bit(overridden));
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // When Qt reports no writable location, the usual Linux place under the home folder is used.
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/Tavlo"));
}

QString localDataFolder()
{
    return applicationSupportFolder() + QStringLiteral("/localData");
}

bool createFolder(const QString& path)
{
    return QDir().mkpath(path);
}

}  // namespace platform
