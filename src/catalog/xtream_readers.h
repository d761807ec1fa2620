#pragma once
// Readers of the Xtream Codes player API's reply bodies: text in, records out. Pure
// functions without network or storage; safe to call on any thread, concurrently.
//
// The list readers fail as a whole (as the catalogue requires) when the body is not JSON
// (NotJson), not a list (WrongShape), or when one element is rejected by its record's
// reading rules (TypeError, MissingKey). replyWasList() tells the two groups apart: a reply
// that was a list is worth saving even when one of its elements is bad.
#include "catalog/catalog_marks.h"
#include "catalog/pseudo_categories.h"
#include "models/channel_model.h"
#include "models/content_model.h"
#include "models/enums.h"
#include "models/program_model.h"
#include "models/result.h"

#include <QTimeZone>

#include <memory>
#include <optional>
#include <string_view>

namespace tavlo::xtream {

bool replyWasList(const Error& error);

// The parsers the list readers work with, kept from one reading to the next so that a list
// parses in memory that is already there (fresh parser buffers cost a page fault per page).
// A list is scanned once to find where its objects lie, and the objects are then parsed a
// batch at a time, so no tree of the whole reply is built. Belongs to one thread at a time.
class ListParser {
public:
    ListParser();
    ~ListParser();
    ListParser(const ListParser&) = delete;
    ListParser& operator=(const ListParser&) = delete;

    struct Parsers;
    Parsers& parsers() { return *parsers_; }

private:
    std::unique_ptr<Parsers> parsers_;
};

// Each reader may be given a parser to reuse between calls of one thread; without one it
// makes its own. The body is read where it lies, a batch of objects at a time; a reply that
// is not a plain list of objects is parsed as a whole, in place when `padded` says the body
// has SIMDJSON_PADDING readable bytes behind it, else from a padded copy.

// get_vod_categories / get_series_categories / get_live_categories (kind movie, series or
// channel): "category_id" → id, "category_name" → title, in the provider's order, headed by
// the pseudo-categories. An empty list stays empty; any other kind gives an empty list.
Result<CategoryList> readCategories(std::string_view body, ContentsType kind, const PseudoCategoryTexts& texts,
                                    ListParser* parser = nullptr, bool padded = false);

// get_vod_streams (kind movie) / get_series (kind series), with the kind's favourite and
// watched marks and, for movies, the resume fraction. Any other kind gives an empty list.
Result<ContentList> readContents(std::string_view body, ContentsType kind, const CatalogMarks& marks,
                                 ListParser* parser = nullptr, bool padded = false);

// get_live_streams, with the channel marks.
Result<ChannelList> readChannels(std::string_view body, const CatalogMarks& marks, ListParser* parser = nullptr,
                                 bool padded = false);

// get_simple_data_table / get_short_epg.
struct ProgramGuide {
    std::optional<ProgramList> programs;  // absent when the reply has no "epg_listings"
    ProgramPtr currentProgram;            // the first listing on air at `nowSecs`, or null
};
// "start" and "end" ("yyyy-MM-dd HH:mm:ss", the provider's local time read in `zone`, the
// system zone by default) become Unix seconds plus `serverTimeOffset`.
Result<ProgramGuide> readPrograms(std::string_view body, qint64 nowSecs, qint64 serverTimeOffset,
                                  const std::optional<QTimeZone>& zone = std::nullopt);

// A programme title or description as shown: Base64-decoded UTF-8. Nothing when it is not
// Base64.
std::optional<QString> decodeProgramText(const QString& base64);

// What the detail screen takes from get_vod_info / get_series_info's "info".
struct DetailsInfo {
    bool hasInfo = false;  // the reply holds an "info" object
    QString plot;          // "description"
    QString trailer;       // "youtube_trailer"
    QString backdrop;      // "cover" (series) or "cover_big" (movie)
    QString releaseDate;   // "releasedate"
};
Result<DetailsInfo> readDetailsInfo(std::string_view body, ContentsType kind);

// The seasons and episodes of get_series_info, from either shape of "episodes": an object
// keyed by season number, or a list of lists grouped by their first episode's "season".
struct SeriesEpisodes {
    SeasonList seasons;
    EpisodeList episodes;
};
// `seasonWord` titles a season the provider does not list ("Season" in English).
Result<SeriesEpisodes> readSeriesEpisodes(std::string_view body, const ContentModel& series, const CatalogMarks& marks,
                                          const QString& seasonWord = QStringLiteral("Season"));

}  // namespace tavlo::xtream
