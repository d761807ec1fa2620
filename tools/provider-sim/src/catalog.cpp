/*
 * Builds a deterministic fake catalogue of live channels, movies, series, episodes, EPG programmes
 * and cast from a seed. Items are not stored: each one is recomputed on demand from hashes of the
 * seed, a tag, an index and a field number. Stream ids form one run: channels first, then movies,
 * then episodes, and the by-stream-id lookups invert that layout. The constructor clamps the
 * config, builds the three category lists and the per-series episode offsets in episodeStart_.
 * series() must draw season counts from the same hash fields as the constructor, or episode ids
 * drift. Programme schedules are cut into fixed six-hour blocks, so any time window yields the
 * same programmes.
 */
#include "catalog.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <string_view>

#include "rng.h"

namespace provsim {

namespace {

using Words = std::vector<std::string_view>;

// Field tags for hashing, so two properties of one item never share a hash.
enum Tag : uint64_t {
    // Starting at 1 keeps every tag nonzero. Each tag is a separate hash input, so the same index
    // and field under two tags give unrelated values.
    kTagChannel = 1,
    kTagMovie,
    kTagSeries,
    kTagEpisode,
    kTagProgramme,
    kTagCast,
    kTagPerson,
};

// Every "added" or "last modified" time is this base minus a hashed offset below kThreeYears.
constexpr int64_t kAddedBase = 1704067200;  // 2024-01-01: "added" dates lie before it
constexpr int64_t kThreeYears = 3 * 365 * 86400;

// The order here must match kChannelBases row for row, because channel() indexes that table by
// category index. The adult entry is kept last, which pickCategory relies on.
const Words kLiveCategoryNames = {"UK | News", "UK | Sports", "US | Entertainment", "DE | Nachrichten", "FR | Général",
                                  "Kids",      "Music",       "Documentary",        "Movies 24/7",      "ES | Deportes",
                                  "Adult XXX"};

// Channel names per live category (same order as above).
const std::vector<Words> kChannelBases = {
    {"Global News", "World Report", "Capital News", "Newsline", "Business Today"},
    {"Sport Arena", "Goal TV", "Racing Live", "Tennis Court", "Fight Night"},
    {"Prime Entertainment", "Star Drama", "Life Channel", "Comedy Station", "Reality Plus"},
    {"Nachrichten 24", "Tagesblick", "Welt im Bild", "Regional Aktuell", "Börse Live"},
    {"Télé Première", "Canal Étoile", "France Découverte", "Info Continu"},
    {"Kids Planet", "Cartoon Corner", "Junior TV", "Tiny Tunes"},
    {"Hit Music TV", "Classic Rock Channel", "Jazz Lounge", "Dance Floor"},
    {"Nature World", "History Vault", "Science Now", "Ocean Deep"},
    {"Cinema One", "Action Movies", "Classic Films", "Thriller Zone"},
    {"Deportes Uno", "Fútbol Total", "Liga en Vivo"},
    {"Night Lounge", "Red Room", "After Dark", "Velvet Night"},
};

// The adult entry is last, as pickCategory and movie() require.
const Words kVodCategoryNames = {"Action",         "Comedy",          "Drama",  "Thriller", "Science Fiction",
                                 "Family & Kids",  "Documentary",     "Horror", "Romance",  "Animation",
                                 "Klassiker (DE)", "Cinéma Français", "4K UHD", "Adult XXX"};

// The adult entry is last here too; series() draws its adult-titled shows from the entries before
// it.
const Words kSeriesCategoryNames = {"Drama Series", "Comedy Series",     "Crime & Mystery", "Sci-Fi & Fantasy",
                                    "Kids Series",  "Docuseries",        "Reality TV",      "Anime",
                                    "Serien (DE)",  "Adult Series (18+)"};

const Words kAdjectives = {
    "Silent",   "Broken", "Hidden",  "Last",      "Crimson", "Golden", "Frozen",    "Distant",   "Midnight", "Electric",
    "Wild",     "Lonely", "Burning", "Secret",    "Iron",    "Velvet", "Savage",    "Quiet",     "Endless",  "Lost",
    "Northern", "Final",  "Hollow",  "Shattered", "Bright",  "Dark",   "Wandering", "Forgotten", "Restless", "Scarlet"};

const Words kNouns = {"Harbor",    "Protocol", "Horizon", "Kingdom",  "Witness",   "Garden",  "Frontier", "Signal",
                      "Empire",    "River",    "Mirror",  "Storm",    "Voyage",    "Legacy",  "Shadow",   "Promise",
                      "Circuit",   "Canyon",   "Orchard", "Station",  "Compass",   "Lantern", "Summit",   "Tide",
                      "Labyrinth", "Cipher",   "Outpost", "Meridian", "Avalanche", "Requiem"};

const Words kPlaces = {"Paris",  "Berlin",   "the North", "Avalon",    "Nowhere", "Tokyo",     "the Valley", "Mars",
                       "Lisbon", "the Deep", "Zürich",    "São Paulo", "Kraków",  "Reykjavík", "Marseille"};

const Words kFirstNames = {"Anna", "Max",   "Lola", "Jonas", "Amélie", "Oskar", "Mia",   "Felix", "Chloé", "Luca",
                           "Zoë",  "Søren", "Nina", "Theo",  "Ines",   "Mateo", "Grace", "Omar",  "Yuki",  "Hannah"};

const Words kLastNames = {"Becker", "Hartmann", "Moreau",   "Lindqvist", "Okafor",  "Novak",  "Rossi",
                          "García", "Müller",   "Kowalski", "Tanaka",    "Fischer", "Dubois", "Jensen",
                          "Silva",  "O'Brien",  "Brennan",  "Walsh",     "Ivanova", "Schäfer"};

const Words kForeignTitles = {"Über den Wolken",   "Die Brücke am Fluss", "La Nuit Blanche", "El Último Verano",
                              "Das Boot im Nebel", "Le Café des Amis",    "Sommer in Lyon",  "Après la Pluie"};

const Words kGenres = {"Action, Adventure", "Comedy", "Drama",          "Thriller, Crime", "Science Fiction", "Family",
                       "Documentary",       "Horror", "Romance, Drama", "Animation"};

const Words kRoles = {"detective",       "young pilot",      "retired spy", "village doctor",     "reluctant heir",
                      "street musician", "marine biologist", "forger",      "substitute teacher", "night-shift nurse"};

const Words kGoals = {"uncover a decades-old secret", "find a missing sister",
                      "win back a stolen fortune",    "outrun a storm",
                      "clear an old friend's name",   "deliver a message across the border",
                      "save the family vineyard",     "decode a signal from the sky"};

const Words kDeadlines = {"the last train leaves", "the winter sets in", "the city wakes up",
                          "the tide turns",        "the election day",   "the festival ends"};

const Words kEpisodeTitles = {"The Beginning", "Crossroads",     "Night Shift", "Reunion",    "Point of No Return",
                              "Echoes",        "Homecoming",     "Der Anfang",  "Le Retour",  "Fallout",
                              "Aftermath",     "Into the Woods", "Blackout",    "Checkmate",  "Revelations",
                              "Old Friends",   "The Long Night", "Thin Ice",    "Open Water", "Finale"};

const Words kProgrammeTitles = {"Morning Briefing",
                                "World News Tonight",
                                "Weather Update",
                                "Sports Roundup",
                                "Late Night Talk",
                                "Nature Documentary",
                                "Cooking with Friends",
                                "Das Wetter",
                                "Tagesschau – Nachrichten",
                                "Fußball: Bundesliga Highlights",
                                "Le Journal de 20h",
                                "Café Society",
                                "Classic Movie Matinee",
                                "Kids Cartoon Hour",
                                "Music Charts",
                                "Science Explained",
                                "History Hour",
                                "Travel Diaries: Kraków",
                                "Quiz Night",
                                "Breaking Point",
                                "The Evening Show",
                                "Auto & Motor",
                                "Ocean Deep",
                                "Comedy Hour",
                                "Late Movie"};

const Words kProgrammeLines = {
    "Live coverage and analysis from our team.",         "A look back at the week's most important stories.",
    "Guests from culture and politics join the studio.", "Highlights, interviews and the latest results.",
    "Beautiful landscapes and rare wildlife — in HD.",   "Recipes from around the world, step by step.",
    "Ein Blick auf die Ereignisse des Tages.",           "Le meilleur de l'actualité, résumé en images."};

const Words kCharacters = {"Detective", "Dr.", "Captain", "Agent", "Professor", "Sergeant", "Mayor", "Nurse"};

// Durations are drawn uniformly from these ten slots, so repeated values weight the draw. For
// example, 60 minutes comes up three times in ten.
const std::array<int, 10> kProgrammeMinutes = {30, 30, 45, 45, 60, 60, 60, 90, 90, 120};
constexpr int64_t kShortestProgramme = 30 * 60;
constexpr int64_t kLongestProgramme = 120 * 60;

// Picks an element by hash modulo size, so the vector must not be empty.
template <typename T>
const T& at(const std::vector<T>& v, uint64_t h)
{
    return v[h % v.size()];
}

// Category ids run consecutively from firstId. A category is adult if its lower-cased name
// contains "adult", "xxx" or "porn". For example, "Adult Series (18+)" and "Adult XXX" are both
// flagged. tolower acts byte by byte, so non-ASCII letters pass through unchanged.
std::vector<Category> makeCategories(const Words& names, int firstId)
{
    std::vector<Category> out;
    out.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        Category c;
        c.id = firstId + static_cast<int>(i);
        c.name = std::string(names[i]);
        std::string lower;
        for (char ch : c.name) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(ch))));
        c.adult = lower.find("adult") != std::string::npos || lower.find("xxx") != std::string::npos ||
                  lower.find("porn") != std::string::npos;
        out.push_back(std::move(c));
    }
    return out;
}

