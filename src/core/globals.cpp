#include "core/globals.h"

QString appType;
QString appVersion;
QString apiBaseUrl;
QString tmdbApiKey;
QString localDataPath;
QString languageCode;

void resetGlobals()
{
    appType.clear();
    appVersion.clear();
    apiBaseUrl.clear();
    tmdbApiKey.clear();
    localDataPath.clear();
    languageCode.clear();
}
