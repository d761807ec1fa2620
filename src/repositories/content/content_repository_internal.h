#pragma once
// What the parts of the catalogue service share: the keys of the refresh period, the
// helpers that shape requests and read saved copies, and the two objects that live beside
// the repository (the progress relay of a guide download and the pool of worker parsers).
#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include <simdjson.h>

#include "catalog/catalog_marks.h"
#include "catalog/m3u_saved_copy.h"
#include "catalog/xtream_readers.h"
#include "catalog/pseudo_categories.h"
#include "core/text_util.h"
#include "repositories/playlist_session.h"
#include "repositories/util_repository.h"

// Work for the thread pool is always started into a named future and then awaited:
// GCC 12 destroys a lambda temporary that sits inside a co_await expression twice.

namespace content_internal {

inline const QString kUpdatePeriodKey = QStringLiteral("content-update-period");
inline const QString kUpdateDateKey = QStringLiteral("saved-content-update-date");
inline const QString kDatePattern = QStringLiteral("yyyy-MM-dd HH");

// The shared string conversions (view, escaped), under this namespace too.
using ::escaped;
using ::view;

// Lets go of `held` on a pool thread: freeing what grows with the catalogue (a guide, the
// channel keys of hundreds of thousands of channels) would hold up the UI thread. A no-op
// when someone else still holds it; freed by whoever lets go last.
template <typename T>
void releaseOffThread(std::shared_ptr<T>&& held)
{
    if (!held) return;
    QThreadPool::globalInstance()->start([held = std::move(held)]() mutable { held.reset(); });
}

inline tavlo::PseudoCategoryTexts pseudoTexts()
{
    return tavlo::PseudoCategoryTexts::read(&UtilRepository::getText);
}

inline tavlo::CatalogMarks readMarks(const SessionPtr& session)
{
    return tavlo::CatalogMarks::read(
        [session](const QString& key) { return session ? session->getString(key) : QString(); });
}

// How a saved copy is judged: by the decision of the catalogue load it belongs to,
// or, asked for on its own, by the period rule.
struct CopyRule {
    bool inRound = false;
    bool roundFailed = false;
    bool refresh = false;
    QString period;
    QString savedDate;
    QDateTime at;
};

// The M3U text as it is kept: one JSON string value.
inline std::optional<QByteArray> decodeJsonString(std::string_view json)
{
    auto text = tavlo::decodeM3USavedCopy(json);
    if (!text) return std::nullopt;
    return *text;
}

// Progress of a guide download is posted from the network thread to the repository's
// thread; the relay makes sure nothing is posted once the repository is gone.
struct ProgressRelay {
    std::mutex mutex;
    QObject* home = nullptr;  // null once the repository is destroyed

    template <class F>
    void post(F&& f)
    {
        std::lock_guard lock(mutex);
        if (home) QMetaObject::invokeMethod(home, std::forward<F>(f), Qt::QueuedConnection);
    }
};

// One JSON parser per worker while lists are being loaded. A parser that has read a 45 MB
// list keeps its buffers, so the next list parses without fresh memory (a new parser spends
// most of its time faulting that memory in). They are dropped a little after the last list
// load has ended, so the memory does not stay with the program.
class Parsers {
public:
    std::unique_ptr<tavlo::xtream::ListParser> take()
    {
        std::lock_guard lock(mutex_);
        if (free_.empty()) return std::make_unique<tavlo::xtream::ListParser>();
        auto parser = std::move(free_.back());
        free_.pop_back();
        return parser;
    }
    void give(std::unique_ptr<tavlo::xtream::ListParser> parser)
    {
        std::lock_guard lock(mutex_);
        free_.push_back(std::move(parser));
    }
    void clear()
    {
        std::lock_guard lock(mutex_);
        free_.clear();
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<tavlo::xtream::ListParser>> free_;
};

// Counts a list being loaded (UI thread): the worker parsers and the spare record blocks stay
// while any list loads, and go once `trim` fires a little after the last one.
class ListLoad {
public:
    ListLoad(int& loads, QTimer* trim) : loads_(loads), trim_(trim)
    {
        ++loads_;
        trim_->stop();
    }
    ~ListLoad()
    {
        if (--loads_ == 0) trim_->start();
    }
    ListLoad(const ListLoad&) = delete;
    ListLoad& operator=(const ListLoad&) = delete;

private:
    int& loads_;
    QTimer* trim_;
};

}  // namespace content_internal
