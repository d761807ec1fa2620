#pragma once
// Process-wide values: the configuration and paths settled at start-up, the device's
// identity, the interface language. Nothing of a playlist lives here: its account and
// server are its session's (repositories/playlist_session.h). Everything runs on the UI
// thread, so no locking.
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
extern QString languageCode;   // active interface language, lower case

// Puts every value back to its start value (tests run several flows in one process).
void resetGlobals();
