// Construction of every record from a JSON map, by the reading rules, and their JSON output.
#include "models/models.h"

#include "models/json_writer.h"

namespace tavlo {
namespace {

// Assigns the value of a successful rule, or returns its error from the factory.
#define TAVLO_TRY(target, expr)                         \
    do {                                                \
        auto tavloResult_ = (expr);                     \
        if (!tavloResult_) return tavloResult_.error(); \
        target = std::move(*tavloResult_);              \
    } while (false)

// A key that is read and dropped but must still be a string or absent.
#define TAVLO_CHECK_TEXT(value, key)                                                                     \
    do {                                                                                                 \
        if (!(value).isAbsent() && !(value).isString()) return rules::typeError(key, "a string", value); \
    } while (false)

// "its text equals "1"" without building the text.
bool textIsOne(const JsonValue& v)
{
    // Compares as if the value had been turned into text: the integer 1 and the strings "1" match.
    // A real never matches because its text has a fraction, and a flag never matches because its
    // text is a word. Absent values fall to default and give false.
    switch (v.kind()) {
        case JsonValue::Kind::Int:
            return v.asInt() == 1;
        case JsonValue::Kind::UInt:
            return v.asUInt() == 1;
        case JsonValue::Kind::Utf8:
            return v.asUtf8() == "1";
        case JsonValue::Kind::QText:
            return v.asQString() == QLatin1String("1");
        default:
            return false;  // a real prints with a fraction, a flag as a word
    }
}

bool isNumberOne(const JsonValue& v)
{
    switch (v.kind()) {
        case JsonValue::Kind::Int:
            return v.asInt() == 1;
        case JsonValue::Kind::UInt:
            return v.asUInt() == 1;
        case JsonValue::Kind::Double:
            return v.asDouble() == 1.0;
        default:
            return false;
    }
}

// Joins each item's toJson with commas inside brackets, so an empty list gives "[]". Every item is
// dereferenced, so the list must hold no null pointers.
template <class List>
std::string listJson(const List& list)
{
    std::string out(1, '[');
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i) out += ',';
        out += list[i]->toJson();
    }
    out += ']';
    return out;
}

QString imageAddress(const QString& base, const JsonValue& path, Arena* arena)
{
    // The size path is always appended after the base, so an absent path still yields base plus
    // size path rather than an empty address.
    QString out = base + QLatin1String(kCastImageSizePath);
    if (!path.isAbsent()) out += rules::textOf(path, arena);
    return out;
}

}  // namespace
}  // namespace tavlo

using namespace tavlo;
using namespace tavlo::rules;

// ---- CategoryModel ----

CategoryModel::Fields CategoryModel::Fields::of(const JsonMap& m)
{
    // Gathers the raw values only. They are views into the parsed document, so the map's document
    // must outlive the fromFields call that reads them.
    return Fields{m.get("id"), m.get("title")};
}

Result<CategoryPtr> CategoryModel::fromJson(const JsonMap& map, Arena* arena)
{
    return fromFields(Fields::of(map), arena);
}

Result<CategoryPtr> CategoryModel::fromFields(const Fields& f, Arena* arena)
{
    auto m = makeRecord<CategoryModel>(arena);
    m->id = textOf(f.id, arena);
    m->title = rules::title(f.title, arena);
    return m;
}

// Builds a record directly from its two texts through make_shared, with no JSON map and no arena
// involved.
CategoryPtr CategoryModel::make(QString id, QString title)
{
    auto m = std::make_shared<CategoryModel>();
    m->id = std::move(id);
    m->title = std::move(title);
    return m;
}

std::string CategoryModel::toJson() const
{
    std::string s;
    // The temporary writer appends into s; close() must run once at the end of the chain, or the
    // object stays open.
    JsonObjectWriter(s).field("id", id).field("title", title).close();
    return s;
}

// ---- ProgramModel ----

ProgramModel::Fields ProgramModel::Fields::of(const JsonMap& m)
{
    return Fields{m.get("id"),          m.get("title"),       m.get("start_timestamp"), m.get("stop_timestamp"),
                  m.get("description"), m.get("has_archive"), m.get("channel_id")};
}

Result<ProgramPtr> ProgramModel::fromJson(const JsonMap& map, Arena* arena)
{
    return fromFields(Fields::of(map), arena);
}

