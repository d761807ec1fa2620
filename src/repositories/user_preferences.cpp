/*
 * Reads each preference as text from the storage service's core data and turns it into a typed
 * value. It falls back to a default when there is no storage, nothing stored, or text that does
 * not parse. No method writes back, so every call reads the store afresh.
 */
#include "repositories/user_preferences.h"

#include <QLocale>

#include "core/app_settings.h"
#include "repositories/storage_repository.h"

QString UserPreferences::getLockCode() const
{
    const QString stored = storage_ ? storage_->getCoreData(QStringLiteral("lock-code")) : QString();
    return stored.isEmpty() ? AppSettings::instance().defaultLockCode : stored;
}

QString UserPreferences::getTimeFormat() const
{
    const QString stored = storage_ ? storage_->getCoreData(QStringLiteral("time-format")) : QString();
    return stored == QLatin1String("24-hour") ? QStringLiteral("HH:mm AP") : QStringLiteral("hh:mm AP");
}

QString UserPreferences::formatTime(const QDateTime& time) const
{
    return QLocale::c().toString(time, getTimeFormat());
}

bool UserPreferences::getSubtitleEnabled() const
{
    const QString stored = storage_ ? storage_->getCoreData(QStringLiteral("subtitle-enabled")) : QString();
    // An unset value counts as enabled; any stored text other than "1" turns subtitles off.
    return stored.isEmpty() || stored == QLatin1String("1");
}

namespace {
double storedNumber(StorageRepository* storage, const char* key, double fallback)
{
    if (!storage) return fallback;
    bool ok = false;
    const double v = storage->getCoreData(QString::fromLatin1(key)).toDouble(&ok);
    return ok ? v : fallback;
}
}  // namespace

double UserPreferences::getSubtitleSize() const
{
    return storedNumber(storage_, "subtitle-size", 40.0);
}

quint32 UserPreferences::getSubtitleColor(bool background) const
{
    const quint32 fallback = background ? 0xDD000000u : 0xFFFFFFFFu;
    if (!storage_) return fallback;
    bool ok = false;
    const qlonglong v =
        storage_
            ->getCoreData(background ? QStringLiteral("subtitle-background-color") : QStringLiteral("subtitle-color"))
            .toLongLong(&ok);
    // Values from INT32_MIN to UINT32_MAX are accepted, so a colour stored as a signed 32-bit
    // number still works: -1 masks to 0xFFFFFFFF.
    if (!ok || v < INT32_MIN || v > qlonglong(UINT32_MAX)) return fallback;
    return quint32(v & 0xFFFFFFFF);
}

double UserPreferences::getPictureSize() const
{
    return storedNumber(storage_, "pip-size", 300.0);
}

int UserPreferences::getPicturePosition() const
{
    if (!storage_) return 0;
    bool ok = false;
    const int v = storage_->getCoreData(QStringLiteral("pip-position")).toInt(&ok);
    return ok ? v : 0;
}
