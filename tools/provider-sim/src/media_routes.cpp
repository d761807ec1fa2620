// Streams and pictures: what a player opens once it has chosen something to
// watch, and the artwork lists and details point at.
#include <algorithm>
#include <sstream>
#include <string>

#include "png.h"
#include "replies.h"
#include "surfaces.h"

namespace provsim {

namespace {

using SteadyClock = std::chrono::steady_clock;

// One viewer's live stream: the clip's passes one after another, each unit sent
// when it is due by the clip's own clock, up to a second ahead so the player
// starts at once and keeps a little in hand.
class LiveSource : public BodySource {
public:
    // Units due within the next second are sent immediately, so a new viewer receives about a
    // second of media in its first pieces.
    static constexpr double kLeadSeconds = 1.0;
    // Upper bound on units per next() call: 348 × 188 = 65424 bytes, just under 64 KiB.
    static constexpr size_t kMaxUnitsPerPiece = 348;  // 64 KiB of packets

    explicit LiveSource(std::shared_ptr<const TsLoop> loop) : loop_(std::move(loop)) {}

    // Returns one piece per call, or false to end the stream. It waits in slices until the current
    // unit is due, then gathers consecutive due units into one piece.
    bool next(std::string& out, StreamControl& control) override
    {
        const size_t units = loop_->units();
        // An empty loop ends the stream at once instead of waiting forever.
        if (units == 0) return false;
        for (;;) {
            const double ahead = std::chrono::duration<double>(SteadyClock::now() - started_).count() + kLeadSeconds;
            const double passStart = static_cast<double>(pass_) * loop_->passSeconds();
            // Due time on this viewer's continuous timeline. With passSeconds 10, pass_ 3 and
            // dueAt 2.5, due is 32.5, so the unit goes out once the stream has run 31.5 s.
            const double due = passStart + loop_->dueAt(unit_);
            if (due > ahead) {
                // Sleeps until just past the due time (+1 ms), clamped to 1–200 ms so the clock is
                // re-read often. When pause returns false the stream ends.
                const int ms = static_cast<int>(std::clamp((due - ahead) * 1000.0 + 1.0, 1.0, 200.0));
                if (!control.pause(ms)) return false;
                continue;
            }
            // The current unit is always sent, so every call makes progress. The piece stops at
            // the end of the pass, at the cap, or at the first unit that is not yet due.
            size_t end = unit_ + 1;
            while (end < units && end - unit_ < kMaxUnitsPerPiece && passStart + loop_->dueAt(end) <= ahead) ++end;
            loop_->append(pass_, unit_, end, out);
            unit_ = end;
            // At the end of a pass, position wraps to unit 0 of the next pass, and that pass
            // number goes to append so the timestamps keep rising.
            if (unit_ == units) {
                unit_ = 0;
                ++pass_;
            }
            return true;
        }
    }

private:
    std::shared_ptr<const TsLoop> loop_;
    // Each viewer's clock starts when its source is built, so every new stream starts at pass 0,
    // unit 0.
    const SteadyClock::time_point started_ = SteadyClock::now();
    uint64_t pass_ = 0;
    size_t unit_ = 0;
};

}  // namespace

// Credentials are checked before the id or file name, so bad credentials answer 401 even on a
// malformed path. Paths matching none of these forms return nullopt.
std::optional<Reply> MediaRoutes::route(const RouteRequest& r)
{
    const httplib::Request& req = r.http;
    if (req.path == "/streaming/timeshift.php") {
        // Only stream and duration are checked, and both must parse as integers; no start time is
        // read.
        if (!s_.credentialsOk(req.get_param_value("username"), req.get_param_value("password"))) return htmlError(401);
        auto id = parseInt(req.get_param_value("stream"));
        if (!id || !parseInt(req.get_param_value("duration"))) return htmlError(400);
        return timeshift(*id, "ts");
    }

    const auto& seg = r.seg;
    if (seg.empty()) return std::nullopt;
    const std::string& head = seg[0];
    // live/USER/PASS/ID.EXT.
    if (head == "live" && seg.size() == 4) {
        if (!s_.credentialsOk(seg[1], seg[2])) return htmlError(401);
        auto f = idAndExtension(seg[3]);
        if (!f) return htmlError(404);
        // The "shift" and "append" archive forms: the live address with utc=START.
        if (req.has_param("utc")) {
            // utc only has to parse as an integer; its value does not change what is served.
            if (!parseInt(req.get_param_value("utc"))) return htmlError(400);
            return timeshift(f->first, f->second);
        }
        return liveStream(f->first, f->second);
    }
    if (head == "guarded" && seg.size() == 4) {
        // A channel that answers only the player its playlist names (User-Agent and Referer).
        if (!s_.credentialsOk(seg[1], seg[2])) return htmlError(401);
        // Both headers must match exactly; otherwise the answer is 403 even with valid
        // credentials.
        if (req.get_header_value("User-Agent") != kGuardedUserAgent ||
            req.get_header_value("Referer") != guardedReferer(s_.links))
            return htmlError(403);
        auto f = idAndExtension(seg[3]);
        return f ? liveStream(f->first, f->second) : htmlError(404);
    }
    if (head == "archive" && seg.size() == 5) {
        // The "default" archive form: BASE/archive/USER/PASS/ID/START-DURATION.ts|.m3u8.
        if (!s_.credentialsOk(seg[1], seg[2])) return htmlError(401);
        auto id = parseInt(seg[3]);
        const size_t dash = seg[4].find('-');
        const size_t dot = seg[4].find('.');
        // Needs "START-DURATION.EXT" with the dash before the first dot and both numbers parsing.
        // "100-3600.ts" yields extension "ts"; "100.ts" has no dash and gets 404.
        if (!id || dash == std::string::npos || dot == std::string::npos || dot < dash ||
            !parseInt(seg[4].substr(0, dash)) || !parseInt(seg[4].substr(dash + 1, dot - dash - 1)))
            return htmlError(404);
        return timeshift(*id, seg[4].substr(dot + 1));
    }
    if (head == "flu" && seg.size() == 3) {
        // Flussonic-style: BASE/flu/ID/mpegts or index.m3u8 live; timeshift_abs-START.ts and
        // index-START-DURATION.m3u8 from the archive.
        auto id = parseInt(seg[1]);
        if (!id) return htmlError(404);
        if (seg[2] == "mpegts") return liveStream(*id, "ts");
        if (seg[2] == "index.m3u8") return liveStream(*id, "m3u8");
        // Both archive forms keep only the id; the start and duration text after the prefix is not
        // checked.
        if (seg[2].rfind("timeshift_abs-", 0) == 0) return timeshift(*id, "ts");
        if (seg[2].rfind("index-", 0) == 0) return timeshift(*id, "m3u8");
        return htmlError(404);
    }
    if ((head == "movie" || head == "series") && seg.size() == 4) {
        if (!s_.credentialsOk(seg[1], seg[2])) return htmlError(401);
        auto f = idAndExtension(seg[3]);
        return f ? vodStream(head == "movie", f->first) : htmlError(404);
    }
    if (head == "timeshift" && seg.size() == 6) {
        if (!s_.credentialsOk(seg[1], seg[2])) return htmlError(401);
        auto f = idAndExtension(seg[5]);
        // seg[3] must parse as an integer; seg[4] is not examined.
        if (!f || !parseInt(seg[3])) return htmlError(404);
        return timeshift(f->first, f->second);
    }
    if (head == "hls" && seg.size() == 3 && seg[1] == "live") return liveHlsSegment(seg[2]);
    // Only names that pass safeName reach fileReply. index.m3u8 is answered with the rewritten
    // playlist instead of the raw file.
    if (head == "hls" && seg.size() == 2 && safeName(seg[1])) {
        if (seg[1] == "index.m3u8") return hlsPlaylist();
        return s_.fileReply("hls/" + seg[1]);
    }
    if (head == "media" && seg.size() == 2 && safeName(seg[1])) return s_.fileReply(seg[1]);
    if (head == "media" && seg.size() == 3 && seg[1] == "hls" && safeName(seg[2])) return s_.fileReply("hls/" + seg[2]);
    // img/KIND/KEY.png. The size > 4 check keeps the key non-empty once ".png" is stripped.
    if (head == "img" && seg.size() == 3 && safeName(seg[2]) && seg[2].size() > 4 &&
        seg[2].compare(seg[2].size() - 4, 4, ".png") == 0) {
        return image(seg[1], seg[2].substr(0, seg[2].size() - 4));
    }
    // Checked last, so three-part paths that match an earlier form are taken by that form.
    // Credentials are checked only after the id parses, so other paths still return nullopt rather
    // than 401.
    if (seg.size() == 3) {
        // The short live form: /user/pass/id, optionally with .ts.
        auto f = idAndExtension(seg[2]);
        if (f && (f->second.empty() || f->second == "ts" || f->second == "m3u8")) {
            if (!s_.credentialsOk(seg[0], seg[1])) return htmlError(401);
            return liveStream(f->first, f->second);
        }
    }
    return std::nullopt;
}

Reply MediaRoutes::liveStream(int64_t id, const std::string& ext)
{
    if (!s_.catalog.channelByStreamId(id)) return htmlError(404);
    // An m3u8 request gets the sliding HLS window, not the endless TS.
    if (ext == "m3u8") return liveHlsPlaylist();
    auto loop = liveLoop();
    if (!loop) return textReply(404, "media file not available: clip.ts\n");
    Reply r;
    r.type = "video/mp2t";
    r.body = s_.mediaFile("clip.ts");  // one pass, for faults that rewrite bodies
    // Each request gets its own LiveSource over the shared loop, so viewers keep independent
    // clocks and positions.
    r.stream = [loop] { return std::make_unique<LiveSource>(loop); };
    r.endless = true;
    return r;
}

std::shared_ptr<const TsLoop> MediaRoutes::liveLoop()
{
    std::lock_guard lock(loopMutex_);
    // Built lazily under loopMutex_. If clip.ts is missing, loop_ stays null and a later call
    // tries again.
    if (!loop_) {
        Body clip = s_.mediaFile("clip.ts");
        if (clip) loop_ = std::make_shared<const TsLoop>(clip);
    }
    return loop_;
}

Reply MediaRoutes::vodStream(bool movie, int64_t id)
{
    bool known = movie ? s_.catalog.movieByStreamId(id).has_value() : s_.catalog.episodeByStreamId(id).has_value();
    if (!known) return htmlError(404);
    return s_.fileReply("clip.mp4");
}

Reply MediaRoutes::timeshift(int64_t id, const std::string& ext)
{
    if (!s_.catalog.channelByStreamId(id)) return htmlError(404);
    if (ext == "m3u8") return hlsPlaylist();
    return s_.fileReply("clip.ts");
}

// The HLS playlist with its segment lines pointing back at this server.
Reply MediaRoutes::hlsPlaylist()
{
    Body src = s_.mediaFile("hls/index.m3u8");
    if (!src) return textReply(404, "media file not available: hls/index.m3u8\n");
    // The result for the key "hls-playlist" comes from s_.cached. The rewrite turns CRLF into LF
    // and passes comment and blank lines through unchanged.
    Body out = s_.cached("hls-playlist", [&] {
        std::string result;
        std::istringstream in(*src);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty() && line[0] != '#') {
                auto slash = line.rfind('/');
                // Keeps only the name after the last slash: "seg/a0.ts" becomes s_.base +
                // "/hls/a0.ts".
                line = s_.base + "/hls/" + (slash == std::string::npos ? line : line.substr(slash + 1));
            }
            result += line;
            result += '\n';
        }
        return result;
    });
    Reply r;
    r.type = "application/vnd.apple.mpegurl";
    r.body = out;
    return r;
}

