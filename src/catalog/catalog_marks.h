#pragma once
// The user's marks as stored for the active playlist: favourites, watched items and resume
// positions, read once per catalogue load and looked up for every record.
#include "models/enums.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tavlo {

// A comma-joined id list. An empty stored text is the empty list; any other text splits on
// every ",", keeping empty elements ("5," holds "5" and ""). Lookups match whole entries
// exactly; the empty entry left by a trailing comma never matches. Cheap to copy.
class CommaList {
public:
    CommaList() = default;
    static CommaList parse(QStringView stored);
    static CommaList parse(std::string_view storedUtf8);

    bool isEmpty() const { return !data_ || data_->entries.empty(); }
    qsizetype size() const { return data_ ? qsizetype(data_->entries.size()) : 0; }
    // The entries in stored order, empty ones included.
    QStringList entries() const;

    bool contains(std::string_view idUtf8) const;
    bool contains(QStringView id) const;

    // An id hashed once, for looking it up in several lists (its favourites and watched).
    struct Key {
        std::string_view id;
        std::uint64_t hash;
    };
    static Key key(std::string_view idUtf8);
    bool contains(const Key& key) const;

private:
    struct Data {
        std::string text;
        std::vector<std::string_view> entries;
        std::vector<std::string_view> table;  // open addressing; an empty view is a free slot
        std::size_t mask = 0;
    };
    std::shared_ptr<const Data> data_;
};

// A resume list ("continue-watch-movies", "continue-watch-episods"): comma-joined entries of
// a key, "-" and the fraction played. The first entry whose text before its first "-" equals
// the key gives the number after its last "-". A fraction that is not a number counts as 0.
class ResumeList {
public:
    ResumeList() = default;
    static ResumeList parse(QStringView stored);
    static ResumeList parse(std::string_view storedUtf8);

    bool isEmpty() const { return !data_ || data_->byKey.empty(); }
    // The fraction for the key, or nothing when no entry has it.
    std::optional<double> find(std::string_view keyUtf8) const;
    std::optional<double> find(QStringView key) const;
    // The fraction, or 0 when the key has no entry.
    double progressOf(std::string_view keyUtf8) const { return find(keyUtf8).value_or(0.0); }

private:
    struct Data {
        std::string text;
        std::unordered_map<std::string_view, double> byKey;
    };
    // (Resume lists are short and looked up once per movie; a standard map serves.)
    std::shared_ptr<const Data> data_;
};

struct CatalogMarks {
    CommaList favoriteMovies, favoriteSeries, favoriteChannels, favoriteEpisodes;
    CommaList watchedMovies, watchedSeries, watchedChannels, watchedEpisodes;
    ResumeList continueMovies, continueEpisodes;

    // The favourites or watched list of a kind; an empty list for kinds without one.
    const CommaList& favorites(ContentsType kind) const;
    const CommaList& watched(ContentsType kind) const;

    // Storage keys of the lists ("favorite-movies", "watched-episods", ...); "" for kinds
    // without one.
    static QString favoritesKey(ContentsType kind);
    static QString watchedKey(ContentsType kind);
    static QString resumeKey(ContentsType kind);  // movie and episode only

    // Reads every list through `get`, which answers the stored text of a data-box key
    // ("" when absent), e.g. PlaylistSession::getString.
    static CatalogMarks read(const std::function<QString(const QString& key)>& get);
};

}  // namespace tavlo
