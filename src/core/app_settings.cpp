/*
 * Keeps one process-wide settings object and lays the values of a parsed configuration over its
 * built-in defaults.
 */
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
        // A key that is present but empty counts as absent, so a line like `PORTAL_URL=` keeps the
        // default instead of blanking it.
        if (it != values.constEnd() && !it->isEmpty()) field = *it;
    };
    take("ENVELOPE_ALPHABET", envelopeAlphabet);
    take("DEFAULT_LOCK_CODE", defaultLockCode);
    take("TMDB_API_BASE", tmdbApiBase);
    take("TMDB_IMAGE_BASE", tmdbImageBase);
    take("PORTAL_URL", portalUrl);
    take("TRAILER_BASE_URL", trailerBaseUrl);
    // A whole number of MiB; anything else leaves the default.
    if (auto it = values.constFind(QStringLiteral("MEMORY_BUDGET_MB")); it != values.constEnd()) {
        bool ok = false;
        const qint64 mib = it->trimmed().toLongLong(&ok);
        // For example, " 512 " trims and parses to 512 × kMiB bytes, while "0", "-3", "1.5" or
        // anything above 1048576 MiB leaves the budget unchanged.
        if (ok && mib > 0 && mib <= 1024 * 1024) memoryBudgetBytes = mib * MemoryBudget::kMiB;
    }
}