// Produces 11 characters from a 64-symbol alphabet. Each character uses the low six bits of the
// hash, and the hash is re-mixed before the next one.
std::string trailerId(uint64_t h)
{
    static constexpr std::string_view chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    for (int i = 0; i < 11; ++i) {
        out.push_back(chars[h & 63]);
        h = mix64(h);
    }
    return out;
}

// h % 9 chooses the title pattern. The successive mixes a, b, c and d choose the words, so parts
// of one title are drawn independently. For example, pattern 5 with d % 3 == 1 gives "The <noun>
// 3".
std::string titleFrom(uint64_t h)
{
    uint64_t a = mix64(h), b = mix64(a), c = mix64(b), d = mix64(c);
    std::string adj(at(kAdjectives, a)), noun(at(kNouns, b));
    switch (h % 9) {
        case 0:
            return "The " + adj + " " + noun;
        case 1:
            return adj + " " + noun;
        case 2:
            return noun + " of " + std::string(at(kPlaces, c));
        case 3:
            return std::string(at(kFirstNames, c)) + "'s " + noun;
        case 4:
            return "Return to " + std::string(at(kPlaces, c));
        case 5:
            return "The " + noun + " " + std::to_string(2 + d % 3);
        case 6:
            return noun + " & " + std::string(at(kNouns, d));
        case 7:
            return std::string(at(kForeignTitles, c));
        default:
            return adj + " " + noun + ": " + std::string(at(kAdjectives, d)) + " " + std::string(at(kNouns, c));
    }
}

