#pragma once
// The shared toolbox of the screens that needs no window: the device identifier, text
// lookup in the active language, the display preferences with their defaults, and small
// formatting helpers and questions. Dialogs and notices are drawn by the UI layer.
#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QString>

#include "repositories/save_result.h"

class DialogPort;
class StorageRepository;

// The text table of the active interface language: text key → translated text. Starts
// empty and is replaced whole when a language is installed or chosen.
class LanguageStrings {
public:
    static const QHash<QString, QString>& table();
    static void replace(QHash<QString, QString> words);
    static void clear();
};

class UtilRepository {
public:
    explicit UtilRepository(StorageRepository* storage);

    // Settles deviceId: the stored "device-id", or the machine identifier without any
    // braces (then stored). Always completes with true.
    QCoro::Task<bool> getDeviceId();

    // The active language's text for the key, or defaultText when it has none.
    static QString getText(const QString& key, const QString& defaultText);
    // The notice shown when a change could not be saved ("save_failed").
    static QString saveFailedText();
    // The notice shown when a downloaded catalogue could not be kept ("catalog_save_failed").
    static QString catalogSaveFailedText();
    // Awaits a save and shows saveFailedText() through `dialogs` (when given) if it failed:
    // for callers that go on without waiting for the disk. `dialogs` must outlive the save.
    static QCoro::Task<void> noticeIfNotSaved(QCoro::Task<SaveResult> saving, DialogPort* dialogs);

    // ---- preferences with their defaults ----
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

    // ---- formatting and small questions ----
    // "MM : SS", or "HH : MM : SS" from one whole hour on.
    static QString getTimeStrFromSeconds(qint64 seconds);
    // The local date-time of a Unix-seconds stamp (decimal text) in a Qt pattern; "" when
    // the stamp is not a number.
    static QString getDateFromStamp(const QString& stamp, const QString& format);
    // Base64 text decoded and read as UTF-8; "" when it is not Base64.
    static QString decodeBase64(const QString& text);
    // A category or title meant for adults: contains "adult", "xxx" or "porn", any case.
    static bool isAdult(const QString& name);
    // A path whose lower-cased text after the last "." is one of videoFileKinds().
    static bool isVideoFile(const QString& path);
    // The file kinds the player opens from a folder: the same list the file dialog offers
    // (videoFileFilter) and the folder strip and next/previous accept.
    static const QStringList& videoFileKinds();
    // The file dialog's filter: "Video files (*.mp4 *.m4v …)".
    static QString videoFileFilter();

private:
    StorageRepository* storage_;
};
