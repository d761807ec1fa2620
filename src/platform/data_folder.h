#pragma once
#include <QString>

namespace platform {
// The application support folder: %APPDATA%\Tavlo on Windows, ~/.local/share/Tavlo on
// Linux. TAVLO_DATA_DIR overrides it, so tests and side-by-side installs keep their data apart.
QString applicationSupportFolder();
// Where the program keeps its boxes and caches: the application support folder's
// "localData".
QString localDataFolder();
// Creates the folder with any missing parents; false when that fails.
bool createFolder(const QString& path);
}  // namespace platform