Result<ProgramPtr> ProgramModel::fromFields(const Fields& f, Arena* arena)
{
    auto m = makeRecord<ProgramModel>(arena);
    m->id = textOf(f.id, arena);
    m->title = rules::title(f.title, arena);
    m->startTimestamp = textOf(f.start_timestamp, arena);
    m->stopTimestamp = textOf(f.stop_timestamp, arena);
    // An absent description, whether the key is missing or null, fails with a missing-key error
    // before its type is checked. The other keys of this record accept absence.
    if (f.description.isAbsent()) return missingKey("description");
    // TAVLO_TRY returns the rule's error from the factory at once, so the keys after it are never
    // read and the partly filled record is dropped.
    TAVLO_TRY(m->description, text(f.description, "description", QString(), arena));
    // Absent, real or flag values all give false; only 1 or "1" set the flag.
    m->hasArchive = textIsOne(f.has_archive);
    return m;
}

std::string ProgramModel::toJson() const
{
    std::string s;
    JsonObjectWriter(s)
        .field("id", id)
        .field("title", title)
        .field("startTimestamp", startTimestamp)
        .field("stopTimestamp", stopTimestamp)
        .field("description", description)
        .field("hasArchive", hasArchive)
        .close();
    return s;
}

// ---- ChannelModel ----

ChannelModel::Fields ChannelModel::Fields::of(const JsonMap& m)
{
    return Fields{m.get("stream_id"),   m.get("name"),        m.get("stream_type"),
                  m.get("stream_icon"), m.get("added"),       m.get("container_extension"),
                  m.get("tv_archive"),  m.get("category_id"), m.get("m3u_url"),
                  m.get("liked"),       m.get("watched")};
}

Result<ChannelPtr> ChannelModel::fromJson(const JsonMap& map, Arena* arena)
{
    return fromFields(Fields::of(map), arena);
}

Result<ChannelPtr> ChannelModel::fromFields(const Fields& f, Arena* arena)
{
    auto m = makeRecord<ChannelModel>(arena);
    m->id = recordTextOf(f.stream_id, "null", arena);
    m->title = recordTitle(f.name, arena);
    // The contains check skips the copy in the common case. Otherwise the UTF-8 bytes are copied,
    // every '=' is erased, and the text is rebuilt through makeRecordText, so "News=HD" becomes
    // "NewsHD".
    if (m->title.contains('=')) {
        std::string title(m->title.utf8());
        std::erase(title, '=');
        m->title = makeRecordText(title, arena);
    }
    // stream_type is not kept, but a value that is neither absent nor a string still fails the
    // whole record with a type error.
    TAVLO_CHECK_TEXT(f.stream_type, "stream_type");
    TAVLO_TRY(m->icon, recordText(f.stream_icon, "stream_icon", {}, arena));
    TAVLO_TRY(m->containerExtension, recordText(f.container_extension, "container_extension", "ts", arena));
    // Unlike the program and playlist flags, this one is numeric: the string "1" leaves tvArchive
    // false.
    m->tvArchive = isNumberOne(f.tv_archive);
    m->categoryId = recordTextOf(f.category_id, {}, arena);
    TAVLO_TRY(m->m3uUrl, recordText(f.m3u_url, "m3u_url", {}, arena));
    // These run in this order, so a record that is wrong in several keys reports the first failing
    // one, which is liked before watched.
    TAVLO_TRY(m->liked, flag(f.liked, "liked"));
    TAVLO_TRY(m->watched, flag(f.watched, "watched"));
    return m;
}

std::string ChannelModel::toJson() const
{
    std::string s;
    JsonObjectWriter w(s);
    w.field("id", id)
        .field("title", title)
        .field("icon", icon)
        .field("containerExtension", containerExtension)
        .field("tvArchive", tvArchive)
        .field("categoryId", categoryId)
        .field("m3uUrl", m3uUrl)
        .field("epgId", epgId)
        .field("liked", liked)
        .field("watched", watched);
    // A null programs pointer is written as "programs":null and an empty list as "programs":[], so
    // output keeps the two cases apart.
    if (programs) {
        w.raw("programs", listJson(*programs));
    } else {
        w.raw("programs", "null");
    }
    w.close();
    return s;
}

// ---- SeasonModel ----

SeasonModel::Fields SeasonModel::Fields::of(const JsonMap& m)
{
    return Fields{m.get("name"), m.get("cover"), m.get("season_number"), m.get("releaseDate"), m.get("cover_big")};
}

Result<SeasonPtr> SeasonModel::fromJson(const JsonMap& map, Arena* arena)
{
    return fromFields(Fields::of(map), arena);
}

Result<SeasonPtr> SeasonModel::fromFields(const Fields& f, Arena* arena)
{
    auto m = makeRecord<SeasonModel>(arena);
    m->title = rules::title(f.name, arena);
    TAVLO_TRY(m->cover, text(f.cover, "cover", QString(), arena));
    m->seasonNumber = textOf(f.season_number, arena);
    // Both keys are validated but not stored: a non-string value still rejects the season.
    TAVLO_CHECK_TEXT(f.releaseDate, "releaseDate");
    TAVLO_CHECK_TEXT(f.cover_big, "cover_big");
    return m;
}

