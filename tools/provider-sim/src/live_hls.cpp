/*
 * Turns the media folder's finite HLS playlist into a live channel. load parses the playlist once,
 * fetches each segment through the caller's lookup, and joins all of them into one TsLoop;
 * playlist and segment only read the result afterwards. playlist maps elapsed time onto the
 * endless segment numbering, and segment maps a number back to a folder segment and to the pass
 * whose timestamps it needs.
 */
#include "live_hls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace provsim {

std::shared_ptr<const LiveHls> LiveHls::load(const std::string& playlist,
                                             const std::function<Body(const std::string&)>& file)
{
    auto live = std::shared_ptr<LiveHls>(new LiveHls());
    double pending = -1;
    std::istringstream in(playlist);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("#EXT-X-TARGETDURATION:", 0) == 0) {
            // 22 is the length of "#EXT-X-TARGETDURATION:". atoi yields 0 on junk, and the value
            // is raised later to cover the longest segment.
            live->target_ = std::atoi(line.c_str() + 22);
        } else if (line.rfind("#EXTINF:", 0) == 0) {
            // 8 skips "#EXTINF:". The duration waits in pending until the next URI line; a zero or
            // negative duration means that URI is skipped.
            pending = std::atof(line.c_str() + 8);
        } else if (!line.empty() && line[0] != '#' && pending > 0) {
            auto slash = line.rfind('/');
            Segment s;
            s.seconds = pending;
            s.name = slash == std::string::npos ? line : line.substr(slash + 1);
            s.file = file(s.name);
            // A single missing segment makes the whole channel unavailable.
            if (!s.file) return nullptr;
            live->segments_.push_back(std::move(s));
            pending = -1;
        }
    }
    if (live->segments_.empty()) return nullptr;

    std::string joined;
    for (auto& s : live->segments_) {
        live->loopSeconds_ += s.seconds;
        // The target duration must cover the longest segment rounded up; a 6.006 s segment lifts
        // it to 7.
        live->target_ = std::max(live->target_, static_cast<int>(std::ceil(s.seconds)));
        // Segment bounds are packet indexes into the joined bytes. With segments of 100 and 50
        // packets, the ranges are [0,100) and [100,150).
        s.firstUnit = joined.size() / TsLoop::kPacketSize;
        joined += *s.file;
        s.endUnit = joined.size() / TsLoop::kPacketSize;
    }
    live->loop_ = std::make_unique<TsLoop>(makeBody(std::move(joined)));
    return live;
}

std::string LiveHls::playlist(const std::string& segmentBase, double elapsedSeconds) const
{
    // The segment playing now opens the window.
    const auto count = static_cast<int64_t>(segments_.size());
    const double t = std::max(0.0, elapsedSeconds);
    const auto pass = static_cast<int64_t>(std::floor(t / loopSeconds_));
    double within = t - static_cast<double>(pass) * loopSeconds_;
    int64_t k = 0;
    while (k + 1 < count && within >= segments_[k].seconds) within -= segments_[k++].seconds;
    const int64_t first = pass * count + k;

    std::string out = "#EXTM3U\n#EXT-X-VERSION:3\n";
    out += "#EXT-X-TARGETDURATION:" + std::to_string(target_) + "\n";
    out += "#EXT-X-MEDIA-SEQUENCE:" + std::to_string(first) + "\n";
    char extinf[48];
    for (int64_t g = first; g < first + kWindow; ++g) {
        // g % count wraps into the next pass, so a window can straddle the end of the folder's
        // segments.
        std::snprintf(extinf, sizeof extinf, "#EXTINF:%.6f,\n", segments_[static_cast<size_t>(g % count)].seconds);
        out += extinf;
        out += segmentBase + std::to_string(g) + ".ts\n";
    }
    return out;
}

std::string LiveHls::segment(uint64_t g) const
{
    const Segment& s = segments_[g % segments_.size()];
    // Segments that are no transport stream go out as they are.
    if (!loop_->transportStream()) return *s.file;
    std::string out;
    // g / size selects the pass whose timestamps and counters append applies, so segment K follows
    // segment K-1 without a jump.
    loop_->append(g / segments_.size(), s.firstUnit, s.endUnit, out);
    return out;
}

}  // namespace provsim