std::shared_ptr<const LiveHls> MediaRoutes::liveHls()
{
    std::lock_guard lock(loopMutex_);
    if (!liveHls_) {
        if (Body src = s_.mediaFile("hls/index.m3u8")) {
            // A name failing safeName counts as missing, which makes load return null. liveHls_
            // then stays null, so the next request tries again.
            liveHls_ = LiveHls::load(*src, [this](const std::string& name) {
                return safeName(name) ? s_.mediaFile("hls/" + name) : nullptr;
            });
        }
    }
    return liveHls_;
}

// The HLS stream as a live channel: a window that slides with the clock.
Reply MediaRoutes::liveHlsPlaylist()
{
    auto live = liveHls();
    if (!live) return textReply(404, "media file not available: hls/index.m3u8 and its segments\n");
    // Measured from liveEpoch_, one clock for every request on this router, so all players see the
    // same window at the same moment.
    const double elapsed = std::chrono::duration<double>(SteadyClock::now() - liveEpoch_).count();
    Reply r;
    r.type = "application/vnd.apple.mpegurl";
    r.body = makeBody(live->playlist(s_.base + "/hls/live/", elapsed));
    // The window changes as time passes, so clients must not reuse an old copy.
    r.headers.emplace("Cache-Control", "no-cache");
    return r;
}