// Pattern 0 plurals the noun by simply appending "s".
std::string seriesTitleFrom(uint64_t h)
{
    uint64_t a = mix64(h), b = mix64(a), c = mix64(b);
    switch (h % 6) {
        case 0:
            return "The " + std::string(at(kNouns, a)) + "s";
        case 1:
            return std::string(at(kAdjectives, a)) + " " + std::string(at(kNouns, b));
        case 2:
            return std::string(at(kPlaces, a)) + " Stories";
        case 3:
            return "House of " + std::string(at(kNouns, a));
        case 4:
            return std::string(at(kFirstNames, a)) + " & " + std::string(at(kFirstNames, c));
        default:
            return std::string(at(kLastNames, b)) + " Family";
    }
}

std::string plotFrom(uint64_t h)
{
    uint64_t a = mix64(h), b = mix64(a), c = mix64(b);
    std::string role(at(kRoles, a));
    return "A " + role + " must " + std::string(at(kGoals, b)) + " before " + std::string(at(kDeadlines, c)) + ".";
}

std::string personName(uint64_t h)
{
    return std::string(at(kFirstNames, h)) + " " + std::string(at(kLastNames, mix64(h)));
}

std::string upper(std::string_view s)
{
    std::string out;
    for (char c : s) out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    return out;
}

