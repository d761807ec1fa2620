/*
 * Provides standard padded Base64 and the Envelope that hides a payload inside it. encode
 * Base64-encodes the text, inserts a random filler run at a random split position, and appends two
 * marker characters: the alphabet characters at index split and at index filler length. decode
 * reads those two markers back through index_, cuts the filler out, and Base64-decodes the joined
 * head and tail. All random choices come from one shared engine behind a mutex, so concurrent
 * calls draw from it one at a time.
 */
#include "envelope.h"

#include <mutex>
#include <random>

namespace provsim {

namespace {

constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverse of kB64: maps a Base64 character to its 6-bit value, or -1 for anything else, including
// '='.
int b64Value(char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// One process-wide engine, seeded once from random_device on first use; the engine is not
// thread-safe by itself, hence rngMutex.
std::mt19937_64& rng()
{
    static std::mt19937_64 engine{std::random_device{}()};
    return engine;
}

std::mutex& rngMutex()
{
    static std::mutex m;
    return m;
}

// Inclusive on both ends: uniform(0, 41) yields any of 42 values.
int uniform(int lo, int hi)
{
    std::lock_guard lock(rngMutex());
    return std::uniform_int_distribution<int>(lo, hi)(rng());
}

}  // namespace

std::string base64Encode(std::string_view in)
{
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    size_t i = 0;
    // Each full 3-byte group becomes four 6-bit indices; the uint8_t casts keep negative chars
    // from sign-extending into the high bits.
    for (; i + 3 <= in.size(); i += 3) {
        uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
        out.push_back(kB64[(v >> 18) & 63]);
        out.push_back(kB64[(v >> 12) & 63]);
        out.push_back(kB64[(v >> 6) & 63]);
        out.push_back(kB64[v & 63]);
    }
    // A 1-byte remainder yields 2 characters plus '==', a 2-byte remainder 3 characters plus '=';
    // e.g. "hello" (5 bytes) ends in a single '='.
    size_t rest = in.size() - i;
    if (rest == 1) {
        uint32_t v = uint8_t(in[i]) << 16;
        out.push_back(kB64[(v >> 18) & 63]);
        out.push_back(kB64[(v >> 12) & 63]);
        out.append("==");
    } else if (rest == 2) {
        uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8);
        out.push_back(kB64[(v >> 18) & 63]);
        out.push_back(kB64[(v >> 12) & 63]);
        out.push_back(kB64[(v >> 6) & 63]);
        out.push_back('=');
    }
    return out;
}

std::optional<std::string> base64Decode(std::string_view in)
{
    // Padded Base64 always comes in 4-character groups, so any other length is rejected before
    // decoding.
    if (in.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(in.size() / 4 * 3);
    for (size_t i = 0; i < in.size(); i += 4) {
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            char c = in[i + k];
            if (c == '=') {
                // Padding only in the last group, only in its last two places, and
                // nothing but padding after it.
                if (i + 4 != in.size() || k < 2) return std::nullopt;
                ++pad;
                v[k] = 0;
                continue;
            }
            // A data character after '=' in the same group is rejected.
            if (pad) return std::nullopt;
            v[k] = b64Value(c);
            if (v[k] < 0) return std::nullopt;
        }
        uint32_t bits = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out.push_back(static_cast<char>((bits >> 16) & 0xFF));
        // Padding drops output bytes: one '=' keeps 2 bytes of the group, two keep only 1.
        if (pad < 2) out.push_back(static_cast<char>((bits >> 8) & 0xFF));
        if (pad < 1) out.push_back(static_cast<char>(bits & 0xFF));
    }
    return out;
}

std::string Envelope::checkAlphabet(std::string_view alphabet)
{
    if (alphabet.size() != 62) return "the alphabet must have 62 characters, not " + std::to_string(alphabet.size());
    bool seen[256] = {};
    for (char c : alphabet) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!ok) return std::string("the alphabet may hold only letters and digits, not '") + c + "'";
        if (seen[static_cast<unsigned char>(c)]) return std::string("the alphabet holds '") + c + "' twice";
        seen[static_cast<unsigned char>(c)] = true;
    }
    return {};
}

