// An MPEG-TS clip prepared for sending over and over as one endless live stream.
// Each pass is the clip's packets with their timestamps (PTS, DTS, PCR) moved on
// by the passes before it and the continuity counters carried on, so a player
// sees one continuous programme rather than a clip that jumps back in time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "reply.h"

namespace provsim {

class TsLoop {
public:
    static constexpr size_t kPacketSize = 188;
    // Pace of a clip that is no transport stream (or carries no timing): bytes per second.
    static constexpr double kFallbackBytesPerSecond = 256 * 1024;

    explicit TsLoop(Body clip);

    // Whether the clip is a transport stream whose timestamps are rewritten.
    bool transportStream() const { return ts_; }
    // Units of one pass: 188-byte packets (for a clip that is no transport stream
    // the last unit may be shorter).
    size_t units() const { return units_; }
    size_t bytesPerPass() const { return clip_ ? clip_->size() : 0; }
    // How long one pass plays, in seconds.
    double passSeconds() const { return passSeconds_; }
    // When unit i of a pass is due, in seconds from the start of the pass.
    double dueAt(size_t unit) const;
    // Appends units [from, to) of pass `pass` (0 is the clip as it is).
    void append(uint64_t pass, size_t from, size_t to, std::string& out) const;

private:
    void analyse();
    std::string pesPayload(size_t first, uint16_t pid) const;

    Body clip_;
    bool ts_ = false;
    size_t units_ = 0;
    double passSeconds_ = 0;
    uint64_t pass90k_ = 0;                // one pass in 90 kHz ticks
    std::vector<float> due_;              // per packet, when a PCR gives the timing
    std::array<uint8_t, 8192> ccStep_{};  // per PID: payload packets of one pass, modulo 16
};

}  // namespace provsim
