// Envelope, Base64, JSON and PNG codecs.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "envelope.h"
#include "json.h"
#include "png.h"

namespace provsim {
namespace {

TEST(Envelope, RoundTripsWhateverTheRandomChoices)
{
    const std::vector<std::string> texts = {
        R"({"app_device_id":"QUJDLTEyMw==","app_type":"windows","version":"1.0.0"})",
        R"({"mac_address":"aa:bb:01:02:03:04","parent_control":"4826","note":"Grüße, Zoë — ☃ 🎬"})",
        std::string(R"({"k":")") + std::string(5000, 'x') + "\"}",
        R"({"a":"0123456789abcdefghijklmn"})",  // Base64 just over the largest split
    };
    Envelope env;
    for (const auto& t : texts) {
        for (int i = 0; i < 300; ++i) {
            auto wrapped = env.encode(t);
            ASSERT_TRUE(wrapped.text) << wrapped.error;
            auto back = env.decode(*wrapped.text);
            ASSERT_TRUE(back.text) << back.error << " for " << *wrapped.text;
            ASSERT_EQ(*back.text, t);
        }
    }
}

TEST(Envelope, LayoutIsHeadFillerTailThenMarkers)
{
    Envelope env;
    const std::string text = R"({"app_device_id":"MTIz","app_type":"windows","version":"1.0.0"})";
    const std::string b = base64Encode(text);
    // encodeWith fixes the split point and the filler that encode picks at random. Here 5 and
    // "XYZ" give the first five Base64 characters, then the filler, then the rest. Two markers
    // follow: the alphabet character at the split index ('f' for 5) and the one at the filler
    // length ('d' for 3).
    auto wrapped = env.encodeWith(text, 5, "XYZ");
    ASSERT_TRUE(wrapped.text);
    EXPECT_EQ(*wrapped.text, b.substr(0, 5) + "XYZ" + b.substr(5) + "f" + "d");

    // No filler: the last character is the alphabet's first.
    auto bare = env.encodeWith(text, 2, "");
    ASSERT_TRUE(bare.text);
    EXPECT_EQ(bare.text->back(), Envelope::kDefaultAlphabet[0]);
    EXPECT_EQ(*env.decode(*bare.text).text, text);
}

TEST(Envelope, CustomAlphabetIsHonoured)
{
    // Reversing the alphabet moves every marker character. A coder that ignored its constructor
    // argument would still round-trip but fail the marker check below.
    std::string reversed(Envelope::kDefaultAlphabet.rbegin(), Envelope::kDefaultAlphabet.rend());
    Envelope env(reversed);
    const std::string text = R"({"app_device_id":"MTIz","app_type":"windows","version":"1.0.0"})";
    auto wrapped = env.encodeWith(text, 7, "ab");
    ASSERT_TRUE(wrapped.text);
    // The markers are reversed[split] then reversed[filler length]: split 7, filler "ab" of length
    // 2.
    const std::string markers{reversed[7], reversed[2]};
    EXPECT_EQ(wrapped.text->substr(wrapped.text->size() - 2), markers);
    EXPECT_EQ(*env.decode(*wrapped.text).text, text);
}

// Each envelope must fail somewhere in decoding: too short to hold two markers, a marker outside
// the alphabet, a split or filler reaching past the text, an empty head or tail, or a joined
// string that is not Base64.
TEST(Envelope, RejectsBrokenEnvelopes)
{
    Envelope env;
    const std::string b = base64Encode(R"({"app_device_id":"MTIz","app_type":"windows"})");
    struct Case {
        const char* name;
        std::string envelope;
    } cases[] = {
        {"empty", ""},
        {"one character", "a"},
        {"marker outside the alphabet", b + "!a"},
        {"filler marker outside the alphabet", b + "a+"},
        {"markers past the end", "QUJD" + std::string("9") + "9"},
        {"empty head", b + "aa"},                // split 0
        {"empty tail", b.substr(0, 10) + "ka"},  // split 10 = everything
        {"bad Base64 after joining", "QU*JDREVG" + std::string("c") + "a"},
    };
    // Every case must return no text and also a non-empty error, so a caller can always report why
    // decoding failed.
    for (const auto& c : cases) {
        auto r = env.decode(c.envelope);
        EXPECT_FALSE(r.text) << c.name;
        EXPECT_FALSE(r.error.empty()) << c.name;
    }
}

// The Base64 of this seven-byte JSON is only 12 characters, and encode returns no text for it
// rather than a weak envelope.
TEST(Envelope, RefusesPayloadTooShortToWrap)
{
    Envelope env;
    auto r = env.encode(R"({"a":1})");
    EXPECT_FALSE(r.text);
}

TEST(Envelope, AlphabetCheck)
{
    // checkAlphabet returns an empty string for a usable alphabet and a message otherwise. The
    // three rejected inputs are a repeated letter, a '+' symbol and a three-letter alphabet.
    EXPECT_EQ(Envelope::checkAlphabet(Envelope::kDefaultAlphabet), "");
    std::string dup(Envelope::kDefaultAlphabet);
    dup[1] = 'a';
    std::string symbol(Envelope::kDefaultAlphabet);
    symbol[5] = '+';
    EXPECT_NE(Envelope::checkAlphabet(dup), "");
    EXPECT_NE(Envelope::checkAlphabet(symbol), "");
    EXPECT_NE(Envelope::checkAlphabet("abc"), "");
}

// The encoder pads to whole four-character groups. The decoder accepts only that standard form: it
// rejects a missing group, a character outside the alphabet, over-padding, padding before more
// data, the '-' variant and '=' inside a group.
TEST(Base64, DecodesStandardFormAndRejectsTheRest)
{
    EXPECT_EQ(base64Encode(""), "");
    EXPECT_EQ(base64Encode("f"), "Zg==");
    EXPECT_EQ(base64Encode("fo"), "Zm8=");
    EXPECT_EQ(base64Encode("foo"), "Zm9v");
    EXPECT_EQ(*base64Decode("Zm9vYmFy"), "foobar");
    EXPECT_EQ(*base64Decode("Zm9vYg=="), "foob");
    for (const char* bad : {"Zm9", "Zm9v!", "Z===", "Zg==Zm9v", "Zm-v", "Zm=v"}) {
        EXPECT_FALSE(base64Decode(bad)) << bad;
    }
}

TEST(Json, PanelStyleEscapesSlashesAndNonAscii)
{
    std::string out;
    JsonWriter w(out, kPhpJson);
    w.beginObject().member("url", "http://h/x").member("t", "Zoë 🎬\n").endObject();
    EXPECT_EQ(out, R"({"url":"http:\/\/h\/x","t":"Zo\u00eb \ud83c\udfac\n"})");

    // Parsing the escaped output must give back the original UTF-8 strings, surrogate pair
    // included.
    auto parsed = parseJson(out);
    ASSERT_TRUE(parsed.value) << parsed.error;
    EXPECT_EQ(parsed.value->find("url")->asString(), "http://h/x");
    EXPECT_EQ(parsed.value->find("t")->asString(), "Zoë 🎬\n");
}

TEST(Json, ParsesValuesAndRejectsBrokenText)
{
    auto ok = parseJson(R"( {"a":[1,-2.5e3,true,null,"x"],"b":{"c":"\u00fc"}} )");
    ASSERT_TRUE(ok.value) << ok.error;
    const auto& a = ok.value->find("a")->items();
    ASSERT_EQ(a.size(), 5u);
    EXPECT_EQ(a[1].asNumber(), -2500);
    // textOf gives the number as it was written ("1"), while asNumber converts it, so -2.5e3 reads
    // as -2500.
    EXPECT_EQ(a[0].textOf(), "1");
    EXPECT_TRUE(a[3].isNull());
    EXPECT_EQ(ok.value->find("b")->find("c")->asString(), "ü");

    // Rejected inputs: empty text, an unclosed object, a trailing comma, a missing colon, an
    // unclosed string, a leading zero, trailing text, an unknown escape and a cut-off literal.
    for (const char* bad : {"", "{", "[1,]", "{\"a\" 1}", "\"abc", "01", "{} x", "[\"\\q\"]", "nul"}) {
        EXPECT_FALSE(parseJson(bad).value) << bad;
    }
    // A thousand nested arrays are well-formed but must still be refused, which bounds the
    // parser's nesting depth below that.
    std::string deep = std::string(1000, '[') + std::string(1000, ']');
    EXPECT_FALSE(parseJson(deep).value);
}

// Reads a big-endian 32-bit value at `at`. The uint8_t casts keep bytes of 0x80 and above from
// sign-extending through char.
uint32_t be32(const std::string& s, size_t at)
{
    return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) |
           (uint32_t(uint8_t(s[at + 2])) << 8) | uint8_t(s[at + 3]);
}

TEST(Png, WritesValidChunksThatDecodeToTheImageSize)
{
    const uint32_t w = 37, h = 23;
    std::string png = encodePng(w, h, renderArtwork("poster/movie-42", w, h));
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));

    std::string idat;
    size_t pos = 8;
    std::vector<std::string> types;
    // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so it takes 12 +
    // len bytes. The CRC covers the type and the data, hence len + 4 bytes starting at pos + 4.
    while (pos + 12 <= png.size()) {
        uint32_t len = be32(png, pos);
        std::string type = png.substr(pos + 4, 4);
        types.push_back(type);
        uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(png.data() + pos + 4), len + 4);
        EXPECT_EQ(crc, be32(png, pos + 8 + len)) << type;
        if (type == "IHDR") {
            // The first eight bytes of IHDR data are the width and height.
            EXPECT_EQ(be32(png, pos + 8), w);
            EXPECT_EQ(be32(png, pos + 12), h);
        }
        if (type == "IDAT") idat += png.substr(pos + 8, len);
        pos += 12 + len;
    }
    // The walk must land exactly on the end of the file, with nothing left over and no chunk
    // overrunning.
    EXPECT_EQ(pos, png.size());
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));

    // Each scanline is one filter byte plus 3 bytes per pixel: 23 × (1 + 111) = 2576 bytes. The 16
    // spare bytes let oversized output reach the size check below instead of failing with a buffer
    // error.
    std::string raw(h * (1 + 3 * w) + 16, '\0');
    uLongf rawSize = raw.size();
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawSize, reinterpret_cast<const Bytef*>(idat.data()),
                         idat.size()),
              Z_OK);
    EXPECT_EQ(rawSize, h * (1 + 3 * w));
}

TEST(Png, ArtworkDiffersPerKeyAndRepeatsPerKey)
{
    // The artwork depends only on the key and size, so the same key renders the same pixels and
    // another key renders different ones.
    auto a = renderArtwork("logo/ch-1", 40, 40);
    auto b = renderArtwork("logo/ch-2", 40, 40);
    EXPECT_EQ(a, renderArtwork("logo/ch-1", 40, 40));
    EXPECT_NE(a, b);
    // encodePng returns an empty string for a zero dimension and for a pixel buffer whose size
    // does not fit the image: five bytes for 2 × 2.
    EXPECT_TRUE(encodePng(0, 10, {}).empty());
    EXPECT_TRUE(encodePng(2, 2, std::vector<uint8_t>(5)).empty());
}

}  // namespace
}  // namespace provsim
