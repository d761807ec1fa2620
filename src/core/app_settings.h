#pragma once
// Deployment settings read from the ".env" configuration. Each has the value the
// product ships with as its default, so a configuration only names what differs.
#include <QHash>
#include <QString>

#include "core/memory_budget.h"

struct AppSettings {
    // The 62 letters and digits of the request envelope, in the order the backend shares.
    QString envelopeAlphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    // Parental PIN used while the user has not set one.
    QString defaultLockCode = QStringLiteral("4826");
    // Movie-database web API and image server (scheme and host).
    QString tmdbApiBase = QStringLiteral("https://api.themoviedb.org");
    QString tmdbImageBase = QStringLiteral("https://image.tmdb.org");
    // Web portal where users manage their playlists, shown on the playlist screens.
    QString portalUrl = QStringLiteral("https://portal.tavlo.app");
    // Video site whose "/watch?v=" page plays trailers.
    QString trailerBaseUrl = QStringLiteral("https://www.youtube.com");
    // Memory for the catalogue's records and the decoded pictures together, in bytes
    // (configured in MiB); pictures make room within what the catalogue leaves.
    qint64 memoryBudgetBytes = MemoryBudget::kDefaultBytes;

    static AppSettings& instance();
    // Applies the keys present in a parsed configuration; absent keys keep their defaults.
    void apply(const QHash<QString, QString>& values);
};
