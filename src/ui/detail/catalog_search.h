#pragma once
// Title search over the whole catalogue (live channels, movies and series) for the search
// screen: one title index per list, built once per catalogue and kept for the next visit,
// then asked on every keystroke. The answer is positions in the catalogue's lists, in the
// lists' order, ready for the list models.
#include <QString>
#include <QVector>

#include <memory>

#include "catalog/title_index.h"
#include "models/channel_model.h"
#include "models/content_model.h"

// The three lists searched (shared with the content state, never copied record by record).
struct SearchCatalog {
    ChannelList channels;
    ContentList movies;
    ContentList series;

    qsizetype titleCount() const { return channels.size() + movies.size() + series.size(); }
};

// Rows of each list whose title contains the query, case ignored.
struct SearchRows {
    QVector<int> channels;
    QVector<int> movies;
    QVector<int> series;
};

class CatalogTitleIndex {
public:
    explicit CatalogTitleIndex(const SearchCatalog& catalog);

    // An empty query matches nothing.
    SearchRows find(QStringView query) const;
    // Whether the index was built from these very lists (the same list data, the same
    // records at their ends), without holding on to them.
    bool covers(const SearchCatalog& catalog) const;

private:
    struct Identity {
        const void* data = nullptr;
        qsizetype size = 0;
        std::weak_ptr<const void> first;
        std::weak_ptr<const void> last;

        template <class Record>
        static Identity of(const QList<std::shared_ptr<Record>>& list);
        template <class Record>
        bool matches(const QList<std::shared_ptr<Record>>& list) const;
    };

    tavlo::TitleIndex channels_, movies_, series_;
    Identity channelList_, movieList_, seriesList_;
};

// The index of these lists: the one kept from the last call when it covers them, else a
// new one built on the calling thread (and kept). Callers that may meet a large catalogue
// call it on a worker. Safe on any thread; calls for the same lists wait for one build.
std::shared_ptr<const CatalogTitleIndex> catalogTitleIndex(const SearchCatalog& catalog);
