#include "repositories/util_repository.h"

#include "platform/device_info.h"
#include "repositories/storage_repository.h"

UtilRepository::UtilRepository(StorageRepository* storage) : UserPreferences(storage) {}

QCoro::Task<QString> UtilRepository::settleDeviceId()
{
    const QString stored = storage_ ? storage_->getCoreData(QStringLiteral("device-id")) : QString();
    if (!stored.isEmpty()) co_return stored;
    QString id = platform::machineId();
    id.remove(QLatin1Char('{')).remove(QLatin1Char('}'));
    // Read from the machine again when it is missing: a failed save is only logged (by the
    // storage service), and start-up does not wait for it.
    if (storage_) storage_->saveCoreData(QStringLiteral("device-id"), id);
    co_return id;
}
