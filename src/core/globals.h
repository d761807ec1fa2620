#pragma once
// Process-wide values: the configuration and paths settled at start-up, the interface
// language. Nothing of a playlist lives here: its account and server are its session's
// (repositories/playlist_session.h); the device's identity is the playlist service's
// (repositories/device_identity.h). Everything runs on the UI thread, so no locking.
#include <QString>
#include <QtGlobal>

extern QString appType;        // always "windows": the platform word the backend knows
extern QString appVersion;     // APP_VERSION of the configuration
extern QString apiBaseUrl;     // API_URL: base of the maker's backend
extern QString tmdbApiKey;     // TMDB_KEY: key of the movie-database service
extern QString localDataPath;  // application support folder + "/localData"
extern QString languageCode;   // active interface language, lower case

// Puts every value back to its start value (tests run several flows in one process).
void resetGlobals();