// Rounds toward negative infinity, unlike C++ division. Example: floorDiv(-1, 21600) first gives q
// = 0; the remainder is nonzero and the signs differ, so the result is -1.
int64_t floorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

}  // namespace

// Shifts the timestamp by the offset and then formats it as UTC. This yields the wall-clock time
// at that offset without consulting the process time zone.
std::string formatLocal(int64_t t, int tzOffsetMinutes)
{
    time_t local = static_cast<time_t>(t + int64_t(tzOffsetMinutes) * 60);
    std::tm tm{};
    gmtime_r(&local, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// Keeps the "YYYY-MM-DD" part of formatLocal.
std::string formatDate(int64_t t, int tzOffsetMinutes)
{
    return formatLocal(t, tzOffsetMinutes).substr(0, 10);
}

Catalog::Catalog(CatalogConfig config) : config_(config)
{
    config_.movies = std::max(0, config_.movies);
    config_.series = std::max(0, config_.series);
    config_.channels = std::max(0, config_.channels);
    config_.epgDays = std::clamp(config_.epgDays, 0, 30);
    live_ = makeCategories(kLiveCategoryNames, 1);
    vod_ = makeCategories(kVodCategoryNames, 101);
    series_ = makeCategories(kSeriesCategoryNames, 201);

    // episodeStart_ holds config_.series + 1 prefix sums, and its last entry is the total episode
    // count. Example: if series 0 has seasons of 3 and 5 episodes, start[0] = 0 and start[1] = 8.
    // Every season has at least two episodes, so the entries strictly increase.
    episodeStart_.reserve(static_cast<size_t>(config_.series) + 1);
    int64_t total = 0;
    for (int i = 0; i < config_.series; ++i) {
        episodeStart_.push_back(total);
        uint64_t hs = h(kTagSeries, i, 20);
        int seasons = 1 + static_cast<int>(hs % 4);
        for (int s = 0; s < seasons; ++s) total += 2 + static_cast<int64_t>(h(kTagSeries, i, 100 + s) % 7);
    }
    episodeStart_.push_back(total);
    // The person pool grows with the movie count but stays between 120 and 5000.
    personCount_ = std::clamp(config_.movies, 120, 5000);
}

uint64_t Catalog::h(uint64_t kind, uint64_t index, uint64_t field) const
{
    return hashOf(config_.seed, kind, index, field);
}

const std::vector<Category>& Catalog::categories(Section s) const
{
    switch (s) {
        case Section::Live:
            return live_;
        case Section::Vod:
            return vod_;
        default:
            return series_;
    }
}

int Catalog::categoryIndexById(Section s, int id) const
{
    const auto& list = categories(s);
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].id == id) return static_cast<int>(i);
    }
    return -1;
}

// The first items fill every category once, in order, so each category holds
// something as soon as there are enough items; the rest are spread by hash with
// the adult category (always last) getting a smaller share.
int Catalog::pickCategory(Section s, int index, uint64_t hv) const
{
    const int n = static_cast<int>(categories(s).size());
    if (index < n) return index;
    int c = static_cast<int>(hv % n);
    if (c == n - 1 && (mix64(hv) % 3) != 0) c = static_cast<int>(mix64(hv) % (n - 1));
    return c;
}

