/*
 * Tests the reading rules on single values by wrapping each literal as the value of "v" in a
 * one-key object. It covers textOf with and without an Arena, textOfUtf8, when the fallback is
 * used, the strict text, flag and number rules, and the title rule. It also covers how JsonMap
 * handles repeated and overridden keys, and the errors JsonDocument::parse reports.
 */
#include "models/reading_rules.h"

#include "test_json.h"

#include <gtest/gtest.h>

using namespace tavlo;

namespace {

// The value of "v" in {"v": literal}; an empty literal means the key is missing.
struct Literal {
    // The parsed map is kept next to the value, so the value is read while the map it came from
    // still exists.
    testjson::ParsedMap parsed;
    JsonValue value;
};

Literal valueOf(const std::string& literal)
{
    Literal l;
    // An empty literal builds "{}", so get("v") returns an absent value, just as a missing key
    // would.
    l.parsed = testjson::parse(literal.empty() ? "{}" : "{\"v\":" + literal + "}");
    l.value = l.parsed.map.get("v");
    return l;
}

}  // namespace

// The table pins the number forms. Integers are plain digits, and reals keep at least one
// fractional digit. 1e21 takes exponent form, while 0.000001, exactly at the 1e-6 bound, stays
// fixed. -0.0 keeps its sign. The largest unsigned 64-bit value goes through the UInt branch.
// String escapes come out decoded, and lists and objects come out compact.
TEST(ReadingRules, TextOfFollowsTheProvidersJson)
{
    struct Case {
        const char* literal;
        const char* expected;
    } cases[] = {
        {"1", "1"},
        {"-42", "-42"},
        {"7.5", "7.5"},
        {"7.0", "7.0"},
        {"0.1", "0.1"},
        {"100.0", "100.0"},
        {"1e21", "1e+21"},
        {"1.5e-7", "1.5e-7"},
        {"0.000001", "0.000001"},
        {"-0.0", "-0.0"},
        {"18446744073709551615", "18446744073709551615"},
        {"\"7\"", "7"},
        {"\"\"", ""},
        {"\"a\\/b \\u00e9\"", "a/b \xc3\xa9"},
        {"true", "true"},
        {"false", "false"},
        {"null", "null"},
        {"", "null"},
        {"[1, 2]", "[1,2]"},
        {"{\"a\": 1}", "{\"a\":1}"},
    };
    for (const auto& c : cases) {
        auto l = valueOf(c.literal);
        EXPECT_EQ(rules::textOf(l.value), QString::fromUtf8(c.expected)) << c.literal;
        // The same value read through an Arena must give the same text as the plain path.
        Arena arena;
        EXPECT_EQ(rules::textOf(l.value, &arena), QString::fromUtf8(c.expected)) << c.literal << " (arena)";
        std::string scratch;
        EXPECT_EQ(rules::textOfUtf8(l.value, scratch), c.expected) << c.literal << " (utf-8)";
    }
}

TEST(ReadingRules, TextOfUsesTheDefaultOnlyWhenAbsent)
{
    struct Case {
        const char* literal;
        const char* expected;
    } cases[] = {{"", "dflt"}, {"null", "dflt"}, {"\"\"", ""}, {"0", "0"}};
    // Only a missing key or null takes "dflt". An empty string and 0 are real values and are
    // formatted.
    for (const auto& c : cases)
        EXPECT_EQ(rules::textOf(valueOf(c.literal).value, QStringLiteral("dflt")), QString::fromUtf8(c.expected))
            << c.literal;
}

