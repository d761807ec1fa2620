#include "core/globals.h"

QString appType;
QString appVersion;
QString apiBaseUrl;
QString tmdbApiKey;
QString localDataPath;
QString deviceId;
QString deviceKey;
QString macAddress;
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
    languageCode.clear();
}
