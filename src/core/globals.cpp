#include "core/globals.h"

QString appType;
QString appVersion;
QString apiBaseUrl;
QString tmdbApiKey;
QString localDataPath;
QString deviceId;
QString deviceKey;
QString macAddress;
QString serverUrl;
QString xtreamUsername;
QString xtreamPassword;
QString playerApiUrl;
bool isM3uPlaylist = false;
qint64 serverTimeOffset = 0;
QString languageCode;

void resetGlobals()
{
    appType.clear();
    appVersion.clear();
    apiBaseUrl.clear();
    tmdbApiKey.clear();
    localDataPath.clear();
    deviceId.clear();
    deviceKey.clear();
    macAddress.clear();
    serverUrl.clear();
    xtreamUsername.clear();
    xtreamPassword.clear();
    playerApiUrl.clear();
    isM3uPlaylist = false;
    serverTimeOffset = 0;
    languageCode.clear();
}
