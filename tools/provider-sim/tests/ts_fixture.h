// Small MPEG-TS clips built in memory for the live-stream tests, and a reader of
// the fields the simulator rewrites (continuity counters, PCR, PTS, DTS).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace provsim::testing {

constexpr uint16_t kVideoPid = 0x100;
constexpr uint16_t kAudioPid = 0x101;
constexpr uint64_t kStartPts = 126000;       // 1.4 s, where muxers usually begin
constexpr uint64_t kFrameTicks = 3600;       // 25 pictures a second
constexpr uint64_t kAudioFrameTicks = 1920;  // 1024 samples at 48 kHz

// A PAT, then `frames` pictures (two packets each, PCR on the first) and, when
// asked, AAC audio in ADTS frames, four to a PES, one PES every second picture.
inline std::string makeTs(int frames, int audioPes)
{
    std::string out;
    // One continuity counter per PID, indexed directly by the 13-bit PID, so 8192 slots cover
    // every value; each packet on a PID takes the next count modulo 16.
    std::vector<uint8_t> cc(8192, 0);
    auto packet = [&](uint16_t pid, bool start, const std::vector<uint8_t>& adaptation,
                      const std::vector<uint8_t>& pl) {
        std::string p(188, '\xff');
        p[0] = 0x47;
        p[1] = static_cast<char>((start ? 0x40 : 0) | (pid >> 8));
        p[2] = static_cast<char>(pid & 0xFF);
        // A payload shorter than 184 bytes forces an adaptation field, because the unused bytes
        // become stuffing inside it.
        const bool hasAdaptation = !adaptation.empty() || pl.size() < 184;
        p[3] = static_cast<char>((hasAdaptation ? 0x30 : 0x10) | (cc[pid]++ & 0x0F));
        size_t at = 4;
        if (hasAdaptation) {
            // Adaptation field sized so the payload ends the packet exactly.
            const size_t length = 184 - pl.size() - 1;
            p[4] = static_cast<char>(length);
            // A zero flags byte means a stuffing-only field; any adaptation bytes then overwrite
            // it, and the remaining bytes keep the 0xFF fill.
            if (length > 0) p[5] = 0;
            for (size_t i = 0; i < adaptation.size(); ++i) p[5 + i] = static_cast<char>(adaptation[i]);
            at = 5 + length;
        }
        for (size_t i = 0; i < pl.size(); ++i) p[at + i] = static_cast<char>(pl[i]);
        out += p;
    };
    // Packs a 33-bit value into the five-byte PES timestamp form, with the prefix nibble on top
    // and a marker bit ending each part.
    auto timestamp = [](uint8_t prefix, uint64_t v) {
        return std::vector<uint8_t>{static_cast<uint8_t>((prefix << 4) | ((v >> 29) & 0x0E) | 1),
                                    static_cast<uint8_t>(v >> 22), static_cast<uint8_t>(((v >> 14) & 0xFE) | 1),
                                    static_cast<uint8_t>(v >> 7), static_cast<uint8_t>(((v << 1) & 0xFE) | 1)};
    };
    auto append = [](std::vector<uint8_t>& to, const std::vector<uint8_t>& more) {
        to.insert(to.end(), more.begin(), more.end());
    };

    packet(0, true, {}, {0x00, 0x00, 0xB0, 0x0D, 0x00, 0x01, 0xC1, 0x00, 0x00, 0x00, 0x01, 0xF0, 0x00, 0, 0, 0, 0});
    int audioSent = 0;
    for (int i = 0; i < frames; ++i) {
        const uint64_t pts = kStartPts + uint64_t(i) * kFrameTicks;
        // The PCR runs 9000 ticks, 0.1 s, ahead of the PTS, so the first picture carries PCR
        // 117000 and PTS 126000.
        const uint64_t pcr = pts - 9000;
        // The flags byte marks a PCR, then come the 33-bit base, six reserved bits, and a zero
        // extension.
        std::vector<uint8_t> adaptation = {0x10,
                                           static_cast<uint8_t>(pcr >> 25),
                                           static_cast<uint8_t>(pcr >> 17),
                                           static_cast<uint8_t>(pcr >> 9),
                                           static_cast<uint8_t>(pcr >> 1),
                                           static_cast<uint8_t>(((pcr & 1) << 7) | 0x7E),
                                           0x00};
        // The video PES has length zero, meaning unbounded, and flags for both PTS and DTS with 10
        // header bytes.
        std::vector<uint8_t> pes = {0x00, 0x00, 0x01, 0xE0, 0x00, 0x00, 0x80, 0xC0, 10};
        append(pes, timestamp(3, pts));
        // The DTS is one frame before the PTS.
        append(pes, timestamp(1, pts - kFrameTicks));
        pes.resize(184 - 8, 0x00);  // 8 bytes of adaptation field
        packet(kVideoPid, true, adaptation, pes);
        packet(kVideoPid, false, {}, std::vector<uint8_t>(184, 0x11));
        if (i % 2 == 0 && audioSent < audioPes) {
            // Each audio PES spans four frames, 7680 ticks, so the second one starts at 133680.
            const uint64_t apts = kStartPts + uint64_t(audioSent) * 4 * kAudioFrameTicks;
            // The PES length of 0xB0 (176) counts everything after the first six bytes: 14 header
            // bytes plus four 42-byte frames make 182.
            std::vector<uint8_t> apes = {0x00, 0x00, 0x01, 0xC0, 0x00, 0xB0, 0x80, 0x80, 5};
            append(apes, timestamp(2, apts));
            for (int f = 0; f < 4; ++f) {
                const int length = 42;
                append(apes,
                       {0xFF, 0xF1, 0x4C, static_cast<uint8_t>(0x40 | ((length >> 11) & 3)),
                        static_cast<uint8_t>(length >> 3), static_cast<uint8_t>(((length & 7) << 5) | 0x1F), 0xFC});
                apes.resize(apes.size() + length - 7, 0x22);
            }
            packet(kAudioPid, true, {}, apes);
            ++audioSent;
        }
    }
    return out;
}

