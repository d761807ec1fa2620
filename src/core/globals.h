#pragma once
// Process-wide runtime state. Written by start-up, playlist loading and login; read by
// the catalogue and the players. Everything runs on the UI thread, so no locking.
#include <QString>
#include <QtGlobal>

extern QString appType;        // always "windows": the platform word the backend knows
extern QString appVersion;     // APP_VERSION of the configuration
extern QString apiBaseUrl;     // API_URL: base of the maker's backend
extern QString tmdbApiKey;     // TMDB_KEY: key of the movie-database service
extern QString localDataPath;  // application support folder + "/localData"
extern QString deviceId;       // machine identifier without braces
extern QString deviceKey;      // assigned by the backend
extern QString macAddress;     // assigned by the backend
extern QString serverUrl;      // Xtream Codes server: scheme://host[:port], no trailing slash
extern QString xtreamUsername;
extern QString xtreamPassword;
extern QString playerApiUrl;     // serverUrl + "/player_api.php?username=…&password=…"
extern bool isM3uPlaylist;       // active playlist is loaded as an M3U list
extern qint64 serverTimeOffset;  // seconds: provider timestamp_now − time_now read as local time
extern QString languageCode;     // active interface language, lower case

// Puts every value back to its start value (tests run several flows in one process).
void resetGlobals();
