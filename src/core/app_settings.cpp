#include "core/app_settings.h"

AppSettings& AppSettings::instance()
{
    static AppSettings settings;
    return settings;
}

void AppSettings::apply(const QHash<QString, QString>& values)
{
    auto take = [&](const char* key, QString& field) {
        auto it = values.constFind(QLatin1String(key));
        if (it != values.constEnd() && !it->isEmpty()) field = *it;
    };
    take("ENVELOPE_ALPHABET", envelopeAlphabet);
    take("DEFAULT_LOCK_CODE", defaultLockCode);
    take("TMDB_API_BASE", tmdbApiBase);
    take("TMDB_IMAGE_BASE", tmdbImageBase);
    take("PORTAL_URL", portalUrl);
    take("TRAILER_BASE_URL", trailerBaseUrl);
}
