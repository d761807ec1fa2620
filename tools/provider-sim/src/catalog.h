// The generated catalogue: categories, live channels, movies, series with their
// seasons and episodes, programme guides and movie-database people. Nothing is
// stored per item; every item is computed from (seed, kind, index) on demand, so a
// catalogue of hundreds of thousands of items costs only a few small tables.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace provsim {

struct CatalogConfig {
    uint64_t seed = 1;
    int movies = 60;
    int series = 20;
    int channels = 40;
    int epgDays = 3;                        // past days of programme guide and archive
    int tzOffsetMinutes = 120;              // the panel's local time zone, minutes east of UTC
    std::vector<std::string> channelNames;  // names given to the first channels (any script)
};

enum class Section { Live, Vod, Series };

struct Category {
    int id = 0;
    std::string name;
    bool adult = false;
};

struct Channel {
    int index = 0;
    int64_t streamId = 0;
    std::string name;
    int categoryIndex = 0;
    std::string logoKey;  // artwork key, empty when the channel has no logo
    std::string epgId;    // empty when the channel has no programme guide
    bool archive = false;
    int archiveDays = 0;
    int64_t added = 0;
};

struct Movie {
    int index = 0;
    int64_t streamId = 0;
    std::string title;  // without the year
    std::string name;   // as listed, sometimes with " (year)"
    int year = 2000;
    double rating = 0;  // 0..10, one decimal
    int categoryIndex = 0;
    std::string extension;
    int64_t tmdb = 0;  // 0: none
    std::string trailer;
    int64_t added = 0;
    std::string posterKey;  // empty: no poster
    std::string genre;
    std::string plot;
    std::string director;
    int durationSecs = 0;
};

struct SeasonShape {
    int number = 1;
    int episodes = 0;
};

struct Series {
    int index = 0;
    int64_t seriesId = 0;
    std::string title;
    int categoryIndex = 0;
    double rating = 0;
    int64_t lastModified = 0;
    int64_t tmdb = 0;
    std::string trailer;
    std::string coverKey;
    std::string genre;
    std::string plot;
    std::string director;
    std::string releaseDate;
    int runTimeMinutes = 45;
    std::vector<SeasonShape> seasons;
    // Reply variations real panels show; all chosen from the index.
    bool episodesAsArray = false;  // "episodes" as a list of lists instead of an object
    bool seasonsListed = true;     // "seasons" lists the seasons (else an empty list)
    bool episodesWithInfo = true;  // episodes carry an "info" object
    bool seasonAsText = false;     // episodes' "season" as "1" rather than 1
    bool someUntitledEpisodes = false;
};

struct Episode {
    int64_t streamId = 0;
    int seriesIndex = 0;
    int season = 1;
    int episodeNum = 1;
    std::string title;  // the episode's own title
    std::string extension;
    int64_t added = 0;
    int durationSecs = 0;
    std::string plot;
};

struct Programme {
    std::string id;
    int64_t start = 0;  // Unix seconds
    int64_t stop = 0;
    std::string title;
    std::string description;
};

struct CastMember {
    int64_t personId = 0;
    std::string name;
    std::string character;
    bool hasPortrait = true;
    double popularity = 0;
    int gender = 0;
};

class Catalog {
public:
    explicit Catalog(CatalogConfig config);

    const CatalogConfig& config() const { return config_; }
    int channelCount() const { return config_.channels; }
    int movieCount() const { return config_.movies; }
    int seriesCount() const { return config_.series; }
    int64_t episodeCount() const { return episodeStart_.empty() ? 0 : episodeStart_.back(); }

    const std::vector<Category>& categories(Section s) const;
    // Category list index for a category id of the section, or -1.
    int categoryIndexById(Section s, int id) const;

    Channel channel(int index) const;
    // Lists need no plot, genre or director; leaving them out keeps big lists fast.
    Movie movie(int index, bool withDetails = true) const;
    Series series(int index) const;
    Episode episode(int seriesIndex, int season, int episodeNum) const;
    Episode episode(const Series& s, int season, int episodeNum) const;
    std::vector<Episode> episodes(const Series& s) const;

    // Stream ids: channels first, then movies, then every episode.
    std::optional<int> channelByStreamId(int64_t id) const;
    std::optional<int> movieByStreamId(int64_t id) const;
    std::optional<Episode> episodeByStreamId(int64_t id) const;
    std::optional<int> seriesById(int64_t id) const;

    // The programmes of a channel overlapping [from, to) in Unix seconds.
    std::vector<Programme> programmes(const Channel& c, int64_t from, int64_t to) const;

    // Movie database: a movie's cast by its tmdb id, a person's films.
    std::optional<int> movieByTmdb(int64_t tmdb) const;
    std::vector<CastMember> cast(const Movie& m) const;
    bool personExists(int64_t personId) const;
    CastMember person(int64_t personId) const;
    std::vector<int> moviesOfPerson(int64_t personId) const;

private:
    int pickCategory(Section s, int index, uint64_t h) const;
    uint64_t h(uint64_t kind, uint64_t index, uint64_t field = 0) const;

    CatalogConfig config_;
    std::vector<Category> live_, vod_, series_;
    std::vector<int64_t> episodeStart_;  // per series: global index of its first episode; last = total
    int personCount_ = 0;
};

// Local-time helpers for the panel's time zone.
std::string formatLocal(int64_t unixSeconds, int tzOffsetMinutes);  // "yyyy-MM-dd HH:mm:ss"
std::string formatDate(int64_t unixSeconds, int tzOffsetMinutes);   // "yyyy-MM-dd"

}  // namespace provsim