Channel Catalog::channel(int i) const
{
    Channel c;
    c.index = i;
    c.streamId = 1 + i;
    c.categoryIndex = pickCategory(Section::Live, i, h(kTagChannel, i, 1));
    const auto& bases = kChannelBases[c.categoryIndex];
    const int n = static_cast<int>(live_.size());
    // Example: with 11 live categories and 4 bases, slot = i / 11. Once slot reaches 4, a number
    // is appended, so slot 5 adds " 2".
    const int slot = i / n;  // how many channels of this category came before, roughly
    const int nb = static_cast<int>(bases.size());
    std::string name(bases[(slot + static_cast<int>(h(kTagChannel, i, 2) % nb)) % nb]);
    if (slot >= nb) name += " " + std::to_string(slot / nb + 1);
    static const Words quality = {" HD", " FHD", "", " 4K", " HD", ""};
    name += std::string(at(quality, h(kTagChannel, i, 3)));
    // Every 25th channel after the first becomes a separator. Every channel with i % 50 == 7 in a
    // non-adult category gets an adult-sounding name.
    if (i > 0 && i % 25 == 0) {
        // Panels list separator entries like this one; they are channels all the same.
        name = "===== " + upper(live_[c.categoryIndex].name) + " =====";
    } else if (i % 50 == 7 && !live_[c.categoryIndex].adult) {
        name = "XXX Premium Night";  // adult title inside an ordinary category
    }
    // Configured names are applied last, so they replace separators and generated names alike.
    if (i >= 0 && static_cast<size_t>(i) < config_.channelNames.size())
        name = config_.channelNames[static_cast<size_t>(i)];
    c.name = std::move(name);
    // About one channel in twelve has no logo, and one in ten has no EPG id.
    if (h(kTagChannel, i, 4) % 12 != 0) c.logoKey = "ch-" + std::to_string(c.streamId);
    if (h(kTagChannel, i, 5) % 10 != 0) c.epgId = "ch" + std::to_string(c.streamId) + ".sim";
    // Only every third channel with an EPG id has an archive. Its depth is at least one day even
    // when epgDays is 0.
    c.archive = (i % 3 == 0) && !c.epgId.empty();
    c.archiveDays = c.archive ? std::max(1, config_.epgDays) : 0;
    c.added = kAddedBase - static_cast<int64_t>(h(kTagChannel, i, 6) % kThreeYears);
    return c;
}

Movie Catalog::movie(int i, bool withDetails) const
{
    Movie m;
    m.index = i;
    m.streamId = 1 + config_.channels + i;
    // A harmless film whose title still asks for the PIN, always in an ordinary category.
    const bool adultTitle = i % 97 == 20;
    // Every 97th movie from index 20 gets an adult-sounding title. It is placed in any category
    // except the last (adult) one.
    m.categoryIndex = adultTitle ? static_cast<int>(h(kTagMovie, i, 1) % (vod_.size() - 1))
                                 : pickCategory(Section::Vod, i, h(kTagMovie, i, 1));
    if (adultTitle) {
        m.title = "Adult Education";
    } else if (vod_[m.categoryIndex].adult) {
        static const Words adultTitles = {"Late Night Feature", "After Hours", "Midnight Session", "Private Lounge"};
        m.title = std::string(at(adultTitles, h(kTagMovie, i, 2))) + " " + std::to_string(1 + i % 40);
    } else {
        m.title = titleFrom(h(kTagMovie, i, 2));
    }
    m.year = 1965 + static_cast<int>(h(kTagMovie, i, 3) % 60);
    m.name = (h(kTagMovie, i, 4) % 2 == 0) ? m.title + " (" + std::to_string(m.year) + ")" : m.title;
    // The rating ranges from 1.0 to 9.5 in steps of 0.1.
    m.rating = 1.0 + static_cast<double>(h(kTagMovie, i, 5) % 86) / 10.0;
    m.extension = (h(kTagMovie, i, 6) % 10 < 7) ? "mp4" : "mkv";
    // Every tenth movie has no movie-database id. movieByTmdb and moviesOfPerson skip the same
    // indices.
    m.tmdb = (i % 10 == 9) ? 0 : 1000 + i;
    m.trailer = (i % 4 == 3) ? std::string() : trailerId(h(kTagMovie, i, 7));
    m.added = kAddedBase - static_cast<int64_t>(h(kTagMovie, i, 8) % kThreeYears);
    if (h(kTagMovie, i, 9) % 20 != 0) m.posterKey = "movie-" + std::to_string(m.streamId);
    // Listings can skip the genre, plot, director and duration by passing withDetails = false.
    if (!withDetails) return m;
    m.genre = std::string(at(kGenres, h(kTagMovie, i, 10)));
    m.plot = plotFrom(h(kTagMovie, i, 11));
    m.director = personName(h(kTagMovie, i, 12));
    // Durations run from 80 to 149 whole minutes.
    m.durationSecs = 60 * (80 + static_cast<int>(h(kTagMovie, i, 13) % 70));
    return m;
}

