// The envelope that wraps every payload exchanged with the device backend:
// Base64 of the JSON text with a run of random alphabet characters inserted at
// a random split position, followed by two marker characters that tell where the
// filler sits and how long it is.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace provsim {

std::string base64Encode(std::string_view bytes);
// Standard alphabet with padding; nullopt on any character outside it or a bad length.
std::optional<std::string> base64Decode(std::string_view text);

struct EnvelopeResult {
    std::optional<std::string> text;  // the decoded payload text (or the envelope when encoding)
    std::string error;                // set when text is empty
};

class Envelope {
public:
    // Lower-case letters, upper-case letters, digits: the order the player ships with.
    static constexpr std::string_view kDefaultAlphabet =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static constexpr int kMinSplit = 2;
    static constexpr int kMaxSplit = 43;

    // An empty text when the alphabet is usable, otherwise why not: it must hold the
    // 62 letters and digits, each exactly once.
    static std::string checkAlphabet(std::string_view alphabet);

    explicit Envelope(std::string alphabet = std::string(kDefaultAlphabet));

    const std::string& alphabet() const { return alphabet_; }

    // Wraps text with random split and filler. Fails when the Base64 form is not
    // longer than the largest split position.
    EnvelopeResult encode(std::string_view text) const;
    // The same with the split position, filler length and filler given.
    EnvelopeResult encodeWith(std::string_view text, int split, std::string_view filler) const;
    // Unwraps an envelope to the payload text. Fails on a marker outside the
    // alphabet, markers pointing past the end, an empty head or tail, or bad Base64.
    EnvelopeResult decode(std::string_view envelope) const;

    std::string randomString(size_t count) const;

private:
    int indexOf(char c) const;

    std::string alphabet_;
    int index_[256];
};

}  // namespace provsim
