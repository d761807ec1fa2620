#pragma once
// Programme guides in the XMLTV format, for M3U playlists: a streaming reader that keeps only
// the programmes of the playlist's channels within a time window, the kept guide with its
// compact saved form, and the answer for one channel shaped like the Xtream Codes guide.
//
// The reader is fed the document in pieces of any size (plain XML or gzip, told apart by the
// first two bytes), so its memory stays bounded whatever the size of the guide: besides what
// it keeps, it holds one piece, one unfinished tag and the texts of the programme being read.
// No network, no storage; one reader belongs to one thread at a time.
#include "models/channel_model.h"
#include "models/program_model.h"
#include "models/result.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tavlo::xmltv {

// An XMLTV time, "YYYYMMDDhhmmss +hhmm", as Unix seconds. Also taken: missing seconds
// (YYYYMMDDhhmm) or more (down to YYYYMMDD), no zone (UTC), "+hh:mm", "+hh", blanks around,
// and the zone names with a fixed offset: Z, UT, UTC, GMT, WET, BST, WEST, CET, MET (+1),
// CEST, MEST, EET (+2), EEST, MSK (+3), EST, EDT, CST, CDT, MST, MDT, PST, PDT, AKST, AKDT,
// HST (any case). Anything else (another name, a date or time out of range) gives nothing.
std::optional<qint64> parseTime(std::string_view text);

// [from, to) in Unix seconds.
struct Window {
    qint64 from = 0;
    qint64 to = 0;
    bool overlaps(qint64 start, qint64 stop) const { return start < to && stop > from; }
};
// The live screens' window: from the start of yesterday to the end of the day after
// tomorrow, in the local time of `now`.
Window liveWindow(const QDateTime& now);

// A channel's key in a guide: its text case-folded and without any blanks, UTF-8 (so
// "BBC One HD" and "bbc onehd" meet).
std::string foldKey(std::string_view utf8);
std::string foldKey(const QString& text);

// The channels a guide is read for: each playlist channel by its tvg-id and by its name, so
// one without a tvg-id (or with one the guide does not know) can match by name. Or every
// channel of the guide (all()), each under its own id.
class ChannelKeys {
public:
    ChannelKeys() = default;
    static ChannelKeys ofChannels(const ChannelList& channels);
    static ChannelKeys all();
    // One playlist channel; either key may be empty.
    void addChannel(std::string_view epgId, std::string_view name);
    bool takesAll() const { return all_; }
    const std::vector<std::string>& keys() const { return keys_; }
    // Index of a folded key, or -1.
    int indexOf(std::string_view folded) const;
    // Adds a folded key (the reader adds each guide channel's id when it takes all).
    int addKey(std::string folded);
    // The key indices of each playlist channel (-1 for a missing key).
    const std::vector<std::pair<int, int>>& channels() const { return channels_; }
    // Tells a saved guide's channel set apart from another's: the same keys give the same
    // number, in any order.
    std::uint64_t fingerprint() const;

private:
    bool all_ = false;
    std::vector<std::string> keys_;
    std::unordered_map<std::string, int> index_;
    std::vector<std::pair<int, int>> channels_;
};

// The kept programmes, per channel key in time order. Texts are UTF-8; the programmes of a
// key do not overlap at their starts (a repeated start is kept once).
class Guide {
public:
    // A text of the guide's pool: one pointer to its four-byte length and its bytes (null
    // for ""), so that a programme stays small. Reads as a std::string_view.
    class Text {
    public:
        Text() = default;
        explicit Text(const char* lengthAndBytes) : at_(lengthAndBytes) {}
        std::size_t size() const
        {
            if (!at_) return 0;
            std::uint32_t n = 0;
            std::memcpy(&n, at_, sizeof n);
            return n;
        }
        bool empty() const { return size() == 0; }
        const char* data() const { return at_ ? at_ + sizeof(std::uint32_t) : ""; }
        std::string_view view() const { return std::string_view(data(), size()); }
        operator std::string_view() const { return view(); }
        friend bool operator==(const Text& a, std::string_view b) { return a.view() == b; }

    private:
        const char* at_ = nullptr;
    };
    struct Programme {
        qint64 start = 0;
        qint64 stop = 0;
        Text title;
        Text description;
    };
    struct Channel {
        std::vector<Programme> programmes;
        qint64 firstId = 0;  // programme ids: firstId + position, unique in the guide
    };

    Guide();
    ~Guide();
    Guide(Guide&&) noexcept;
    Guide& operator=(Guide&&) noexcept;

    Window window;
    std::uint64_t keysFingerprint = 0;  // ChannelKeys::fingerprint of the set it was read for
    QString savedAt;                    // free text kept with the saved form (the saving date)