Series Catalog::series(int i) const
{
    Series s;
    s.index = i;
    s.seriesId = 1 + i;
    // Every 41st series from index 12 gets an adult-sounding title outside the adult category.
    const bool adultTitle = i % 41 == 12;
    s.categoryIndex = adultTitle ? static_cast<int>(h(kTagSeries, i, 1) % (series_.size() - 1))
                                 : pickCategory(Section::Series, i, h(kTagSeries, i, 1));
    if (adultTitle) {
        s.title = "Adult Swim Classics";
    } else if (series_[s.categoryIndex].adult) {
        s.title = "Velvet Nights " + std::to_string(1 + i % 30);
    } else {
        s.title = seriesTitleFrom(h(kTagSeries, i, 2));
        // Neighbours never share a title, so a listing by title keeps them apart.
        if (i > 0 && s.title == seriesTitleFrom(h(kTagSeries, i - 1, 2))) s.title += " (US)";
    }
    s.rating = 1.0 + static_cast<double>(h(kTagSeries, i, 3) % 86) / 10.0;
    s.lastModified = kAddedBase - static_cast<int64_t>(h(kTagSeries, i, 4) % kThreeYears);
    s.tmdb = (i % 8 == 7) ? 0 : 500000 + i;
    s.trailer = (i % 3 == 2) ? std::string() : trailerId(h(kTagSeries, i, 5));
    s.coverKey = "series-" + std::to_string(s.seriesId);
    s.genre = std::string(at(kGenres, h(kTagSeries, i, 6)));
    s.plot = plotFrom(h(kTagSeries, i, 7));
    s.director = personName(h(kTagSeries, i, 8));
    int year = 1995 + static_cast<int>(h(kTagSeries, i, 9) % 29);
    int month = 1 + static_cast<int>(h(kTagSeries, i, 10) % 12);
    char date[16];
    // The day stays within 1 to 28, so the date is valid in every month.
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", year, month, 1 + static_cast<int>(h(kTagSeries, i, 11) % 28));
    s.releaseDate = date;
    s.runTimeMinutes = 20 + static_cast<int>(h(kTagSeries, i, 12) % 41);

    // These must use the same hash fields (20 and 100 + k) as the constructor, so that
    // episodeStart_ agrees with the seasons built here.
    const int seasons = 1 + static_cast<int>(h(kTagSeries, i, 20) % 4);
    // Every ninth series starts numbering at season 9. Episode offsets therefore follow season
    // numbers, not positions.
    const int first = (i % 9 == 8) ? 9 : 1;  // a few long-running shows reach season 10 and beyond
    for (int k = 0; k < seasons; ++k) {
        s.seasons.push_back({first + k, 2 + static_cast<int>(h(kTagSeries, i, 100 + k) % 7)});
    }
    // These layout flags depend only on the index, so each variant recurs at a fixed interval.
    s.episodesAsArray = i % 4 == 1;
    s.seasonsListed = i % 6 != 5;
    s.episodesWithInfo = i % 5 != 3;
    s.seasonAsText = i % 3 == 2;
    s.someUntitledEpisodes = i % 7 == 4;
    return s;
}

Episode Catalog::episode(int seriesIndex, int season, int episodeNum) const
{
    return episode(series(seriesIndex), season, episodeNum);
}

// Adds up the episodes of the seasons listed before the requested one to find the series-local
// offset. It then places the episode in the global run used for stream ids. Example: with seasons
// {9: 3, 10: 5}, season 10 episode 2 has offset 3, so global = episodeStart_ + 4.
Episode Catalog::episode(const Series& s, int season, int episodeNum) const
{
    const int seriesIndex = s.index;
    Episode e;
    e.seriesIndex = seriesIndex;
    e.season = season;
    e.episodeNum = episodeNum;
    int64_t offset = 0;
    for (const auto& sh : s.seasons) {
        if (sh.number == season) break;
        offset += sh.episodes;
    }
    const int64_t global = episodeStart_[seriesIndex] + offset + (episodeNum - 1);
    e.streamId = 1 + config_.channels + config_.movies + global;
    const uint64_t he = h(kTagEpisode, static_cast<uint64_t>(global), 1);
    // Episode 1 is never a multiple of 3, so the untitled rule and "Pilot" never meet.
    if (s.someUntitledEpisodes && episodeNum % 3 == 0) {
        e.title.clear();
    } else if (season == s.seasons.front().number && episodeNum == 1) {
        e.title = "Pilot";
    } else {
        e.title = std::string(at(kEpisodeTitles, he));
    }
    e.extension = (h(kTagEpisode, global, 2) % 10 < 6) ? "mkv" : "mp4";
    // An episode is dated up to 200 days before its series' lastModified.
    e.added = s.lastModified - static_cast<int64_t>(h(kTagEpisode, global, 3) % (200 * 86400));
    e.durationSecs = 60 * s.runTimeMinutes;
    e.plot = plotFrom(h(kTagEpisode, global, 4));
    return e;
}

