#include "catalog/xtream_readers.h"

#include "models/json_map.h"
#include "models/reading_rules.h"
#include "models/season_model.h"

#include <QDateTime>
#include <QHash>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavlo::xtream {

using rules::textOf;
using rules::textOfUtf8;

namespace {

// A key of the provider's objects and the slot its value goes to.
struct KeySlot {
    std::string_view key;
    int slot;
};

template <std::size_t N>
void collect(simdjson::dom::object object, const KeySlot (&keys)[N], JsonValue* vals)
{
    for (auto field : object) {
        const std::string_view key = field.key;
        for (const auto& ks : keys) {
            if (key.size() == ks.key.size() && key[0] == ks.key[0] &&
                std::memcmp(key.data(), ks.key.data(), key.size()) == 0) {
                vals[ks.slot] = jsonValueOf(field.value);  // a repeated key keeps its last value
                break;
            }
        }
    }
}

// The value as a shared text when it is a short string or a number (ids of categories,
// ratings, extensions repeat across a list); other values stay as they are for their rule.
// `holder` keeps the text alive while the value is read.
// An integer as its text (held in `holder`); any other value as it is.
JsonValue integerAsText(const JsonValue& value, std::string& holder)
{
    if (value.kind() != JsonValue::Kind::Int) return value;
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value.asInt()).ptr;
    holder.assign(buffer, end);
    return JsonValue::utf8(holder);
}

Error elementError(qsizetype index, const Error& inner)
{
    return Error{inner.code, QStringLiteral("element %1: %2").arg(index).arg(inner.message)};
}

Error notAnObject(qsizetype index)
{
    return Error{ErrorCode::TypeError, QStringLiteral("element %1 is not an object").arg(index)};
}

Error wrongShape(const QString& what)
{
    return Error{ErrorCode::WrongShape, what};
}

// Parses `body` and expects a list. A padded body is parsed where it lies.
Result<simdjson::dom::array> parseList(simdjson::dom::parser& parser, std::string_view body, bool padded)
{
    Result<simdjson::dom::element> root = Error{ErrorCode::NotJson, QString()};
    if (padded) {
        simdjson::dom::element element;
        if (auto error = parser.parse(body.data(), body.size(), false).get(element))
            root = Error{
                ErrorCode::NotJson,
                QStringLiteral("not well-formed JSON: %1").arg(QString::fromLatin1(simdjson::error_message(error)))};
        else
            root = element;
    } else {
        root = parseJson(parser, body);
    }
    if (!root) return root.error();
    simdjson::dom::array array;
    if (root->get_array().get(array)) return wrongShape(QStringLiteral("the reply is not a list"));
    return array;
}

// From this many elements on, the records are built by two threads.
constexpr std::size_t kParallelElements = 8192;

// The records of one run of elements, or the first element that failed.
template <class Record>
struct Run {
    QList<std::shared_ptr<Record>> records;
    std::optional<Error> error;
    bool malformed = false;  // an element is not well-formed JSON
};

// Puts the records of two runs together in list order; the first failure (in list order)
// fails the whole list.
template <class Record>
Result<QList<std::shared_ptr<Record>>> joined(Run<Record>& first, Run<Record>& second)
{
    if (first.error) return *first.error;
    if (second.error) return *second.error;
    if (!second.records.isEmpty()) {
        first.records.reserve(first.records.size() + second.records.size());
        first.records.append(std::move(second.records));
    }
    return std::move(first.records);
}

