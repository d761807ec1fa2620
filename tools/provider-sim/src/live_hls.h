// A live HLS channel over the finite HLS stream of the media folder: a playlist
// window that slides with the clock, its segments numbered on one endless
// timeline. Segment number g is segment g mod K of the folder (K segments) with
// the timestamps and continuity counters of pass g / K, so passes join up
// without a discontinuity, as in the endless MPEG-TS stream.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "reply.h"
#include "ts_loop.h"

namespace provsim {

class LiveHls {
public:
    static constexpr int kWindow = 5;  // segments listed at a time

    // Reads the playlist text and its segments (by file name, through `file`).
    // Null when it lists no segments or one is missing.
    static std::shared_ptr<const LiveHls> load(const std::string& playlist,
                                               const std::function<Body(const std::string&)>& file);

    // The playlist `elapsedSeconds` after the timeline began; segment g is named
    // `segmentBase` + g + ".ts".
    std::string playlist(const std::string& segmentBase, double elapsedSeconds) const;
    // The bytes of segment g of the timeline.
    std::string segment(uint64_t g) const;

private:
    struct Segment {
        double seconds = 0;
        std::string name;
        size_t firstUnit = 0;  // where it starts in the joined segments
        size_t endUnit = 0;
        Body file;
    };
    std::vector<Segment> segments_;
    int target_ = 0;
    double loopSeconds_ = 0;
    std::unique_ptr<TsLoop> loop_;  // all segments joined, for rewriting
};

}  // namespace provsim