std::vector<Episode> Catalog::episodes(const Series& s) const
{
    std::vector<Episode> out;
    for (const auto& sh : s.seasons) {
        for (int e = 1; e <= sh.episodes; ++e) out.push_back(episode(s, sh.number, e));
    }
    return out;
}

std::optional<int> Catalog::channelByStreamId(int64_t id) const
{
    // This inverts channel() streamId = 1 + i.
    if (id >= 1 && id <= config_.channels) return static_cast<int>(id - 1);
    return std::nullopt;
}

std::optional<int> Catalog::movieByStreamId(int64_t id) const
{
    const int64_t first = 1 + config_.channels;
    // This inverts movie() streamId = 1 + channels + i.
    if (id >= first && id < first + config_.movies) return static_cast<int>(id - first);
    return std::nullopt;
}

std::optional<Episode> Catalog::episodeByStreamId(int64_t id) const
{
    const int64_t global = id - (1 + config_.channels + config_.movies);
    if (global < 0 || global >= episodeCount()) return std::nullopt;
    // upper_bound finds the first series starting after global; the series before it owns the
    // episode. Example: with starts {0, 8, 12}, global 9 lands on index 2, so the result is series
    // 1 at offset 1. The season loop then turns that offset into a season number and episode.
    auto it = std::upper_bound(episodeStart_.begin(), episodeStart_.end(), global);
    const int seriesIndex = static_cast<int>((it - episodeStart_.begin()) - 1);
    int64_t offset = global - episodeStart_[seriesIndex];
    Series s = series(seriesIndex);
    for (const auto& sh : s.seasons) {
        if (offset < sh.episodes) return episode(s, sh.number, static_cast<int>(offset) + 1);
        offset -= sh.episodes;
    }
    return std::nullopt;
}

std::optional<int> Catalog::seriesById(int64_t id) const
{
    if (id >= 1 && id <= config_.series) return static_cast<int>(id - 1);
    return std::nullopt;
}

// Returns the programmes overlapping [from, to), in seconds, and none for channels without an EPG
// id.
std::vector<Programme> Catalog::programmes(const Channel& c, int64_t from, int64_t to) const
{
    std::vector<Programme> out;
    if (c.epgId.empty() || to <= from) return out;
    // Schedules are laid out in six-hour blocks of the panel's local time starting
    // at 02:00, so the late evening programme runs past midnight.
    constexpr int64_t kBlock = 6 * 3600;
    constexpr int64_t kAnchor = 2 * 3600;
    const int64_t tz = int64_t(config_.tzOffsetMinutes) * 60;
    // floorDiv keeps block numbers correct for times before the anchor. Example: with tz = +60
    // min, blocks start at local 02:00, 08:00 and so on, which is b * 21600 + 3600 in UTC.
    const int64_t firstBlock = floorDiv(from + tz - kAnchor, kBlock);
    const int64_t lastBlock = floorDiv(to - 1 + tz - kAnchor, kBlock);
    for (int64_t b = firstBlock; b <= lastBlock; ++b) {
        const int64_t blockStart = b * kBlock + kAnchor - tz;
        const int64_t blockEnd = blockStart + kBlock;
        int64_t t = blockStart;
        for (int k = 0; t < blockEnd; ++k) {
            // The hash is keyed by block and position, so a block always splits the same way
            // whatever window was asked for.
            const uint64_t hp = hashOf(config_.seed, kTagProgramme, static_cast<uint64_t>(c.index),
                                       (static_cast<uint64_t>(b) << 8) | static_cast<uint64_t>(k));
            // The block's last programme takes what is left, so none is cut short of
            // half an hour or runs past two hours.
            int64_t length = 60 * int64_t(kProgrammeMinutes[hp % kProgrammeMinutes.size()]);
            const int64_t left = blockEnd - t;
            // Example: 100 minutes left and 90 drawn leaves 10, under half an hour, so this
            // programme takes all 100. With 140 left and 120 drawn, 140 exceeds two hours, so it
            // takes 110 and leaves 30.
            if (left - length < kShortestProgramme)
                length = left <= kLongestProgramme ? left : left - kShortestProgramme;
            const int64_t stop = t + length;
            // Programmes outside the window are still stepped through, so later start times stay
            // the same; they are just not returned.
            if (stop > from && t < to) {
                Programme p;
                // The id combines block, position and channel index, so it stays stable across
                // repeated requests.
                p.id = std::to_string((b * 64 + k) * 100000 + c.index % 100000);
                p.start = t;
                p.stop = stop;
                p.title = std::string(at(kProgrammeTitles, mix64(hp)));
                p.description = p.title + ": " + std::string(at(kProgrammeLines, mix64(mix64(hp)))) + " Part " +
                                std::to_string(1 + (hp >> 40) % 12) + ".";
                out.push_back(std::move(p));
            }
            t = stop;
        }
    }
    return out;
}

