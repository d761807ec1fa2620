/*
 * Checks how stored comma lists of marks are read: CommaList splitting and whole-entry matching,
 * ResumeList lookups of progress fractions by key, and CatalogMarks reading each stored list under
 * its key and handing it out by content kind.
 */
#include "catalog/catalog_marks.h"

#include <gtest/gtest.h>

#include <QHash>

using namespace tavlo;

TEST(CommaList, SplitsLikeTheStoredLists)
{
    // Leading, trailing and doubled commas each yield an empty entry, while an empty text yields
    // no entry at all.
    struct Case {
        const char* stored;
        QStringList entries;
    } cases[] = {
        {"", {}}, {"5", {"5"}}, {"5,", {"5", ""}}, {",5", {"", "5"}}, {"1,2,3", {"1", "2", "3"}}, {",,", {"", "", ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CommaList::parse(QString::fromUtf8(c.stored)).entries(), c.entries) << c.stored;
}

TEST(CommaList, MatchesWholeEntriesOnly)
{
    // The list ends with a comma and so holds an empty entry, yet an empty id is expected not to
    // match; ids match whole entries only, so "1" is not found inside "12" nor "Show" inside
    // "Show-3". The std::string_view and QString overloads must agree.
    const auto list = CommaList::parse(QStringLiteral("5,12,Show-3,"));
    struct Case {
        const char* id;
        bool found;
    } cases[] = {{"5", true},      {"12", true},    {"1", false}, {"2", false},
                 {"Show-3", true}, {"Show", false}, {"", false},  {"5,12", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(list.contains(std::string_view(c.id)), c.found) << c.id;
        EXPECT_EQ(list.contains(QString::fromUtf8(c.id)), c.found) << c.id;
    }
    EXPECT_FALSE(CommaList().contains(std::string_view("5")));
}

TEST(ResumeList, FirstEntryForAKeyGivesTheFractionAfterItsLastDash)
{
    // Expected: 5 keeps 0.45 from its first entry though 5-0.99 follows; 7-bad gives 0.0; a-b-0.30
    // is found under a with 0.30; the entry 8, without a dash, gives 8.0; missing and empty keys
    // give nothing.
    const auto movies = ResumeList::parse(QStringLiteral("5-0.45,6-0.10,5-0.99,7-bad,a-b-0.30,8"));
    struct Case {
        const char* key;
        std::optional<double> fraction;
    } cases[] = {{"5", 0.45}, {"6", 0.10},         {"7", 0.0},        {"a", 0.30},
                 {"8", 8.0},  {"9", std::nullopt}, {"", std::nullopt}};
    for (const auto& c : cases) {
        auto found = movies.find(std::string_view(c.key));
        ASSERT_EQ(found.has_value(), c.fraction.has_value()) << c.key;
        if (c.fraction) {
            EXPECT_DOUBLE_EQ(*found, *c.fraction) << c.key;
        }
    }
    // Episode keys hold a colon, so progressOf needs the whole key; a series id alone finds
    // nothing and gives 0.0.
    const auto episodes = ResumeList::parse(QStringLiteral("12:101-0.50,12:102-0.75"));
    EXPECT_DOUBLE_EQ(episodes.progressOf("12:102"), 0.75);
    EXPECT_DOUBLE_EQ(episodes.progressOf("12"), 0.0);
    EXPECT_TRUE(ResumeList::parse(QString()).isEmpty());
}

TEST(CatalogMarks, ReadsEveryListByItsKey)
{
    // Ten keys, one per stored list; the getter below records each key it is asked for.
    const QHash<QString, QString> stored{{"favorite-movies", "1,2"},
                                         {"favorite-series", "s1"},
                                         {"favorite-channels", "c1,"},
                                         {"favorite-episods", "s1-9"},
                                         {"watched-movies", "3"},
                                         {"watched-series", "s2"},
                                         {"watched-channels", "c2"},
                                         {"watched-episods", "s1-8"},
                                         {"continue-watch-movies", "1-0.25"},
                                         {"continue-watch-episods", "s1:9-0.50"}};
    QStringList asked;
    const auto marks = CatalogMarks::read([&](const QString& key) {
        asked.push_back(key);
        return stored.value(key);
    });
    // Each key is expected to be asked for exactly once.
    EXPECT_EQ(asked.size(), 10);
    EXPECT_TRUE(marks.favorites(ContentsType::movie).contains(std::string_view("2")));
    EXPECT_TRUE(marks.favorites(ContentsType::series).contains(std::string_view("s1")));
    EXPECT_TRUE(marks.favorites(ContentsType::channel).contains(std::string_view("c1")));
    EXPECT_TRUE(marks.favorites(ContentsType::episode).contains(std::string_view("s1-9")));
    EXPECT_TRUE(marks.watched(ContentsType::movie).contains(std::string_view("3")));
    EXPECT_TRUE(marks.watched(ContentsType::series).contains(std::string_view("s2")));
    EXPECT_TRUE(marks.watched(ContentsType::channel).contains(std::string_view("c2")));
    EXPECT_TRUE(marks.watched(ContentsType::episode).contains(std::string_view("s1-8")));
    EXPECT_DOUBLE_EQ(marks.continueMovies.progressOf("1"), 0.25);
    EXPECT_DOUBLE_EQ(marks.continueEpisodes.progressOf("s1:9"), 0.50);
    // Kinds without a stored list give empty lists, and series has no resume key.
    EXPECT_TRUE(marks.favorites(ContentsType::program).isEmpty());
    EXPECT_TRUE(marks.watched(ContentsType::file).isEmpty());
    EXPECT_EQ(CatalogMarks::resumeKey(ContentsType::series), QString());
}