std::string SeasonModel::toJson() const
{
    std::string s;
    JsonObjectWriter(s).field("title", title).field("cover", cover).field("seasonNumber", seasonNumber).close();
    return s;
}

// ---- EpisodeModel ----

EpisodeModel::Fields EpisodeModel::Fields::of(const JsonMap& m)
{
    return Fields{m.get("id"),          m.get("series_id"), m.get("title"),
                  m.get("movie_image"), m.get("season"),    m.get("container_extension"),
                  m.get("overview"),    m.get("m3u_url"),   m.get("liked"),
                  m.get("watched"),     m.get("progress"),  m.get("added")};
}

Result<EpisodePtr> EpisodeModel::fromJson(const JsonMap& map, Arena* arena)
{
    return fromFields(Fields::of(map), arena);
}

Result<EpisodePtr> EpisodeModel::fromFields(const Fields& f, Arena* arena)
{
    auto m = makeRecord<EpisodeModel>(arena);
    m->id = recordTextOf(f.id, "null", arena);
    m->seriesId = recordTextOf(f.series_id, "null", arena);
    m->title = recordTitle(f.title, arena);
    TAVLO_TRY(m->icon, recordText(f.movie_image, "movie_image", {}, arena));
    // A missing season reads as "1", and container_extension below falls back to "mp4", unlike the
    // "ts" used for channels.
    m->season = recordTextOf(f.season, "1", arena);
    TAVLO_TRY(m->extension, recordText(f.container_extension, "container_extension", "mp4", arena));
    TAVLO_TRY(m->overview, recordText(f.overview, "overview", {}, arena));
    TAVLO_TRY(m->m3uUrl, recordText(f.m3u_url, "m3u_url", {}, arena));
    TAVLO_TRY(m->liked, flag(f.liked, "liked"));
    TAVLO_TRY(m->watched, flag(f.watched, "watched"));
    // progress goes through the number rule, so a value of the wrong type fails the episode
    // instead of reading as zero.
    TAVLO_TRY(m->progress, number(f.progress, "progress"));
    return m;
}

std::string EpisodeModel::toJson() const
{
    std::string s;
    JsonObjectWriter(s)
        .field("id", id)
        .field("seriesId", seriesId)
        .field("title", title)
        .field("icon", icon)
        .field("season", season)
        .field("extension", extension)
        .field("overview", overview)
        .field("m3uUrl", m3uUrl)
        .field("liked", liked)
        .field("watched", watched)
        .field("progress", progress)
        .close();
    return s;
}

// ---- ContentModel ----

ContentModel::Fields ContentModel::Fields::of(const JsonMap& m)
{
    return Fields{m.get("id"),      m.get("category_id"), m.get("title"),   m.get("icon"),    m.get("rating"),
                  m.get("rating5"), m.get("extension"),   m.get("added"),   m.get("m3u_url"), m.get("trailer"),
                  m.get("tmdb"),    m.get("liked"),       m.get("watched"), m.get("progress")};
}

Result<ContentPtr> ContentModel::fromJson(const JsonMap& map, Arena* arena)
{
    return fromFields(Fields::of(map), arena);
}

Result<ContentPtr> ContentModel::fromFields(const Fields& f, Arena* arena)
{
    auto m = makeRecord<ContentModel>(arena);
    m->id = recordTextOf(f.id, "null", arena);
    m->categoryId = recordTextOf(f.category_id, {}, arena);
    m->title = recordTitle(f.title, arena);
    TAVLO_TRY(m->icon, recordText(f.icon, "icon", {}, arena));
    TAVLO_TRY(m->rating, recordText(f.rating, "rating", "0.0", arena));
    TAVLO_CHECK_TEXT(f.rating5, "rating5");
    TAVLO_TRY(m->extension, recordText(f.extension, "extension", {}, arena));
    m->added = recordTextOf(f.added, {}, arena);
    // An empty result, whether from an absent key or empty text, is replaced by "0", so added is
    // never written as an empty string.
    if (m->added.isEmpty()) m->added = Text(std::string_view("0"));
    TAVLO_TRY(m->m3uUrl, recordText(f.m3u_url, "m3u_url", {}, arena));
    TAVLO_TRY(m->trailer, recordText(f.trailer, "trailer", {}, arena));
    m->tmdb = recordTextOf(f.tmdb, {}, arena);
    TAVLO_TRY(m->liked, flag(f.liked, "liked"));
    TAVLO_TRY(m->watched, flag(f.watched, "watched"));
    TAVLO_TRY(m->progress, number(f.progress, "progress"));
    return m;
}