// Only strings and absent values pass. Numbers, booleans, lists and objects fail with TypeError,
// even though textOf would format them.
TEST(ReadingRules, TextAcceptsOnlyStrings)
{
    struct Case {
        const char* literal;
        bool ok;
        const char* expected;
    } cases[] = {
        {"\"abc\"", true, "abc"}, {"\"\"", true, ""},  {"", true, "dflt"}, {"null", true, "dflt"}, {"12", false, ""},
        {"1.5", false, ""},       {"true", false, ""}, {"[]", false, ""},  {"{}", false, ""},
    };
    for (const auto& c : cases) {
        auto r = rules::text(valueOf(c.literal).value, "k", QStringLiteral("dflt"));
        ASSERT_EQ(r.ok(), c.ok) << c.literal;
        if (c.ok) {
            EXPECT_EQ(*r, QString::fromUtf8(c.expected)) << c.literal;
        } else {
            EXPECT_EQ(r.error().code, ErrorCode::TypeError) << c.literal;
        }
    }
}

TEST(ReadingRules, FlagAndNumberAcceptTheirOwnTypeOrAbsent)
{
    struct FlagCase {
        const char* literal;
        bool ok;
        bool expected;
    } flags[] = {{"true", true, true},  {"false", true, false}, {"", true, false},
                 {"null", true, false}, {"1", false, false},    {"\"true\"", false, false}};
    // flag rejects 1 and "true". In the numbers table, 1 is an integer literal, so number rejects
    // it, along with the string "0.5" and true.
    for (const auto& c : flags) {
        auto r = rules::flag(valueOf(c.literal).value, "k");
        ASSERT_EQ(r.ok(), c.ok) << c.literal;
        if (c.ok) {
            EXPECT_EQ(*r, c.expected) << c.literal;
        }
    }
    struct NumberCase {
        const char* literal;
        bool ok;
        double expected;
    } numbers[] = {{"0.45", true, 0.45}, {"1.0", true, 1.0},    {"", true, 0.0},   {"null", true, 0.0},
                   {"1", false, 0},      {"\"0.5\"", false, 0}, {"true", false, 0}};
    for (const auto& c : numbers) {
        auto r = rules::number(valueOf(c.literal).value, "k");
        ASSERT_EQ(r.ok(), c.ok) << c.literal;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(*r, c.expected) << c.literal;
        }
    }
}

TEST(ReadingRules, TitleRule)
{
    struct Case {
        const char* literal;
        const char* expected;
    } cases[] = {{"", "Unknown"}, {"null", "Unknown"}, {"\"\"", "Unknown"}, {"\"Film\"", "Film"},
                 {"12", "12"},    {"2.5", "2.5"},      {"false", "false"}};
    // An empty string counts as no title, while numbers and booleans are formatted as text.
    for (const auto& c : cases)
        EXPECT_EQ(rules::title(valueOf(c.literal).value), QString::fromUtf8(c.expected)) << c.literal;
}

// With a repeated key, the last occurrence wins. set can be chained, and it both replaces existing
// keys and adds new ones. get on a missing key returns an absent value.
TEST(ReadingRules, JsonMapOverridesAndDuplicateKeys)
{
    auto parsed = testjson::parse(R"({"a": 1, "b": "x", "a": 2})");
    EXPECT_EQ(rules::textOf(parsed.map.get("a")), "2");  // the last of a repeated key
    QString replaced = QStringLiteral("y");
    parsed.map.set("b", JsonValue::text(replaced)).set("c", JsonValue::boolean(true));
    EXPECT_EQ(rules::textOf(parsed.map.get("b")), "y");
    EXPECT_EQ(rules::textOf(parsed.map.get("c")), "true");
    EXPECT_TRUE(parsed.map.get("missing").isAbsent());
}

TEST(ReadingRules, ParseReportsBrokenJson)
{
    // Every broken input fails with NotJson, including empty text and invalid bytes. "[1]" is
    // well-formed, so it parses, but asking it for a root map gives WrongShape.
    for (const char* text : {"", "{", "[1,", "{\"a\":}", "nul", "\xff\xfe"}) {
        auto doc = JsonDocument::parse(text);
        ASSERT_FALSE(doc.ok()) << text;
        EXPECT_EQ(doc.error().code, ErrorCode::NotJson);
    }
    auto list = JsonDocument::parse("[1]");
    ASSERT_TRUE(list.ok());
    EXPECT_EQ(list->rootMap().error().code, ErrorCode::WrongShape);
}
