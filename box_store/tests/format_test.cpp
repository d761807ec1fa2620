/*
 * Tests the frame codec of box_store/format.h against bytes built by hand with the test_util
 * helpers. readFrame must decode, or reject with the right status, each single frame in a
 * parameterised table. walk must stop at the first bad frame and report where the good data ends.
 * The text encoder must produce the hand-built bytes and refuse keys or values that would not fit.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "box_store/format.h"
#include "test_util.h"

using namespace boxtest;
using namespace std::string_literals;
namespace fmt = boxstore::format;

namespace {

// Lays out the bit pattern of the double in 8 bytes, low byte first; memcpy copies the bits
// unconverted, and the int cases in the table also take their 8 payload bytes from here.
std::string dbl(double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    std::string s;
    for (int i = 0; i < 8; ++i) s.push_back(static_cast<char>((bits >> (8 * i)) & 0xff));
    return s;
}

// Changes only the last byte, which the hex in EncodeTest shows is part of the trailing 4-byte
// checksum, so the frame keeps its length but fails the check; f must not be empty.
std::string withBadChecksum(std::string f)
{
    f[f.size() - 1] ^= 0x55;
    return f;
}

// valueType and deletion are compared only when status is Ok, and valueType only for frames that
// are not deletions; PrintTo shows the case name in test output instead of raw bytes.
struct FrameCase {
    const char* name;
    std::string bytes;
    fmt::FrameStatus status;
    uint8_t valueType = 0;
    bool deletion = false;
    friend void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }
};

class ReadFrameTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(ReadFrameTest, DecodesOrRejects)
{
    const FrameCase& c = GetParam();
    fmt::FrameView f;
    // Reads at offset 0; on Ok, f.length must equal the whole case, so a reader that stops short
    // of the checksum or runs past it fails here.
    ASSERT_EQ(fmt::readFrame(c.bytes, 0, f), c.status) << c.name;
    if (c.status == fmt::FrameStatus::Ok) {
        EXPECT_EQ(f.length, c.bytes.size());
        EXPECT_EQ(f.deletion, c.deletion);
        if (!c.deletion) {
            EXPECT_EQ(f.valueType, c.valueType);
        }
    }
}

const std::string kKey = textKey("k");

// The first cases cover each value kind once, including nested lists and maps; the damaged cases
// after them each break one part of an otherwise built frame, so each status is tied to one check.
INSTANTIATE_TEST_SUITE_P(
    Frames, ReadFrameTest,
    ::testing::Values(
        FrameCase{"text", frame(kKey + textValue("hello")), fmt::FrameStatus::Ok, fmt::kString},
        FrameCase{"deletion", frame(kKey), fmt::FrameStatus::Ok, 0, true},
        FrameCase{"int key deletion", frame(intKey(7)), fmt::FrameStatus::Ok, 0, true},
        FrameCase{"null", frame(kKey + std::string(1, '\0')), fmt::FrameStatus::Ok, fmt::kNull},
        FrameCase{"int", frame(kKey + "\x01" + dbl(42)), fmt::FrameStatus::Ok, fmt::kInt},
        FrameCase{"double", frame(kKey + "\x02" + dbl(0.5)), fmt::FrameStatus::Ok, fmt::kDouble},
        FrameCase{"bool", frame(kKey + "\x03\x01"), fmt::FrameStatus::Ok, fmt::kBool},
        FrameCase{"byte list", frame(kKey + "\x05" + u32le(3) + "abc"), fmt::FrameStatus::Ok, fmt::kByteList},
        FrameCase{"int list", frame(kKey + "\x06" + u32le(2) + dbl(1) + dbl(2)), fmt::FrameStatus::Ok, fmt::kIntList},
        FrameCase{"double list", frame(kKey + "\x07" + u32le(1) + dbl(1)), fmt::FrameStatus::Ok, fmt::kDoubleList},
        FrameCase{"bool list", frame(kKey + "\x08" + u32le(2) + "\x01\x00"s), fmt::FrameStatus::Ok, fmt::kBoolList},
        FrameCase{"text list", frame(kKey + "\x09" + u32le(2) + u32le(1) + "a" + u32le(2) + "bc"), fmt::FrameStatus::Ok,
                  fmt::kStringList},
        FrameCase{"nested list", frame(kKey + "\x0a" + u32le(2) + textValue("x") + "\x0a" + u32le(1) + "\x03\x00"s),
                  fmt::FrameStatus::Ok, fmt::kList},
        FrameCase{"map", frame(kKey + "\x0b" + u32le(1) + textValue("a") + "\x01" + dbl(3)), fmt::FrameStatus::Ok,
                  fmt::kMap},
        FrameCase{"ref list",
                  frame(kKey + "\x0c" + u32le(2) +
                        "\x03"
                        "box" +
                        textKey("a") + intKey(9)),
                  fmt::FrameStatus::Ok, fmt::kRefList},
        // Damage.
        FrameCase{"length below 8", u32le(7) + "\x01\x00\x00\x00"s, fmt::FrameStatus::BadLength},
        FrameCase{"three bytes", "\x10\x00\x00"s, fmt::FrameStatus::Truncated},
        FrameCase{"cut frame", frame(kKey + textValue("hello")).substr(0, 12), fmt::FrameStatus::Truncated},
        FrameCase{"checksum", withBadChecksum(frame(kKey + textValue("x"))), fmt::FrameStatus::BadChecksum},
        FrameCase{"no key type", frame(""), fmt::FrameStatus::BadKey},
        FrameCase{"key type 2", frame("\x02\x01k"), fmt::FrameStatus::BadKey},
        FrameCase{"key count past end", frame("\x01\x09k"), fmt::FrameStatus::BadKey},
        FrameCase{"int key short", frame("\x00\x01\x02"s), fmt::FrameStatus::BadKey},
        FrameCase{"text count past end", frame(kKey + "\x04" + u32le(9) + "abc"), fmt::FrameStatus::BadValue},
        FrameCase{"double short", frame(kKey + "\x02" + "1234"), fmt::FrameStatus::BadValue},
        FrameCase{"list count past end", frame(kKey + "\x0a" + u32le(1000000) + textValue("x")),
                  fmt::FrameStatus::BadValue},
        FrameCase{"registered kind", frame(kKey + "\x20" + "abcd"), fmt::FrameStatus::BadValue},
        FrameCase{"unknown in list", frame(kKey + "\x0a" + u32le(1) + "\xc8"), fmt::FrameStatus::BadValue}),
    [](const ::testing::TestParamInfo<FrameCase>& info) {
        // Test names allow only letters, digits and underscores, so "int key deletion" becomes
        // "int_key_deletion".
        std::string n = info.param.name;
        for (char& c : n)
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    });

TEST(WalkTest, StopsAtFirstBadFrameEvenWithSoundFramesAfterIt)
{
    const std::string a = frame(textKey("a") + textValue("1"));
    const std::string b = withBadChecksum(frame(textKey("b") + textValue("2")));
    const std::string c = frame(textKey("c") + textValue("3"));
    std::vector<std::string> keys;
    // Frame c is sound but never visited: walk gives up at b, and goodEnd at a.size() marks where
    // the good data ends.
    auto summary = fmt::walk(a + b + c, [&](const fmt::FrameView& f) { keys.emplace_back(f.textKey); });
    EXPECT_FALSE(summary.clean);
    EXPECT_EQ(summary.stop, fmt::FrameStatus::BadChecksum);
    EXPECT_EQ(summary.goodEnd, a.size());
    EXPECT_EQ(keys, std::vector<std::string>{"a"});
}

TEST(WalkTest, EmptyDataAndExactEndAreClean)
{
    // Empty input counts as clean with zero frames rather than as truncated.
    auto empty = fmt::walk("", [](const fmt::FrameView&) {});
    EXPECT_TRUE(empty.clean);
    EXPECT_EQ(empty.frames, 0u);
    const std::string two = frame(textKey("a") + textValue("1")) + frame(intKey(3));
    auto summary = fmt::walk(two, [](const fmt::FrameView&) {});
    EXPECT_TRUE(summary.clean);
    EXPECT_EQ(summary.frames, 2u);
    EXPECT_EQ(summary.goodEnd, two.size());
}

TEST(EncodeTest, TextFrameRoundTripsAndMatchesHandBuiltBytes)
{
    std::string out;
    std::string_view value = "xyz";
    fmt::appendTextFrame(out, "ab", &value);
    // The hex pins the layout: a little-endian length of 0x14, which is 20 and covers the whole
    // frame including itself, then key type 01, key length 02, "ab", value type 04, count 3, "xyz"
    // and a 4-byte checksum.
    EXPECT_EQ(hex(out), "1400000001026162040300000078797a9c7db9f0");
    EXPECT_EQ(out, frame(textKey("ab") + textValue("xyz")));

    std::string del;
    // A null value yields a deletion frame carrying only the key.
    fmt::appendTextFrame(del, "ab", nullptr);
    EXPECT_EQ(del, frame(textKey("ab")));
}

TEST(EncodeTest, KeyLimitIs255Bytes)
{
    // A 1-byte key with a value of UINT32_MAX minus 10 bytes still fails, because length, key,
    // type, count and checksum add more than 10 bytes and the total passes what the u32 length
    // field holds.
    EXPECT_TRUE(fmt::textFrameFits(std::string(255, 'k'), 10));
    EXPECT_FALSE(fmt::textFrameFits(std::string(256, 'k'), 10));
    EXPECT_FALSE(fmt::textFrameFits("k", size_t(UINT32_MAX) - 10));
}

}  // namespace