std::string ContentModel::toJson() const
{
    std::string s;
    JsonObjectWriter w(s);
    w.field("id", id)
        .field("categoryId", categoryId)
        .field("title", title)
        .field("icon", icon)
        .field("rating", rating)
        .field("extension", extension)
        .field("added", added)
        .field("m3uUrl", m3uUrl)
        .field("trailer", trailer)
        .field("tmdb", tmdb)
        .field("liked", liked)
        .field("watched", watched)
        .field("progress", progress);
    // Both lists are always written, so a record without seasons or episodes still carries [] for
    // each key.
    w.raw("seasons", listJson(seasons));
    w.raw("episods", listJson(episodes));
    w.close();
    return s;
}

// ---- CastModel, CastMovieModel ----

CastModel::Fields CastModel::Fields::of(const JsonMap& m)
{
    return Fields{m.get("id"), m.get("name"), m.get("profile_path"), m.get("popularity")};
}

Result<CastPtr> CastModel::fromJson(const JsonMap& map, const QString& imageBase, Arena* arena)
{
    return fromFields(Fields::of(map), imageBase, arena);
}

// imageBase is prefixed to profile_path through imageAddress, so callers must supply the same base
// for each record of a response.
Result<CastPtr> CastModel::fromFields(const Fields& f, const QString& imageBase, Arena* arena)
{
    auto m = makeRecord<CastModel>(arena);
    m->id = textOf(f.id, arena);
    TAVLO_TRY(m->name, text(f.name, "name", QString(), arena));
    // image is always a non-empty address, even when the profile path is absent.
    m->image = imageAddress(imageBase, f.profile_path, arena);
    return m;
}

std::string CastModel::toJson() const
{
    std::string s;
    JsonObjectWriter(s).field("id", id).field("name", name).field("image", image).close();
    return s;
}

CastMovieModel::Fields CastMovieModel::Fields::of(const JsonMap& m)
{
    return Fields{m.get("id"),           m.get("title"), m.get("poster_path"), m.get("overview"),
                  m.get("release_date"), m.get("key"),   m.get("vote_average")};
}

Result<CastMoviePtr> CastMovieModel::fromJson(const JsonMap& map, const QString& imageBase, Arena* arena)
{
    return fromFields(Fields::of(map), imageBase, arena);
}

Result<CastMoviePtr> CastMovieModel::fromFields(const Fields& f, const QString& imageBase, Arena* arena)
{
    auto m = makeRecord<CastMovieModel>(arena);
    m->id = textOf(f.id, arena);
    TAVLO_TRY(m->title, text(f.title, "title", QString(), arena));
    m->poster = imageAddress(imageBase, f.poster_path, arena);
    TAVLO_TRY(m->overview, text(f.overview, "overview", QString(), arena));
    TAVLO_TRY(m->releaseDate, text(f.release_date, "release_date", QString(), arena));
    TAVLO_TRY(m->key, text(f.key, "key", QString(), arena));
    // A missing vote_average reads as "0.0", the same fallback text that ContentModel uses for
    // rating.
    m->voteAverage = textOf(f.vote_average, QStringLiteral("0.0"), arena);
    return m;
}

std::string CastMovieModel::toJson() const
{
    std::string s;
    JsonObjectWriter(s)
        .field("id", id)
        .field("title", title)
        .field("poster", poster)
        .field("overview", overview)
        .field("releaseDate", releaseDate)
        .field("key", key)
        .field("voteAverage", voteAverage)
        .close();
    return s;
}

// ---- PlayListModel ----

PlayListModel::Fields PlayListModel::Fields::of(const JsonMap& m)
{
    return Fields{m.get("id"), m.get("url"), m.get("name"), m.get("is_protected")};
}

Result<PlayListPtr> PlayListModel::fromJson(const JsonMap& map, Arena* arena)
{
    return fromFields(Fields::of(map), arena);
}

Result<PlayListPtr> PlayListModel::fromFields(const Fields& f, Arena* arena)
{
    auto m = makeRecord<PlayListModel>(arena);
    m->id = textOf(f.id, arena);
    // As with the program's description, an absent url fails with a missing-key error before its
    // type is checked; the other keys may be absent.
    if (f.url.isAbsent()) return missingKey("url");
    TAVLO_TRY(m->url, text(f.url, "url", QString(), arena));
    m->title = rules::title(f.name, arena);
    // Read like has_archive: only 1 or "1" mark the playlist protected, and absent, "0" or any
    // other value leave it false.
    m->isProtected = textIsOne(f.is_protected);
    return m;
}

std::string PlayListModel::toJson() const
{
    std::string s;
    JsonObjectWriter(s)
        .field("id", id)
        .field("url", url)
        .field("title", title)
        .field("isProtected", isProtected)
        .close();
    return s;
}
