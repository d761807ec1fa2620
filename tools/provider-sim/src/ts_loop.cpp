#include "ts_loop.h"

#include <algorithm>
#include <map>

namespace provsim {

namespace {

constexpr uint64_t kTimestampMask = (uint64_t(1) << 33) - 1;  // PTS, DTS and the PCR base wrap at 33 bits
constexpr uint8_t kSync = 0x47;
constexpr uint16_t kNullPid = 0x1FFF;

uint16_t pidOf(const uint8_t* p)
{
    return static_cast<uint16_t>(((p[1] & 0x1F) << 8) | p[2]);
}
bool unitStart(const uint8_t* p)
{
    return p[1] & 0x40;
}
bool hasAdaptation(const uint8_t* p)
{
    return p[3] & 0x20;
}
bool hasPayload(const uint8_t* p)
{
    return p[3] & 0x10;
}

// Where the payload begins, or 188 when the packet has none.
size_t payloadOffset(const uint8_t* p)
{
    if (!hasPayload(p)) return TsLoop::kPacketSize;
    size_t at = 4;
    if (hasAdaptation(p)) at += 1 + size_t(p[4]);
    return std::min(at, TsLoop::kPacketSize);
}

// Offset of the PCR in the adaptation field, or 0 when the packet has none.
size_t pcrOffset(const uint8_t* p)
{
    if (!hasAdaptation(p) || p[4] < 7 || !(p[5] & 0x10)) return 0;
    return 6;
}

uint64_t readPcrBase(const uint8_t* b)
{
    return (uint64_t(b[0]) << 25) | (uint64_t(b[1]) << 17) | (uint64_t(b[2]) << 9) | (uint64_t(b[3]) << 1) |
           (b[4] >> 7);
}

uint64_t readPcr27M(const uint8_t* b)
{
    return readPcrBase(b) * 300 + (((b[4] & 1) << 8) | b[5]);
}

void writePcrBase(uint8_t* b, uint64_t v)
{
    b[0] = static_cast<uint8_t>(v >> 25);
    b[1] = static_cast<uint8_t>(v >> 17);
    b[2] = static_cast<uint8_t>(v >> 9);
    b[3] = static_cast<uint8_t>(v >> 1);
    b[4] = static_cast<uint8_t>((b[4] & 0x7F) | ((v & 1) << 7));
}

uint64_t readTimestamp(const uint8_t* b)
{
    return (uint64_t((b[0] >> 1) & 7) << 30) | (uint64_t(b[1]) << 22) | (uint64_t(b[2] >> 1) << 15) |
           (uint64_t(b[3]) << 7) | (b[4] >> 1);
}

void writeTimestamp(uint8_t* b, uint64_t v)
{
    b[0] = static_cast<uint8_t>((b[0] & 0xF1) | ((v >> 29) & 0x0E));
    b[1] = static_cast<uint8_t>(v >> 22);
    b[2] = static_cast<uint8_t>(((v >> 14) & 0xFE) | 1);
    b[3] = static_cast<uint8_t>(v >> 7);
    b[4] = static_cast<uint8_t>(((v << 1) & 0xFE) | 1);
}

// The PES header's timestamps in a packet that starts one: offsets of PTS and
// DTS (0 when absent) and the stream id.
struct PesTimes {
    size_t pts = 0;
    size_t dts = 0;
    uint8_t streamId = 0;
};

PesTimes pesTimes(const uint8_t* p)
{
    PesTimes t;
    if (!unitStart(p)) return t;
    const size_t at = payloadOffset(p);
    if (at + 9 > TsLoop::kPacketSize || p[at] != 0 || p[at + 1] != 0 || p[at + 2] != 1) return t;
    t.streamId = p[at + 3];
    // Streams without the optional header: stream map, padding, private 2, ECM,
    // EMM, directory, DSM-CC, H.222.1 type E.
    switch (t.streamId) {
        case 0xBC:
        case 0xBE:
        case 0xBF:
        case 0xF0:
        case 0xF1:
        case 0xF2:
        case 0xF8:
        case 0xFF:
            return t;
        default:
            break;
    }
    if ((p[at + 6] & 0xC0) != 0x80) return t;
    const int flags = p[at + 7] >> 6;
    if ((flags & 2) && at + 14 <= TsLoop::kPacketSize) t.pts = at + 9;
    if (flags == 3 && at + 19 <= TsLoop::kPacketSize) t.dts = at + 14;
    return t;
}

// How long the ADTS (AAC) frames of a PES play, in 90 kHz ticks; 0 when the
// payload is no ADTS.
uint64_t adtsDuration90k(const std::string& pes)
{
    static constexpr int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                     22050, 16000, 12000, 11025, 8000,  7350};
    const auto* b = reinterpret_cast<const uint8_t*>(pes.data());
    if (pes.size() < 9) return 0;
    size_t at = 9 + size_t(b[8]);  // past the PES header
    uint64_t samples = 0;
    int rate = 0;
    while (at + 7 <= pes.size() && b[at] == 0xFF && (b[at + 1] & 0xF6) == 0xF0) {
        const int index = (b[at + 2] >> 2) & 0x0F;
        if (index >= 13) return 0;
        rate = kRates[index];
        const size_t length = (size_t(b[at + 3] & 0x03) << 11) | (size_t(b[at + 4]) << 3) | (b[at + 5] >> 5);
        if (length < 7) return 0;
        samples += 1024 * (1 + (b[at + 6] & 0x03));
        at += length;
    }
    return rate ? samples * 90000 / static_cast<uint64_t>(rate) : 0;
}

}  // namespace

