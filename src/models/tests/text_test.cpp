#include "models/arena.h"
#include "models/content_model.h"
#include "models/json_map.h"
#include "models/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tavlo::Arena;
using tavlo::Text;

namespace {

struct Sample {
    const char* name;
    std::string utf8;
};

const std::vector<Sample>& samples()
{
    static const std::vector<Sample> list = {
        {"empty", ""},
        {"short", "mkv"},
        {"fifteen bytes, the most kept inline", "abcdefghijklmno"},
        {"sixteen bytes", "abcdefghijklmnop"},
        {"long address", "http://logo.example/picons/c7de779842c6ea43075596d682e5e812.png"},
        {"accents and an emoji", "Am\xc3\xa9lie Zo\xc3\xab \xf0\x9f\x93\xba (1966)"},
        {"short invalid byte", "bad \xff"},
        {"long with an invalid byte", "a title long enough to be kept elsewhere \xc3 end"},
        {"cut multibyte sequence at the end", "ends in half of \xe2\x82"},
    };
    return list;
}

}  // namespace

// Every way of making a text keeps what QString::fromUtf8 reads from the same bytes, and
// stored bytes are always valid UTF-8 (they go into saved JSON as they are).
TEST(Text, EveryKindReadsAsQStringWouldAndStoresValidUtf8)
{
    Arena arena(1 << 16);
    for (const Sample& s : samples()) {
        SCOPED_TRACE(s.name);
        const QString expected = QString::fromUtf8(s.utf8.data(), qsizetype(s.utf8.size()));
        const Text owned(s.utf8);
        const Text inArena = arena.text(s.utf8);
        const Text fromQString(expected);
        for (const Text* t : {&owned, &inArena, &fromQString}) {
            EXPECT_EQ(t->toString(), expected);
            EXPECT_TRUE(tavlo::isValidUtf8(t->utf8()));
            EXPECT_EQ(t->isEmpty(), expected.isEmpty());
            EXPECT_TRUE(*t == expected);
            EXPECT_TRUE(*t == owned);
        }
        EXPECT_EQ(owned.utf8(), expected.toUtf8().toStdString());
    }
}

// A text viewing a record's arena is copied into a block of its own, so a copy may outlive
// the records; a move keeps the view; an alias shares it within the arena.
TEST(Text, CopiesOwnTheirBytesMovesAndAliasesShareThem)
{
    const std::string title = "The Long Title Of A Movie That Is Kept In The Arena";
    Text copied, aliasOfOwned;
    {
        Arena arena(1 << 16);
        auto record = arena.make<ContentModel>();
        record->title = arena.text(title);
        const char* bytes = record->title.data();

        Text copy = record->title;
        EXPECT_NE(copy.data(), bytes);
        Text alias = Text::alias(record->title);
        EXPECT_EQ(alias.data(), bytes);
        Text moved = std::move(alias);
        EXPECT_EQ(moved.data(), bytes);
        EXPECT_TRUE(alias.isEmpty());

        copied = copy;
        const Text own(std::string_view("a text of its own, longer than fifteen bytes"));
        aliasOfOwned = Text::alias(own);
        EXPECT_NE(aliasOfOwned.data(), own.data());
    }
    EXPECT_EQ(copied.toString(), QString::fromStdString(title));
    EXPECT_EQ(aliasOfOwned.toString(), QStringLiteral("a text of its own, longer than fifteen bytes"));
}

// A record read in an arena keeps its text readable after the reading job's arena object
// is gone: the record holds the memory its text lies in.
TEST(Text, RecordsKeepTheirArenaText)
{
    ContentPtr kept;
    {
        Arena arena(1 << 16);
        using tavlo::JsonValue;
        const tavlo::JsonMap map{{"id", JsonValue::integer(17)},
                                 {"title", JsonValue::utf8("A title long enough to be a view")},
                                 {"icon", JsonValue::utf8("http://img.example/a/very/long/poster.jpg")}};
        auto record = ContentModel::fromJson(map, &arena);
        ASSERT_TRUE(record.ok());
        kept = *record;
    }
    for (int i = 0; i < 1000; ++i) {  // reuse freed memory, were any freed
        Arena other(1 << 16);
        other.text(std::string(200, 'x'));
    }
    EXPECT_EQ(kept->title.toString(), QStringLiteral("A title long enough to be a view"));
    EXPECT_EQ(kept->icon.toString(), QStringLiteral("http://img.example/a/very/long/poster.jpg"));
    EXPECT_EQ(kept->id.toString(), QStringLiteral("17"));
}

// Matching a typed search reads as QString::contains would, on the byte path (ASCII) and
// off it (anything else, where case folding may map a letter onto an ASCII one).
TEST(Text, ContainsMatchesQStringContains)
{
    const char* hays[] = {"The Dark Knight",
                          "the dark knight",
                          "DARK",
                          "",
                          "Am\xc3\xa9lie",
                          "\xe2\x84\xaa"
                          "elvin",  // KELVIN SIGN, folds to "k"
                          "x"};
    const QString needles[] = {QStringLiteral("dark"),
                               QStringLiteral("DARK"),
                               QStringLiteral("k"),
                               QString(),
                               QString::fromUtf8("\xc3\xa9"),
                               QString::fromUtf8("\xc3\x89LIE"),
                               QStringLiteral("longer than the title"),
                               QStringLiteral("kelvin")};
    for (const char* hay : hays) {
        const Text text{std::string_view(hay)};
        const QString expected = QString::fromUtf8(hay);
        for (const QString& needle : needles) {
            for (auto cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
                SCOPED_TRACE(std::string(hay) + " / " + needle.toStdString() + (cs ? " case" : " no case"));
                EXPECT_EQ(text.contains(needle, cs), expected.contains(needle, cs));
            }
        }
    }
}

TEST(Text, NumbersReadAsQStringReadsThem)
{
    const char* cases[] = {"1614257012", " 42 ", "-7", "4.2", "0.0", "", "abc", "1e3", "99999999999999999999"};
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        const Text text{std::string_view(c)};
        bool okText = false, okString = false;
        EXPECT_EQ(text.toLongLong(&okText), QString::fromUtf8(c).toLongLong(&okString));
        EXPECT_EQ(okText, okString);
        EXPECT_EQ(text.toDouble(&okText), QString::fromUtf8(c).toDouble(&okString));
        EXPECT_EQ(okText, okString);
    }
}
