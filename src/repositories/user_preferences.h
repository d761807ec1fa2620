#pragma once
// The user's preferences kept in the core box, each with its default: the lock code, the
// clock format, the subtitle style and the picture-in-picture size and place.
#include <QDateTime>
#include <QString>

class StorageRepository;

class UserPreferences {
public:
    explicit UserPreferences(StorageRepository* storage) : storage_(storage) {}

    // "lock-code", or the deployment's default PIN when none is stored.
    QString getLockCode() const;
    // Qt date-time pattern of the clock: "HH:mm AP" for "24-hour", otherwise "hh:mm AP"
    // (the AM/PM marker is shown in both).
    QString getTimeFormat() const;
    // A time of day written with getTimeFormat().
    QString formatTime(const QDateTime& time) const;
    bool getSubtitleEnabled() const;
    // Stored values that do not parse fall back to the default.
    double getSubtitleSize() const;
    // 32-bit ARGB: the subtitle background (0xDD000000 when unset) or text colour
    // (opaque white when unset).
    quint32 getSubtitleColor(bool background) const;
    double getPictureSize() const;
    int getPicturePosition() const;

protected:
    StorageRepository* storage_;
};