struct TsFields {
    uint16_t pid = 0;
    int cc = 0;
    bool payload = false;
    std::optional<uint64_t> pcrBase, pts, dts;
};

// Reverses the timestamp packing by dropping the prefix and the marker bits.
inline uint64_t readTs(const uint8_t* b)
{
    return (uint64_t((b[0] >> 1) & 7) << 30) | (uint64_t(b[1]) << 22) | (uint64_t(b[2] >> 1) << 15) |
           (uint64_t(b[3]) << 7) | (b[4] >> 1);
}

inline std::vector<TsFields> readFields(const std::string& bytes)
{
    std::vector<TsFields> out;
    for (size_t off = 0; off + 188 <= bytes.size(); off += 188) {
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + off);
        TsFields f;
        f.pid = static_cast<uint16_t>(((p[1] & 0x1F) << 8) | p[2]);
        f.cc = p[3] & 0x0F;
        f.payload = p[3] & 0x10;
        size_t at = 4;
        if (p[3] & 0x20) {
            // Only the 33-bit PCR base is read, and only when the field is long enough to hold one
            // and the PCR flag is set.
            if (p[4] >= 7 && (p[5] & 0x10)) {
                f.pcrBase = (uint64_t(p[6]) << 25) | (uint64_t(p[7]) << 17) | (uint64_t(p[8]) << 9) |
                            (uint64_t(p[9]) << 1) | (p[10] >> 7);
            }
            // The parser skips the length byte plus the field to reach the payload.
            at += 1 + p[4];
        }
        // Timestamps are read only from packets that start a PES with an audio or video stream ID.
        if ((p[1] & 0x40) && at + 14 <= 188 && p[at] == 0 && p[at + 1] == 0 && p[at + 2] == 1 && p[at + 3] >= 0xC0) {
            // The top two bits of the flags byte are 2 for PTS only and 3 for PTS with DTS.
            const int flags = p[at + 7] >> 6;
            if (flags & 2) f.pts = readTs(p + at + 9);
            if (flags == 3) f.dts = readTs(p + at + 14);
        }
        out.push_back(f);
    }
    return out;
}

}  // namespace provsim::testing