Reply MediaRoutes::liveHlsSegment(const std::string& file)
{
    auto f = idAndExtension(file);
    // Only ID.ts names are accepted; the number is the segment's index on the endless timeline.
    if (!f || f->second != "ts") return htmlError(404);
    auto live = liveHls();
    if (!live) return textReply(404, "media file not available: hls/index.m3u8 and its segments\n");
    Reply r;
    r.type = "video/mp2t";
    r.body = makeBody(live->segment(static_cast<uint64_t>(f->first)));
    r.file = true;
    return r;
}

Reply MediaRoutes::image(const std::string& kind, const std::string& key)
{
    ImageSize size{};
    // An unknown kind gives 404 before any rendering happens.
    if (!imageSizeForKind(kind, size)) return htmlError(404);
    const std::string cacheKey = kind + "/" + key;
    Body png;
    {
        std::lock_guard lock(imageMutex_);
        auto it = images_.find(cacheKey);
        // The lookup holds the lock only briefly; rendering happens outside it. Two requests for
        // the same key may both render, and emplace keeps whichever entry arrives first.
        if (it != images_.end()) png = it->second;
    }
    if (!png) {
        png = makeBody(encodePng(size.width, size.height, renderArtwork(cacheKey, size.width, size.height)));
        std::lock_guard lock(imageMutex_);
        // Once more than 4096 images are cached, the whole cache is dropped rather than single
        // entries.
        if (images_.size() > 4096) images_.clear();
        images_.emplace(cacheKey, png);
    }
    Reply r;
    r.type = "image/png";
    r.body = std::move(png);
    r.file = true;
    // Lets clients keep each picture for 86400 s, which is one day.
    r.headers.emplace("Cache-Control", "max-age=86400");
    return r;
}

}  // namespace provsim
