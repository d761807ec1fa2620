// The saved copies of the catalogue lists and the refresh period that decides when they
// are fetched again.
#include "repositories/content/content_repository.h"

#include "repositories/content/content_repository_internal.h"
#include "repositories/storage_repository.h"

using namespace tavlo;
using namespace content_internal;

QString ContentRepository::savedDataKey(ContentsType kind, bool categories)
{
    switch (kind) {
        case ContentsType::movie:
            return categories ? QStringLiteral("saved-movie-categories") : QStringLiteral("saved-movies");
        case ContentsType::series:
            return categories ? QStringLiteral("saved-series-categories") : QStringLiteral("saved-series");
        case ContentsType::channel:
            return categories ? QStringLiteral("saved-channel-categories") : QStringLiteral("saved-channels");
        case ContentsType::m3u:
            return QStringLiteral("saved-m3u-data");
        default:
            return {};
    }
}

SavedCopyDecision ContentRepository::decideSavedCopy(const QString& period, const QString& savedDate,
                                                     bool savedCopyEmpty, const QDateTime& now)
{
    SavedCopyDecision d;
    int days = 1;
    if (!period.isEmpty()) {
        bool ok = false;
        days = period.toInt(&ok);
        if (!ok) {
            d.failed = true;
            return d;
        }
    }
    if (savedDate.isEmpty()) {
        d.writeDate = true;
        return d;
    }
    const QDateTime start = QDateTime::fromString(savedDate, kDatePattern);
    if (!start.isValid()) {
        // A date this program never writes: start a new period rather than refusing every
        // load until the user finds a way to reset it.
        d.writeDate = true;
        return d;
    }
    const qint64 hours = start.secsTo(now) / 3600;  // whole hours, counted from the saved hour
    if (hours >= qint64(days) * 24 || savedCopyEmpty) {
        d.writeDate = true;
        return d;
    }
    d.useSavedCopy = true;
    return d;
}

ContentRepository::SavedData ContentRepository::getSavedData(ContentsType kind, bool categories,
                                                             const SessionPtr& session)
{
    SavedData out;
    out.key = savedDataKey(kind, categories);
    StorageRepository* store = storage();
    if (out.key.isEmpty() || !store) return out;
    const QDateTime at = now();
    const QString copy = session ? session->getString(out.key) : QString();
    const SavedCopyDecision d =
        decideSavedCopy(store->getCoreData(kUpdatePeriodKey), playlistUpdateDate(session, store), copy.isEmpty(), at);
    if (d.writeDate && session) session->putString(kUpdateDateKey, at.toString(kDatePattern));
    if (d.failed) {
        out.failed = true;
        return out;
    }
    if (!d.useSavedCopy) return out;
    if (kind == ContentsType::m3u) {
        const QByteArray bytes = copy.toUtf8();
        const auto text = decodeJsonString(view(bytes));
        if (!text)
            out.failed = true;
        else
            out.data = *text;
    } else {
        out.data = copy.toUtf8();
    }
    return out;
}

QString ContentRepository::playlistUpdateDate(const SessionPtr& session, StorageRepository* store)
{
    const QString own = session ? session->getString(kUpdateDateKey) : QString();
    if (!own.isEmpty() || !store) return own;
    return store->getCoreData(kUpdateDateKey);
}

std::shared_ptr<ContentRepository::CatalogRound> ContentRepository::roundFor(const SessionPtr& session) const
{
    for (const auto& [owner, round] : rounds_)
        if (owner == session.get()) return round;
    return nullptr;
}

void ContentRepository::beginCatalogLoad(const SessionPtr& session)
{
    auto round = std::make_shared<CatalogRound>();
    StorageRepository* store = storage();
    if (store) {
        // The whole catalogue follows one decision: a period that ran out refreshes every
        // list, not only the first one looked up.
        const SavedCopyDecision d =
            decideSavedCopy(store->getCoreData(kUpdatePeriodKey), playlistUpdateDate(session, store), false, now());
        round->failed = d.failed;
        round->refresh = !d.failed && (d.writeDate || refreshRequested_);
    }
    refreshRequested_ = false;
    round->outcome.refreshed = round->refresh;
    std::erase_if(rounds_, [&](const auto& entry) { return entry.first == session.get(); });
    rounds_.emplace_back(session.get(), std::move(round));
}

CatalogOutcome ContentRepository::endCatalogLoad(const SessionPtr& session)
{
    const std::shared_ptr<CatalogRound> round = roundFor(session);
    std::erase_if(rounds_, [&](const auto& entry) { return entry.first == session.get(); });
    if (!round) return {};
    // A new period starts with the refresh, unless a list had to be served from its old
    // copy because its fetch failed: the next load then tries again. (A list that failed
    // without a copy is fetched by the next load anyway, its copy being empty.)
    if (round->refresh && round->outcome.keptAfterFailure == 0 && session && session->isActive())
        session->putString(kUpdateDateKey, now().toString(kDatePattern));
    return round->outcome;
}

void ContentRepository::clearLocalContentsData(const SessionPtr& session)
{
    if (!session) return;
    for (const char* key : {"saved-movie-categories", "saved-series-categories", "saved-channel-categories",
                            "saved-movies", "saved-series", "saved-channels", "saved-m3u-data"})
        session->saveString(QString::fromLatin1(key), QString());
}
