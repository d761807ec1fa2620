#include "repositories/util_repository.h"

#include "repositories/ui_ports.h"

#include <QLocale>

#include "core/app_settings.h"
#include "core/globals.h"
#include "platform/device_info.h"
#include "repositories/storage_repository.h"

namespace {
QHash<QString, QString>& words()
{
    static QHash<QString, QString> table;
    return table;
}
}  // namespace

const QHash<QString, QString>& LanguageStrings::table()
{
    return words();
}
void LanguageStrings::replace(QHash<QString, QString> table)
{
    words() = std::move(table);
}
void LanguageStrings::clear()
{
    words().clear();
}

UtilRepository::UtilRepository(StorageRepository* storage) : storage_(storage) {}

QCoro::Task<bool> UtilRepository::getDeviceId()
{
    const QString stored = storage_ ? storage_->getCoreData(QStringLiteral("device-id")) : QString();
    if (!stored.isEmpty()) {
        deviceId = stored;
        co_return true;
    }
    QString id = platform::machineId();
    id.remove(QLatin1Char('{')).remove(QLatin1Char('}'));
    deviceId = id;
    // Read from the machine again when it is missing: a failed save is only logged (by the
    // storage service), and start-up does not wait for it.
    if (storage_) storage_->saveCoreData(QStringLiteral("device-id"), id);
    co_return true;
}

QString UtilRepository::getText(const QString& key, const QString& defaultText)
{
    const auto& table = words();
    const auto it = table.constFind(key);
    return it == table.constEnd() ? defaultText : it.value();
}

QString UtilRepository::saveFailedText()
{
    return getText(QStringLiteral("save_failed"), QStringLiteral("Could not save the change"));
}

QString UtilRepository::catalogSaveFailedText()
{
    return getText(QStringLiteral("catalog_save_failed"),
                   QStringLiteral("Could not save the catalogue; it will be downloaded again"));
}

QCoro::Task<void> UtilRepository::noticeIfNotSaved(QCoro::Task<SaveResult> saving, DialogPort* dialogs)
{
    const SaveResult saved = co_await saving;
    if (!saved && dialogs) dialogs->showToast(saveFailedText());
}

QString UtilRepository::getLockCode() const
{
    const QString stored = storage_ ? storage_->getCoreData(QStringLiteral("lock-code")) : QString();
    return stored.isEmpty() ? AppSettings::instance().defaultLockCode : stored;
}

QString UtilRepository::getTimeFormat() const
{
    const QString stored = storage_ ? storage_->getCoreData(QStringLiteral("time-format")) : QString();
    return stored == QLatin1String("24-hour") ? QStringLiteral("HH:mm AP") : QStringLiteral("hh:mm AP");
}

QString UtilRepository::formatTime(const QDateTime& time) const
{
    return QLocale::c().toString(time, getTimeFormat());
}

bool UtilRepository::getSubtitleEnabled() const
{
    const QString stored = storage_ ? storage_->getCoreData(QStringLiteral("subtitle-enabled")) : QString();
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

double UtilRepository::getSubtitleSize() const
{
    return storedNumber(storage_, "subtitle-size", 40.0);
}

quint32 UtilRepository::getSubtitleColor(bool background) const
{
    const quint32 fallback = background ? 0xDD000000u : 0xFFFFFFFFu;
    if (!storage_) return fallback;
    bool ok = false;
    const qlonglong v =
        storage_
            ->getCoreData(background ? QStringLiteral("subtitle-background-color") : QStringLiteral("subtitle-color"))
            .toLongLong(&ok);
    if (!ok || v < INT32_MIN || v > qlonglong(UINT32_MAX)) return fallback;
    return quint32(v & 0xFFFFFFFF);
}

double UtilRepository::getPictureSize() const
{
    return storedNumber(storage_, "pip-size", 300.0);
}

int UtilRepository::getPicturePosition() const
{
    if (!storage_) return 0;
    bool ok = false;
    const int v = storage_->getCoreData(QStringLiteral("pip-position")).toInt(&ok);
    return ok ? v : 0;
}

QString UtilRepository::getTimeStrFromSeconds(qint64 seconds)
{
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds % 3600) / 60;
    const qint64 rest = seconds % 60;
    auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    QString out;
    if (hours > 0) out = two(hours) + QStringLiteral(" : ");
    return out + two(minutes) + QStringLiteral(" : ") + two(rest);
}

QString UtilRepository::getDateFromStamp(const QString& stamp, const QString& format)
{
    bool ok = false;
    const qint64 seconds = stamp.trimmed().toLongLong(&ok);
    if (!ok) return {};
    return QLocale::c().toString(QDateTime::fromSecsSinceEpoch(seconds), format);
}

QString UtilRepository::decodeBase64(const QString& text)
{
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return {};
    return QString::fromUtf8(*decoded);
}

bool UtilRepository::isAdult(const QString& name)
{
    const QString lower = name.toLower();
    return lower.contains(QLatin1String("adult")) || lower.contains(QLatin1String("xxx")) ||
           lower.contains(QLatin1String("porn"));
}

const QStringList& UtilRepository::videoFileKinds()
{
    static const QStringList kinds = {"mp4", "m4v",  "mkv", "webm", "avi", "mov",   "wmv", "flv",  "mpeg", "mpg",
                                      "ts",  "m2ts", "3gp", "ogv",  "m4a", "mjpeg", "ogg", "h263", "h264"};
    return kinds;
}

QString UtilRepository::videoFileFilter()
{
    QStringList patterns;
    for (const QString& kind : videoFileKinds()) patterns << QStringLiteral("*.") + kind;
    return QStringLiteral("Video files (%1)").arg(patterns.join(QLatin1Char(' ')));
}

bool UtilRepository::isVideoFile(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return false;
    return videoFileKinds().contains(path.mid(dot + 1).toLower());
}