TsLoop::TsLoop(Body clip) : clip_(std::move(clip))
{
    if (!clip_) clip_ = makeBody(std::string());
    units_ = (clip_->size() + kPacketSize - 1) / kPacketSize;
    const auto* d = reinterpret_cast<const uint8_t*>(clip_->data());
    ts_ = !clip_->empty() && clip_->size() % kPacketSize == 0;
    for (size_t i = 0; ts_ && i < units_; ++i) ts_ = d[i * kPacketSize] == kSync;
    if (ts_) analyse();
    if (passSeconds_ <= 0) {
        ts_ = false;
        due_.clear();
        passSeconds_ = std::max(0.04, static_cast<double>(clip_->size()) / kFallbackBytesPerSecond);
    }
}

// The payload of the PES that starts at packet `first`, up to the next one of its PID.
std::string TsLoop::pesPayload(size_t first, uint16_t pid) const
{
    const auto* d = reinterpret_cast<const uint8_t*>(clip_->data());
    std::string out;
    for (size_t i = first; i < units_; ++i) {
        const uint8_t* p = d + i * kPacketSize;
        if (pidOf(p) != pid) continue;
        if (i != first && unitStart(p)) break;
        const size_t at = payloadOffset(p);
        out.append(reinterpret_cast<const char*>(p) + at, kPacketSize - at);
    }
    return out;
}