    const std::map<std::string, Channel>& channels() const { return channels_; }
    // The programmes of a folded key, or null.
    const Channel* find(std::string_view foldedKey) const;
    // A playlist channel's programmes: by its tvg-id, else by its name (tvg-name or, when
    // that differs, the display name); null when none is in the guide.
    const Channel* find(const ChannelModel& channel) const;
    std::size_t programmeCount() const;

    // The saved form: one JSON object (UTF-8 text, so it can be stored as a text value),
    //   {"format":"tavlo-xmltv","version":1,"savedAt":"…","from":S,"to":S,"keys":"<hex>",
    //    "channels":{"<key>":[[start,stop,"title","description"],…],…}}
    // with Unix seconds. decode() checks every part and answers an error for anything else.
    std::string encode() const;
    // Descriptions are read back within `descriptionBudget` (see keepDescription).
    static Result<Guide> decode(std::string_view json, std::size_t descriptionBudget = kDescriptionBudget);

    // Building (the reader and decode). Texts must be valid UTF-8; one that repeats is kept
    // once.
    Text keepText(std::string_view utf8);
    // A description, kept only while the texts kept so far take less than
    // `descriptionBudget` bytes (one the guide already holds is always given): past it a
    // programme keeps its times and title, so that a guide of very many channels with long
    // descriptions that never repeat cannot take the memory of the whole program. Empty
    // when it was not kept.
    Text keepDescription(std::string_view utf8);
    std::size_t descriptionBudget = kDescriptionBudget;
    static constexpr std::size_t kDescriptionBudget = std::size_t(64) << 20;
    std::size_t descriptionsDropped() const { return descriptionsDropped_; }
    std::size_t textBytes() const;
    std::vector<Programme>& programmesOf(const std::string& key);
    // Sorts each channel, drops repeated starts, gives a programme without a stop the start of
    // the next one and drops what then lies outside the window; numbers the programmes.
    // Answers how many were dropped for want of a stop.
    std::size_t finish();

private:
    class TextPool;
    std::unique_ptr<TextPool> pool_;
    std::map<std::string, Channel> channels_;
    std::size_t descriptionsDropped_ = 0;
};

// A channel's guide as the live screens take it: every kept programme as a ProgramModel in
// time order (id unique in the guide, title and description Base64 of the UTF-8 text,
// start and stop as Unix-seconds text) and the one on air at `nowSecs` (start <= now < stop).
// An M3U channel's tvg-shift moves every time; with an M3U archive (catchup) a programme
// that has begun, and began within catchup-days, has archive (others none).
// `programs` is absent when the guide does not know the channel.
struct ChannelPrograms {
    std::optional<ProgramList> programs;
    ProgramPtr currentProgram;
};
ChannelPrograms programsOf(const Guide& guide, const ChannelModel& channel, qint64 nowSecs);

enum class Outcome {
    complete,    // the document was read to the end of its root element
    incomplete,  // it stopped early (cut mid-element, cut gzip stream); what was read is kept
    failed,      // not an XMLTV document, damaged gzip data or an element beyond the limits
};

struct Summary {
    qint64 channelsMatched = 0;  // playlist channels that found a guide channel (all of the
                                 // guide's channels when the reader takes all)
    qint64 programmesKept = 0;
    qint64 programmesSkipped = 0;    // of matched channels: bad start or stop, or no stop at all
    qint64 descriptionsDropped = 0;  // kept without their description: the guide's texts
                                     // had reached Guide::descriptionBudget
    qint64 bytesRead = 0;            // as fed (compressed for gzip)
    qint64 xmlBytes = 0;             // after decompression
};

class Reader {
public:
    struct Limits {
        std::size_t maxTagBytes = std::size_t(4) << 20;             // one tag, comment, CDATA section, ...
        std::size_t maxTextBytes = 8192;                            // a title or description is cut here
        std::size_t descriptionBudget = Guide::kDescriptionBudget;  // see Guide::keepDescription
    };
    Reader(ChannelKeys keys, Window window);
    Reader(ChannelKeys keys, Window window, Limits limits);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Feeds the next bytes of the current document. False once it has failed (the rest of
    // it need not be fed).
    bool feed(const char* data, std::size_t size);
    bool feed(std::string_view bytes) { return feed(bytes.data(), bytes.size()); }
    // Ends the current document and tells how it went; error() says why when not complete.
    Outcome endDocument();
    // Starts another document (a second guide address) for the same guide.
    void beginDocument();
    QString error() const;

    const Summary& summary() const;
    // The guide of every document read (call once, after the last endDocument).
    Guide takeGuide();

private:
    class Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace tavlo::xmltv