// Runs `run(from, to, out)` over [0, count): split in two halves on two threads when the
// list is large, else on the calling one.
template <class Record, class RunFn>
void inHalves(std::size_t count, RunFn run, Run<Record>& first, Run<Record>& second)
{
    if (count < kParallelElements) {
        run(0, count, first);
        return;
    }
    std::exception_ptr failure;
    std::thread other;
    try {
        other = std::thread([&] {
            try {
                run(count / 2, count, second);
            } catch (...) {
                failure = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        // No thread to be had: the whole list on this one.
        run(0, count, first);
        return;
    }
    try {
        run(0, count / 2, first);
    } catch (...) {
        other.join();
        throw;
    }
    other.join();
    if (failure) std::rethrow_exception(failure);
}

// Builds one record per element of a parsed list, in order. `build(object, arena)` makes the
// record of one object. Reads the whole list as one tree: the strict way, for a reply the
// element walk below does not take.
template <class Record, class Build>
Result<QList<std::shared_ptr<Record>>> buildRecords(simdjson::dom::array array, std::size_t bodySize, Build build)
{
    std::vector<simdjson::dom::element> elements;
    elements.reserve(array.size());
    for (auto element : array) elements.push_back(element);
    const std::size_t count = elements.size();
    auto run = [&](std::size_t from, std::size_t to, Run<Record>& out) {
        Arena arena(count ? bodySize * (to - from) / count : 0);
        out.records.reserve(qsizetype(to - from));
        for (std::size_t i = from; i < to; ++i) {
            simdjson::dom::object object;
            if (elements[i].get_object().get(object)) {
                out.error = notAnObject(qsizetype(i));
                return;
            }
            auto record = build(object, arena);
            if (!record) {
                out.error = elementError(qsizetype(i), record.error());
                return;
            }
            out.records.push_back(std::move(*record));
        }
    };
    Run<Record> first, second;
    inHalves<Record>(count, run, first, second);
    return joined(first, second);
}

}  // namespace

struct ListParser::Parsers {
    // One of each per building thread: the parser of a batch of objects, and the batch.
    simdjson::dom::parser elements[2];
    std::vector<char> batches[2];
};

ListParser::ListParser() : parsers_(std::make_unique<Parsers>()) {}
ListParser::~ListParser() = default;

namespace {

bool isJsonBlank(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

#if !defined(__SSE2__)

// The first quote or bracket ({ } [ ] ") at or after `p`, or `end`.
const char* nextMark(const char* p, const char* end)
{
    for (; p < end; ++p)
        if (*p == '"' || *p == '{' || *p == '}' || *p == '[' || *p == ']') return p;
    return end;
}

// Past the closing quote of the string whose inside starts at `p`, or null when it never
// closes.
const char* stringEnd(const char* p, const char* end)
{
    while (p < end) {
        while (p < end && *p != '"' && *p != '\\') ++p;
        if (p >= end) return nullptr;
        if (*p == '"') return p + 1;
        p += 2;  // an escape: the next character never ends the string
    }
    return nullptr;
}

// Past the bracket that closes the object opening at `p`, following strings and nesting;
// null when the text ends first.
const char* objectEnd(const char* p, const char* end)
{
    int depth = 0;
    while ((p = nextMark(p, end)) < end) {
        switch (*p) {
            case '"':
                p = stringEnd(p + 1, end);
                if (!p) return nullptr;
                continue;
            case '{':
            case '[':
                ++depth;
                break;
            default:
                if (--depth == 0) return p + 1;
        }
        ++p;
    }
    return nullptr;
}

#endif

// True when only blanks lie in [p, end), with exactly one comma among them when `comma`.
bool onlyBlanksBetween(const char* p, const char* end, bool comma)
{
    bool seen = false;
    for (; p < end; ++p) {
        if (isJsonBlank(*p)) continue;
        if (*p != ',' || !comma || seen) return false;
        seen = true;
    }
    return seen == comma;
}

#if defined(__SSE2__)

// One bit per byte of a 64-byte block.
struct BlockBits {
    std::uint64_t quote = 0, backslash = 0, open = 0, close = 0;
};

BlockBits blockBits(const char* p)
{
    // '{' '}' '[' ']' differ from 0x5B and 0x5D only in the 0x20 bit.
    const __m128i caseless = _mm_set1_epi8(char(0xDF)), open = _mm_set1_epi8(0x5B), close = _mm_set1_epi8(0x5D),
                  quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
    BlockBits bits;
    for (int k = 0; k < 4; ++k) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        const __m128i folded = _mm_and_si128(b, caseless);
        const auto mask = [k](__m128i eq) { return std::uint64_t(unsigned(_mm_movemask_epi8(eq))) << (16 * k); };
        bits.quote |= mask(_mm_cmpeq_epi8(b, quote));
        bits.backslash |= mask(_mm_cmpeq_epi8(b, backslash));
        bits.open |= mask(_mm_cmpeq_epi8(folded, open));
        bits.close |= mask(_mm_cmpeq_epi8(folded, close));
    }
    return bits;
}

// The bytes a backslash escapes, given the block's backslashes; `carry` says whether the
// previous block ended in an unfinished escape and is updated for the next one. (A run of
// backslashes escapes every second byte from its start; the byte after an odd run is escaped.)
std::uint64_t escapedBits(std::uint64_t backslash, std::uint64_t& carry)
{
    if (!backslash) {
        const std::uint64_t escaped = carry;
        carry = 0;
        return escaped;
    }
    backslash &= ~carry;
    const std::uint64_t followsEscape = backslash << 1 | carry;
    constexpr std::uint64_t even = 0x5555555555555555ull;
    const std::uint64_t oddStarts = backslash & ~even & ~followsEscape;
    std::uint64_t startsOnEven = 0;
    carry = __builtin_add_overflow(oddStarts, backslash, &startsOnEven) ? 1 : 0;
    return (even ^ (startsOnEven << 1)) & followsEscape;
}

// Bit i set when an odd number of bits at or below i are set: the bytes inside strings,
// given the quotes that open and close them.
std::uint64_t prefixXor(std::uint64_t x)
{
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
}

#endif

// Where each element of a list reply lies in the body: one scan of the text that follows
// strings and nesting and builds nothing. Nothing when the reply is not a list of objects
// with only blanks and commas between them; the strict reading then gives its outcome.
// What lies inside an object is not checked: the object's own parse does that.
std::optional<std::vector<std::string_view>> objectSpans(std::string_view body)
{
    const char* const base = body.data();
    const char* const end = base + body.size();
    const char* p = base;
    while (p < end && isJsonBlank(*p)) ++p;
    if (p == end || *p != '[') return std::nullopt;
    ++p;
    std::vector<std::string_view> spans;
    const char* gapFrom = p;  // past the list's '[' or the last element
    const char* closing = nullptr;
#if defined(__SSE2__)
    // 64 bytes at a time: the quotes not escaped give the bytes inside strings, and the
    // brackets outside them are walked one by one (a few per object).
    int depth = 0;
    const char* start = nullptr;
    std::uint64_t escapeCarry = 0, inString = 0;
    char tail[64];
    for (const char* block = p; block < end && !closing; block += 64) {
        const char* bytes = block;
        if (end - block < 64) {
            std::memset(tail, ' ', sizeof tail);
            std::memcpy(tail, block, std::size_t(end - block));
            bytes = tail;
        }
        const BlockBits bits = blockBits(bytes);
        const std::uint64_t quotes = bits.quote & ~escapedBits(bits.backslash, escapeCarry);
        const std::uint64_t strings = prefixXor(quotes) ^ inString;
        inString = std::uint64_t(std::int64_t(strings) >> 63);
        for (std::uint64_t marks = (bits.open | bits.close) & ~strings; marks; marks &= marks - 1) {
            const char* at = block + __builtin_ctzll(marks);
            if (*at == '{' || *at == '[') {
                if (depth++ == 0) {
                    if (*at != '{' || !onlyBlanksBetween(gapFrom, at, !spans.empty())) return std::nullopt;
                    start = at;
                }
            } else if (depth == 0) {
                closing = at;  // the list's own bracket, or a stray one
                break;
            } else if (--depth == 0) {
                spans.emplace_back(start, std::size_t(at + 1 - start));
                gapFrom = at + 1;
            }
        }
    }
#else
    for (p = gapFrom; !closing;) {
        while (p < end && isJsonBlank(*p)) ++p;
        if (p < end && *p == ']') {
            closing = p;
            break;
        }
        if (p < end && *p == ',' && !spans.empty()) ++p;
        while (p < end && isJsonBlank(*p)) ++p;
        if (p == end || *p != '{' || !onlyBlanksBetween(gapFrom, p, !spans.empty())) return std::nullopt;
        const char* const start = p;
        p = objectEnd(p, end);
        if (!p) return std::nullopt;
        spans.emplace_back(start, std::size_t(p - start));
        gapFrom = p;
    }
#endif
    if (!closing || *closing != ']' || !onlyBlanksBetween(gapFrom, closing, false)) return std::nullopt;
    for (p = closing + 1; p < end; ++p)
        if (!isJsonBlank(*p)) return std::nullopt;
    return spans;
}

// How many bytes of consecutive objects are parsed together: enough that a parse's own cost
// is spread over many objects, few enough that the parser's memory stays small.
constexpr std::size_t kBatchBytes = 128 * 1024;

// The list reply `body` read a batch of objects at a time: the objects, copied with the
// commas between them into a small list of their own, are parsed together, made into records
// and forgotten. Nothing when the reply must be read the strict way instead (see
// objectSpans, and a batch that turns out not to be well-formed).
template <class Record, class Build>
std::optional<Result<QList<std::shared_ptr<Record>>>> readByElement(ListParser::Parsers& parsers, std::string_view body,
                                                                    Build build)
{
    const std::optional<std::vector<std::string_view>> spans = objectSpans(body);
    if (!spans) return std::nullopt;
    const std::size_t count = spans->size();
    auto run = [&](std::size_t from, std::size_t to, Run<Record>& out) {
        const int half = from == 0 ? 0 : 1;
        simdjson::dom::parser& parser = parsers.elements[half];
        std::vector<char>& batch = parsers.batches[half];
        auto endOf = [&](std::size_t i) { return (*spans)[i].data() + (*spans)[i].size(); };
        std::size_t bytes = 0;
        if (to > from) bytes = std::size_t(endOf(to - 1) - (*spans)[from].data());
        Arena arena(bytes);
        out.records.reserve(qsizetype(to - from));
        for (std::size_t first = from; first < to;) {
            std::size_t last = first + 1;  // one past the batch
            while (last < to && std::size_t(endOf(last) - (*spans)[first].data()) <= kBatchBytes) ++last;
            const char* const start = (*spans)[first].data();
            const std::size_t length = std::size_t(endOf(last - 1) - start);
            batch.resize(length + 2 + simdjson::SIMDJSON_PADDING);
            batch[0] = '[';
            std::memcpy(batch.data() + 1, start, length);
            batch[length + 1] = ']';
            simdjson::dom::element root;
            simdjson::dom::array array;
            if (parser.parse(batch.data(), length + 2, false).get(root) || root.get_array().get(array) ||
                array.size() != last - first) {
                out.malformed = true;
                return;
            }
            std::size_t i = first;
            for (simdjson::dom::element element : array) {
                const std::size_t index = i++;
                // After a failed element the rest is still parsed: an ill-formed one further
                // on makes the whole reply ill-formed, which outranks the failure.
                if (out.error) continue;
                simdjson::dom::object object;
                if (element.get_object().get(object)) {
                    out.malformed = true;
                    return;
                }
                auto record = build(object, arena);
                if (!record) {
                    out.error = elementError(qsizetype(index), record.error());
                    out.records.clear();
                    continue;
                }
                out.records.push_back(std::move(*record));
            }
            first = last;
        }
    };
    Run<Record> first, second;
    inHalves<Record>(count, run, first, second);
    if (first.malformed || second.malformed) return std::nullopt;
    return joined(first, second);
}

// Reads a list reply into records: a batch of objects at a time, or — for every reply that
// way leaves — as one tree (from a padded copy of the body unless it is `padded`).
template <class Record, class Build>
Result<QList<std::shared_ptr<Record>>> readList(std::string_view body, ListParser* given, bool padded, Build build)
{
    std::unique_ptr<ListParser> own;
    ListParser& parser = given ? *given : *(own = std::make_unique<ListParser>());
    if (auto read = readByElement<Record>(parser.parsers(), body, build)) return std::move(*read);
    simdjson::dom::parser whole;
    auto array = parseList(whole, body, padded);
    if (!array) return array.error();
    return buildRecords<Record>(*array, body.size(), build);
}

}  // namespace

bool replyWasList(const Error& error)
{
    return error.code != ErrorCode::NotJson && error.code != ErrorCode::WrongShape;
}

Result<CategoryList> readCategories(std::string_view body, ContentsType kind, const PseudoCategoryTexts& texts,
                                    ListParser* parser, bool padded)
{
    if (kind != ContentsType::movie && kind != ContentsType::series && kind != ContentsType::channel)
        return CategoryList();
    static constexpr KeySlot keys[] = {{"category_id", 0}, {"category_name", 1}};
    auto list = readList<CategoryModel>(body, parser, padded, [](simdjson::dom::object object, Arena& arena) {
        JsonValue vals[2];
        collect(object, keys, vals);
        return CategoryModel::fromFields({vals[0], vals[1]}, &arena);
    });
    if (!list) return list.error();
    return withPseudoCategories(*list, kind, texts);
}

Result<ContentList> readContents(std::string_view body, ContentsType kind, const CatalogMarks& marks,
                                 ListParser* parser, bool padded)
{
    if (kind != ContentsType::movie && kind != ContentsType::series) return ContentList();
    enum { Id, Category, Name, Icon, Rating, Extension, Added, Trailer, Tmdb, SlotCount };
    static constexpr KeySlot movieKeys[] = {
        {"stream_id", Id},     {"category_id", Category}, {"name", Name},
        {"stream_icon", Icon}, {"rating", Rating},        {"container_extension", Extension},
        {"added", Added},      {"trailer", Trailer},      {"tmdb", Tmdb}};
    static constexpr KeySlot seriesKeys[] = {
        {"series_id", Id},        {"category_id", Category},    {"name", Name},
        {"cover", Icon},          {"rating", Rating},           {"container_extension", Extension},
        {"last_modified", Added}, {"youtube_trailer", Trailer}, {"tmdb", Tmdb}};
    const bool movies = kind == ContentsType::movie;
    const CommaList& favorites = marks.favorites(kind);
    const CommaList& watched = marks.watched(kind);
    const bool anyMarks = !favorites.isEmpty() || !watched.isEmpty() || (movies && !marks.continueMovies.isEmpty());

    return readList<ContentModel>(body, parser, padded, [&](simdjson::dom::object object, Arena& arena) {
        JsonValue vals[SlotCount];
        if (movies)
            collect(object, movieKeys, vals);
        else
            collect(object, seriesKeys, vals);

        ContentModel::Fields f;
        std::string category, rating, extension;
        f.id = vals[Id];
        f.category_id = integerAsText(vals[Category], category);
        f.title = vals[Name];
        f.icon = vals[Icon];
        // "rating" arrives as text of its value, "0" when absent.
        if (vals[Rating].isAbsent()) {
            f.rating = JsonValue::utf8("0");
        } else if (vals[Rating].isString()) {
            f.rating = vals[Rating];
        } else {
            rules::appendTextOf(rating, vals[Rating]);
            f.rating = JsonValue::utf8(rating);
        }
        f.extension = vals[Extension].isAbsent() ? JsonValue::utf8("mp4") : integerAsText(vals[Extension], extension);
        f.added = vals[Added];  // absent and "" both end as "0"
        f.trailer = vals[Trailer];
        f.tmdb = vals[Tmdb];
        f.liked = JsonValue::boolean(false);
        f.watched = JsonValue::boolean(false);
        f.progress = JsonValue::real(0.0);
        if (anyMarks) {
            std::string scratch;
            const std::string_view id = textOfUtf8(f.id, scratch);
            f.liked = JsonValue::boolean(favorites.contains(id));
            f.watched = JsonValue::boolean(watched.contains(id));
            f.progress = JsonValue::real(movies ? marks.continueMovies.progressOf(id) : 0.0);
        }
        return ContentModel::fromFields(f, &arena);
    });
}

Result<ChannelList> readChannels(std::string_view body, const CatalogMarks& marks, ListParser* parser, bool padded)
{
    enum { Id, Name, Type, Icon, Added, Extension, Archive, Category, M3u, Epg, SlotCount };
    static constexpr KeySlot keys[] = {{"stream_id", Id},       {"name", Name},
                                       {"stream_type", Type},   {"stream_icon", Icon},
                                       {"added", Added},        {"container_extension", Extension},
                                       {"tv_archive", Archive}, {"category_id", Category},
                                       {"m3u_url", M3u},        {"epg_channel_id", Epg}};
    const CommaList& favorites = marks.favoriteChannels;
    const CommaList& watched = marks.watchedChannels;

    return readList<ChannelModel>(body, parser, padded, [&](simdjson::dom::object object, Arena& arena) {
        JsonValue vals[SlotCount];
        collect(object, keys, vals);
        std::string category;
        ChannelModel::Fields f{vals[Id],
                               vals[Name],
                               vals[Type],
                               vals[Icon],
                               vals[Added],
                               vals[Extension],
                               vals[Archive],
                               integerAsText(vals[Category], category),
                               vals[M3u],
                               {},
                               {}};
        std::string scratch;
        const std::string_view id = textOfUtf8(f.stream_id, scratch);
        f.liked = JsonValue::boolean(favorites.contains(id));
        f.watched = JsonValue::boolean(watched.contains(id));
        auto record = ChannelModel::fromFields(f, &arena);
        // The channel's key in the provider's XMLTV guide (null for channels without one).
        if (record.ok() && vals[Epg].isString()) (*record)->epgId = rules::recordTextOf(vals[Epg], {}, &arena);
        return record;
    });
}

namespace {

// "yyyy-MM-dd HH:mm:ss" in `zone` (local time when none) as Unix seconds.
std::optional<qint64> parseListingTime(const JsonValue& value, const std::optional<QTimeZone>& zone)
{
    if (!value.isString()) return std::nullopt;
    const QString text = textOf(value);
    QDateTime time = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!time.isValid()) return std::nullopt;
    if (zone) time.setTimeZone(*zone);
    return time.toSecsSinceEpoch();
}

}  // namespace

Result<ProgramGuide> readPrograms(std::string_view body, qint64 nowSecs, qint64 serverTimeOffset,
                                  const std::optional<QTimeZone>& zone)
{
    simdjson::dom::parser parser;
    auto root = parseJson(parser, body);
    if (!root) return root.error();
    simdjson::dom::object object;
    if (root->get_object().get(object)) return wrongShape(QStringLiteral("the programme guide is not an object"));
    ProgramGuide guide;
    simdjson::dom::element listings;
    bool found = false;
    for (auto field : object) {
        if (field.key == "epg_listings") {
            listings = field.value;
            found = !field.value.is_null();
        }
    }
    if (!found) return guide;
    simdjson::dom::array array;
    if (listings.get_array().get(array)) return wrongShape(QStringLiteral("\"epg_listings\" is not a list"));

    ProgramList programs;
    programs.reserve(qsizetype(array.size()));
    qsizetype index = 0;
    for (auto element : array) {
        simdjson::dom::object listing;
        if (element.get_object().get(listing)) return notAnObject(index);
        JsonMap map(listing);
        const auto start = parseListingTime(map.get("start"), zone);
        const auto stop = parseListingTime(map.get("end"), zone);
        if (!start || !stop)
            return Error{
                ErrorCode::BadValue,
                QStringLiteral("listing %1: \"start\" and \"end\" must be dates like 2024-01-31 20:00:00").arg(index)};
        const qint64 startSecs = *start + serverTimeOffset;
        const qint64 stopSecs = *stop + serverTimeOffset;
        map.set("start_timestamp", JsonValue::integer(startSecs));
        map.set("stop_timestamp", JsonValue::integer(stopSecs));
        auto program = ProgramModel::fromJson(map);
        if (!program) return elementError(index, program.error());
        if (!guide.currentProgram && startSecs < nowSecs && stopSecs > nowSecs) guide.currentProgram = *program;
        programs.push_back(std::move(*program));
        ++index;
    }
    guide.programs = std::move(programs);
    return guide;
}

std::optional<QString> decodeProgramText(const QString& base64)
{
    auto decoded = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return QString::fromUtf8(*decoded);
}

Result<DetailsInfo> readDetailsInfo(std::string_view body, ContentsType kind)
{
    simdjson::dom::parser parser;
    auto root = parseJson(parser, body);
    if (!root) return root.error();
    simdjson::dom::object object;
    if (root->get_object().get(object)) return wrongShape(QStringLiteral("the details reply is not an object"));
    DetailsInfo details;
    simdjson::dom::object info;
    bool hasInfo = false;
    for (auto field : object)
        if (field.key == "info") hasInfo = !field.value.get_object().get(info);  // the last "info" counts
    if (!hasInfo) return details;
    details.hasInfo = true;
    const JsonMap map(info);
    struct Read {
        const char* key;
        QString* target;
    } reads[] = {{"description", &details.plot},
                 {"youtube_trailer", &details.trailer},
                 {kind == ContentsType::series ? "cover" : "cover_big", &details.backdrop},
                 {"releasedate", &details.releaseDate}};
    for (const auto& r : reads) {
        auto value = rules::text(map.get(r.key), r.key, QString());
        if (!value) return value.error();
        *r.target = std::move(*value);
    }
    return details;
}

namespace {

// Dart-style int.parse of a season key: optional sign, decimal digits.
std::optional<long long> parseSeasonKey(std::string_view key)
{
    long long value = 0;
    std::string_view digits = key;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

struct EpisodeGroup {
    std::string key;
    simdjson::dom::array episodes;
};

// The provider's "seasons" list, each element a season record.
Result<SeasonList> readProviderSeasons(simdjson::dom::element seasonsValue, bool hasSeasons)
{
    simdjson::dom::array seasonArray;
    if (!hasSeasons || seasonsValue.get_array().get(seasonArray))
        return wrongShape(QStringLiteral("\"seasons\" is not a list"));
    SeasonList providerSeasons;
    qsizetype index = 0;
    for (auto element : seasonArray) {
        simdjson::dom::object season;
        if (element.get_object().get(season))
            return Error{ErrorCode::TypeError, QStringLiteral("season %1 is not an object").arg(index)};
        auto record = SeasonModel::fromJson(JsonMap(season));
        if (!record)
            return Error{record.error().code, QStringLiteral("season %1: %2").arg(index).arg(record.error().message)};
        providerSeasons.push_back(std::move(*record));
        ++index;
    }
    return providerSeasons;
}

// The provider's seasons by number: the first one listed under a number is the one every
// lookup finds. A reply of hundreds of seasons and thousands of episodes then costs one
// hash lookup per group and per episode instead of a walk of the list.
QHash<QString, SeasonPtr> seasonsByNumber(const SeasonList& providerSeasons)
{
    QHash<QString, SeasonPtr> seasonByNumber;
    seasonByNumber.reserve(providerSeasons.size());
    for (const auto& s : providerSeasons)
        if (!seasonByNumber.contains(s->seasonNumber)) seasonByNumber.insert(s->seasonNumber, s);
    return seasonByNumber;
}

// The groups of episodes, in order: an object of lists keyed by season, or a list of lists
// whose first episode names the season.
Result<std::vector<EpisodeGroup>> readEpisodeGroups(simdjson::dom::element episodesValue, bool hasEpisodes)
{
    if (!hasEpisodes) return wrongShape(QStringLiteral("\"episodes\" is missing"));
    std::vector<EpisodeGroup> groups;
    simdjson::dom::object episodeObject;
    simdjson::dom::array episodeLists;
    std::string scratch;
    if (!episodesValue.get_object().get(episodeObject)) {
        for (auto field : episodeObject) {
            simdjson::dom::array list;
            if (field.value.get_array().get(list))
                return wrongShape(QStringLiteral("the episodes of season \"%1\" are not a list")
                                      .arg(QString::fromUtf8(field.key.data(), qsizetype(field.key.size()))));
            groups.push_back({std::string(field.key), list});
        }
    } else if (!episodesValue.get_array().get(episodeLists)) {
        for (auto inner : episodeLists) {
            simdjson::dom::array list;
            if (inner.get_array().get(list))
                return wrongShape(QStringLiteral("\"episodes\" is neither an object nor a list of lists"));
            simdjson::dom::element first;
            simdjson::dom::object firstObject;
            if (list.at(0).get(first) || first.get_object().get(firstObject))
                return wrongShape(QStringLiteral("a group of episodes has no first episode"));
            groups.push_back({std::string(textOfUtf8(JsonMap(firstObject).get("season"), scratch)), list});
        }
    } else {
        return wrongShape(QStringLiteral("\"episodes\" is neither an object nor a list of lists"));
    }
    return groups;
}

// Turns the episodes of one series into records with the user's marks. Holds the scratch
// texts that every episode reuses.
class EpisodeReader {
public:
    EpisodeReader(const ContentModel& series, const CatalogMarks& marks, const QString& seasonWord,
                  const QHash<QString, SeasonPtr>& seasonByNumber)
        : series_(series),
          marks_(marks),
          seasonWord_(seasonWord),
          seasonByNumber_(seasonByNumber),
          seriesIdUtf8_(series.id.toUtf8()),
          seriesTitleUtf8_(series.title.toUtf8())
    {}

    // The season of a group: the provider's season of that number, else one made for it
    // (titled with the season word, the series' picture as cover).
    Result<SeasonPtr> seasonOf(const EpisodeGroup& group, const QString& key) const
    {
        if (SeasonPtr season = seasonByNumber_.value(key)) return season;
        const auto number = parseSeasonKey(group.key);
        if (!number) return Error{ErrorCode::BadValue, QStringLiteral("season key \"%1\" is not a number").arg(key)};
        const QString name = seasonWord_ + QLatin1Char(' ') + key;
        const QString cover = series_.icon.toString();
        JsonMap map{{"name", JsonValue::text(name)},
                    {"season_number", JsonValue::integer(*number)},
                    {"cover", JsonValue::text(cover)}};
        auto record = SeasonModel::fromJson(map);
        if (!record) return record.error();
        return std::move(*record);
    }

    // One episode of the group keyed `key`, at `position` in it.
    Result<EpisodePtr> read(simdjson::dom::element element, qsizetype position, const QString& key)
    {
        simdjson::dom::object episode;
        if (element.get_object().get(episode))
            return Error{ErrorCode::TypeError,
                         QStringLiteral("episode %1 of season \"%2\" is not an object").arg(position).arg(key)};
        JsonMap map(episode);
        QString image, overview;
        pictureAndOverview(episode, map, image, overview);
        const bool useSeriesTitle = needsSeriesTitle(map);

        const std::string_view episodeId = textOfUtf8(map.get("id"), idScratch_);
        markKey_.assign(seriesIdUtf8_.constData(), std::size_t(seriesIdUtf8_.size()));
        markKey_ += '-';
        markKey_ += episodeId;
        resumeKey_.assign(seriesIdUtf8_.constData(), std::size_t(seriesIdUtf8_.size()));
        resumeKey_ += ':';
        resumeKey_ += episodeId;

        map.set("series_id", JsonValue::utf8(series_.id.utf8()))
            .set("movie_image", JsonValue::text(image))
            .set("overview", JsonValue::text(overview))
            .set("liked", JsonValue::boolean(marks_.favoriteEpisodes.contains(markKey_)))
            .set("watched", JsonValue::boolean(marks_.watchedEpisodes.contains(markKey_)))
            .set("progress", JsonValue::real(marks_.continueEpisodes.progressOf(resumeKey_)));
        if (useSeriesTitle) map.set("title", JsonValue::utf8(titleText_));
        auto record = EpisodeModel::fromJson(map);
        if (!record)
            return Error{
                record.error().code,
                QStringLiteral("episode %1 of season \"%2\": %3").arg(position).arg(key, record.error().message)};
        return std::move(*record);
    }

private:
    // Without "info" the picture is its season's cover (the series' picture when the season
    // is unknown); with it, the episode's own data, where a value that is not text reads as "".
    void pictureAndOverview(simdjson::dom::object episode, const JsonMap& map, QString& image, QString& overview) const
    {
        const JsonValue info = map.get("info");
        if (info.isAbsent()) {
            const JsonValue seasonValue = map.get("season");
            image = series_.icon.toString();
            if (seasonValue.isString()) {
                if (const SeasonPtr s = seasonByNumber_.value(textOf(seasonValue))) image = s->cover;
            }
            return;
        }
        simdjson::dom::object infoObject;
        simdjson::dom::element infoElement;
        for (auto field : episode)
            if (field.key == "info") infoElement = field.value;
        if (!infoElement.get_object().get(infoObject)) {
            const JsonMap infoMap(infoObject);
            const JsonValue o = infoMap.get("overview");
            const JsonValue i = infoMap.get("movie_image");
            if (o.isString()) overview = textOf(o);
            if (i.isString()) image = textOf(i);
        }
    }

    // An episode without a title (or with an empty one) is titled "<series>-<episode_num>",
    // left in titleText_.
    bool needsSeriesTitle(const JsonMap& map)
    {
        const JsonValue titleValue = map.get("title");
        bool useSeriesTitle = titleValue.isAbsent();
        if (!useSeriesTitle) {
            std::string t;
            useSeriesTitle = textOfUtf8(titleValue, t).empty();
        }
        if (useSeriesTitle) {
            titleText_.assign(seriesTitleUtf8_.constData(), std::size_t(seriesTitleUtf8_.size()));
            titleText_ += '-';
            const JsonValue number = map.get("episode_num");
            if (!number.isAbsent()) rules::appendTextOf(titleText_, number);
        }
        return useSeriesTitle;
    }

    const ContentModel& series_;
    const CatalogMarks& marks_;
    const QString& seasonWord_;
    const QHash<QString, SeasonPtr>& seasonByNumber_;
    const QByteArray seriesIdUtf8_;
    const QByteArray seriesTitleUtf8_;
    std::string idScratch_, markKey_, resumeKey_, titleText_;
};

}  // namespace

Result<SeriesEpisodes> readSeriesEpisodes(std::string_view body, const ContentModel& series, const CatalogMarks& marks,
                                          const QString& seasonWord)
{
    simdjson::dom::parser parser;
    auto root = parseJson(parser, body);
    if (!root) return root.error();
    simdjson::dom::object object;
    if (root->get_object().get(object)) return wrongShape(QStringLiteral("the series details are not an object"));

    simdjson::dom::element seasonsValue, episodesValue;
    bool hasSeasons = false, hasEpisodes = false;
    for (auto field : object) {
        if (field.key == "seasons") {
            seasonsValue = field.value;
            hasSeasons = !field.value.is_null();
        } else if (field.key == "episodes") {
            episodesValue = field.value;
            hasEpisodes = !field.value.is_null();
        }
    }

    auto providerSeasons = readProviderSeasons(seasonsValue, hasSeasons);
    if (!providerSeasons) return providerSeasons.error();
    const QHash<QString, SeasonPtr> seasonByNumber = seasonsByNumber(*providerSeasons);
    auto groups = readEpisodeGroups(episodesValue, hasEpisodes);
    if (!groups) return groups.error();

    EpisodeReader reader(series, marks, seasonWord, seasonByNumber);
    SeriesEpisodes out;
    for (const auto& group : *groups) {
        const QString key = QString::fromUtf8(group.key.data(), qsizetype(group.key.size()));
        auto season = reader.seasonOf(group, key);
        if (!season) return season.error();
        out.seasons.push_back(*season);
        qsizetype position = 0;
        for (auto element : group.episodes) {
            auto episode = reader.read(element, position, key);
            if (!episode) return episode.error();
            out.episodes.push_back(std::move(*episode));
            ++position;
        }
    }
    return out;
}

}  // namespace tavlo::xtream