// The constructor does not call checkAlphabet; index_ maps each byte to its position, -1 when
// absent, and a repeated character ends up with its last position.
Envelope::Envelope(std::string alphabet) : alphabet_(std::move(alphabet))
{
    for (int& v : index_) v = -1;
    for (size_t i = 0; i < alphabet_.size(); ++i)
        index_[static_cast<unsigned char>(alphabet_[i])] = static_cast<int>(i);
}

int Envelope::indexOf(char c) const
{
    return index_[static_cast<unsigned char>(c)];
}

std::string Envelope::randomString(size_t count) const
{
    std::string out;
    out.reserve(count);
    const int last = static_cast<int>(alphabet_.size()) - 1;
    for (size_t i = 0; i < count; ++i) out.push_back(alphabet_[uniform(0, last)]);
    return out;
}

EnvelopeResult Envelope::encodeWith(std::string_view text, int split, std::string_view filler) const
{
    EnvelopeResult r;
    // Both split and filler length are later written as alphabet_[value], so each must be a valid
    // index; with 62 characters that is 0..61.
    if (split < 0 || split >= static_cast<int>(alphabet_.size()) || filler.size() >= alphabet_.size()) {
        r.error = "split position or filler length outside the alphabet";
        return r;
    }
    std::string b = base64Encode(text);
    // The Base64 form must be longer than kMaxSplit (43), so at least 44 characters, which takes a
    // text of 31 bytes or more; "hello" gives 8 and fails.
    if (static_cast<int>(b.size()) <= kMaxSplit) {
        r.error = "payload too short to wrap (" + std::to_string(b.size()) + " Base64 characters)";
        return r;
    }
    std::string env;
    env.reserve(b.size() + filler.size() + 2);
    // Layout is b[0,split) + filler + b[split,end) + split marker + length marker; with the
    // default alphabet, split 5 and filler "xyz" end in 'f' and 'd'.
    env.append(b, 0, split);
    env.append(filler);
    env.append(b, split, std::string::npos);
    env.push_back(alphabet_[split]);
    env.push_back(alphabet_[filler.size()]);
    r.text = std::move(env);
    return r;
}

EnvelopeResult Envelope::encode(std::string_view text) const
{
    // Split falls in kMinSplit..kMaxSplit (2..43), so the head is never empty and, given the
    // length check, neither is the tail; filler length is 0..61.
    int split = uniform(0, kMaxSplit - kMinSplit) + kMinSplit;
    int fillerLen = uniform(0, static_cast<int>(alphabet_.size()) - 1);
    return encodeWith(text, split, randomString(fillerLen));
}

EnvelopeResult Envelope::decode(std::string_view env) const
{
    EnvelopeResult r;
    if (env.size() < 2) {
        r.error = "envelope shorter than its two markers";
        return r;
    }
    // Markers are read from the end: the second to last gives the split, the last the filler
    // length.
    int split = indexOf(env[env.size() - 2]);
    int fillerLen = indexOf(env[env.size() - 1]);
    if (split < 0 || fillerLen < 0) {
        r.error = "marker character outside the alphabet";
        return r;
    }
    std::string_view body = env.substr(0, env.size() - 2);
    // A sum equal to the body size passes here but leaves an empty tail, which the next check
    // rejects.
    if (static_cast<size_t>(split) + static_cast<size_t>(fillerLen) > body.size()) {
        r.error = "markers point past the end of the envelope";
        return r;
    }
    std::string_view head = body.substr(0, split);
    std::string_view tail = body.substr(split + fillerLen);
    if (head.empty() || tail.empty()) {
        r.error = "envelope holds no payload";
        return r;
    }
    std::string joined;
    joined.reserve(head.size() + tail.size());
    joined.append(head);
    joined.append(tail);
    auto bytes = base64Decode(joined);
    if (!bytes) {
        r.error = "payload is not valid Base64";
        return r;
    }
    r.text = std::move(*bytes);
    return r;
}

}  // namespace provsim