std::optional<int> Catalog::movieByTmdb(int64_t tmdb) const
{
    // This inverts tmdb = 1000 + i and rejects the indices that have no id.
    const int64_t i = tmdb - 1000;
    if (i < 0 || i >= config_.movies || i % 10 == 9) return std::nullopt;
    return static_cast<int>(i);
}

namespace {

// Draws 4 to 12 distinct person indices. It allows up to four draws per wanted member, so
// duplicates can leave the cast slightly smaller. personCount must be positive, which the
// constructor's clamp ensures.
std::vector<int> castIndices(uint64_t seed, int movieIndex, int personCount)
{
    const uint64_t base = hashOf(seed, kTagCast, static_cast<uint64_t>(movieIndex));
    const int count = 4 + static_cast<int>(base % 9);
    std::vector<int> out;
    for (int j = 0; out.size() < static_cast<size_t>(count) && j < count * 4; ++j) {
        int p = static_cast<int>(hashOf(base, static_cast<uint64_t>(j)) % static_cast<uint64_t>(personCount));
        if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
    }
    return out;
}

}  // namespace

CastMember Catalog::person(int64_t personId) const
{
    // Person ids start at 10000, and the index within the pool is derived from that.
    const int p = static_cast<int>(personId - 10000);
    const uint64_t hp = hashOf(config_.seed, kTagPerson, static_cast<uint64_t>(p));
    CastMember c;
    c.personId = personId;
    c.name = personName(hp);
    c.hasPortrait = p % 7 != 3;
    // Popularity ranges from 0.6 to 90.5.
    c.popularity = static_cast<double>(mix64(hp) % 900) / 10.0 + 0.6;
    c.gender = 1 + static_cast<int>(hp % 2);
    return c;
}

bool Catalog::personExists(int64_t personId) const
{
    return personId >= 10000 && personId < 10000 + personCount_;
}

std::vector<CastMember> Catalog::cast(const Movie& m) const
{
    std::vector<CastMember> out;
    const auto idx = castIndices(config_.seed, m.index, personCount_);
    for (size_t j = 0; j < idx.size(); ++j) {
        CastMember c = person(10000 + idx[j]);
        // Character names are hashed per movie and cast position, so one person plays different
        // roles in different films.
        const uint64_t hc = hashOf(config_.seed, kTagCast, static_cast<uint64_t>(m.index), 1000 + j);
        c.character = std::string(at(kCharacters, hc)) + " " + std::string(at(kLastNames, mix64(hc)));
        out.push_back(std::move(c));
    }
    return out;
}

// Scans movies in order, recomputing each cast, and stops after 60 matches. Cost grows with the
// movie count.
std::vector<int> Catalog::moviesOfPerson(int64_t personId) const
{
    std::vector<int> out;
    if (!personExists(personId)) return out;
    const int p = static_cast<int>(personId - 10000);
    for (int i = 0; i < config_.movies && out.size() < 60; ++i) {
        if (i % 10 == 9) continue;  // no movie-database id
        const auto idx = castIndices(config_.seed, i, personCount_);
        if (std::find(idx.begin(), idx.end(), p) != idx.end()) out.push_back(i);
    }
    return out;
}

}  // namespace provsim