void TsLoop::analyse()
{
    const auto* d = reinterpret_cast<const uint8_t*>(clip_->data());
    std::array<uint32_t, 8192> payloads{};
    std::map<uint16_t, std::vector<uint64_t>> pts;  // per PID with timestamps
    std::map<uint16_t, size_t> lastPes;             // per PID: the packet starting its last PES
    uint16_t videoPid = kNullPid;
    int pcrPid = -1;
    std::vector<std::pair<size_t, double>> pcrs;  // packet index, seconds
    for (size_t i = 0; i < units_; ++i) {
        const uint8_t* p = d + i * kPacketSize;
        const uint16_t pid = pidOf(p);
        if (pid == kNullPid) continue;
        if (hasPayload(p)) ++payloads[pid];
        if (size_t at = pcrOffset(p)) {
            if (pcrPid < 0) pcrPid = pid;
            if (pid == pcrPid) pcrs.emplace_back(i, static_cast<double>(readPcr27M(p + at)) / 27e6);
        }
        const PesTimes t = pesTimes(p);
        if (t.pts) {
            pts[pid].push_back(readTimestamp(p + t.pts));
            lastPes[pid] = i;
            if (videoPid == kNullPid && t.streamId >= 0xE0 && t.streamId <= 0xEF) videoPid = pid;
        }
    }
    for (size_t pid = 0; pid < payloads.size(); ++pid) ccStep_[pid] = static_cast<uint8_t>(payloads[pid] % 16);

    // One pass lasts from the earliest first timestamp to the latest end of a
    // stream, so the next pass never overlaps the one before; rounded up to whole
    // pictures so the frame rhythm carries on.
    uint64_t begin = UINT64_MAX, end = 0, frame = 0;
    for (const auto& [pid, list] : pts) {
        std::vector<uint64_t> sorted = list;
        std::sort(sorted.begin(), sorted.end());
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        uint64_t step = 0;
        for (size_t i = 1; i < sorted.size(); ++i) {
            const uint64_t gap = sorted[i] - sorted[i - 1];
            if (gap > 0 && (step == 0 || gap < step)) step = gap;
        }
        // A picture lasts one step. Audio ends with the frames of its last PES,
        // when they can be counted (a PES carries several).
        uint64_t stop = sorted.back() + step;
        if (pid == videoPid) {
            frame = step;
        } else if (uint64_t counted = adtsDuration90k(pesPayload(lastPes[pid], pid))) {
            const uint8_t* p = d + lastPes[pid] * kPacketSize;
            stop = readTimestamp(p + pesTimes(p).pts) + counted;
        }
        begin = std::min(begin, sorted.front());
        end = std::max(end, stop);
    }
    if (end > begin) pass90k_ = end - begin;
    if (frame > 0) pass90k_ = (pass90k_ + frame - 1) / frame * frame;
    if (pass90k_ == 0 || pass90k_ > uint64_t(90000) * 86400) {
        pass90k_ = 0;
        return;
    }
    passSeconds_ = static_cast<double>(pass90k_) / 90000.0;

    // Packets are due when the clock reference says so; between two references
    // the mux ran at a steady rate. Without references the pass is paced evenly.
    if (pcrs.size() >= 2) {
        due_.assign(units_, 0.f);
        const double first = pcrs.front().second;
        size_t k = 0;
        for (size_t i = 0; i < units_; ++i) {
            while (k + 2 < pcrs.size() && pcrs[k + 1].first <= i) ++k;
            const auto& [i0, t0] = pcrs[k];
            const auto& [i1, t1] = pcrs[k + 1];
            const double t = t0 + (t1 - t0) * (static_cast<double>(i) - double(i0)) / (double(i1) - double(i0));
            due_[i] = static_cast<float>(std::clamp(t - first, 0.0, passSeconds_));
        }
        for (size_t i = 1; i < units_; ++i) due_[i] = std::max(due_[i], due_[i - 1]);
    }
}

double TsLoop::dueAt(size_t unit) const
{
    if (!due_.empty()) return unit < due_.size() ? due_[unit] : passSeconds_;
    if (units_ == 0) return 0;
    return passSeconds_ * static_cast<double>(std::min(unit, units_)) / static_cast<double>(units_);
}

void TsLoop::append(uint64_t pass, size_t from, size_t to, std::string& out) const
{
    to = std::min(to, units_);
    if (from >= to) return;
    const size_t begin = from * kPacketSize;
    const size_t end = std::min(clip_->size(), to * kPacketSize);
    const size_t at = out.size();
    out.append(*clip_, begin, end - begin);
    if (!ts_ || pass == 0) return;

    const uint64_t shift = (pass90k_ * pass) & kTimestampMask;
    const uint64_t passMod16 = pass % 16;
    for (size_t off = at; off + kPacketSize <= out.size(); off += kPacketSize) {
        auto* p = reinterpret_cast<uint8_t*>(out.data() + off);
        const uint16_t pid = pidOf(p);
        if (pid == kNullPid) continue;
        const uint8_t cc = static_cast<uint8_t>((p[3] + ccStep_[pid] * passMod16) & 0x0F);
        p[3] = static_cast<uint8_t>((p[3] & 0xF0) | cc);
        if (size_t pcr = pcrOffset(p)) writePcrBase(p + pcr, (readPcrBase(p + pcr) + shift) & kTimestampMask);
        const PesTimes t = pesTimes(p);
        if (t.pts) writeTimestamp(p + t.pts, (readTimestamp(p + t.pts) + shift) & kTimestampMask);
        if (t.dts) writeTimestamp(p + t.dts, (readTimestamp(p + t.dts) + shift) & kTimestampMask);
    }
}

}  // namespace provsim
