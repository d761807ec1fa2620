/*
 * Tests TitleIndex, which is built from a list of titles and answers a query with the ascending
 * positions of the titles that contain it, ignoring case, non-ASCII letters included.
 * TitleIndex::of builds an index from records' titles, and filter maps the matches back to those
 * records in list order. The last test checks find against a plain lowercase contains over random
 * titles.
 */
#include "catalog/title_index.h"

#include "models/channel_model.h"

#include <gtest/gtest.h>

#include <random>

using namespace tavlo;

TEST(TitleIndex, FindsTitlesContainingTheQueryInAnyCase)
{
    // Positions run from 0 to 8; the empty title at position 6 still counts towards size().
    const TitleIndex index(QStringList{"Batman Begins", "The Dark Knight", "MAN OF STEEL", "Amélie", "ab", "cd", "",
                                       "Ärger im Spiel", "Superman"});
    // Each case pairs a query with the exact positions find must return, in ascending order.
    struct Case {
        const char* query;
        std::vector<std::uint32_t> expected;
    } cases[] = {
        {"", {}},
        {"man", {0, 2, 8}},
        {"MAN", {0, 2, 8}},
        {"mAn Of", {2}},
        {"a", {0, 1, 2, 3, 4, 8}},
        {"\xc3\xa9lie", {3}},   // é
        {"\xc3\x89LIE", {3}},   // É matches é
        {"\xc3\xa4rger", {7}},  // ä matches Ä
        {"bc", {}},             // never across two titles
        {"the dark knight", {1}},
        {"the dark knight returns", {}},
        {"zzz", {}},
    };
    // The query "a" skips position 7 because Ä folds to ä, a different letter from a; the empty
    // query matches nothing at all.
    for (const auto& c : cases) EXPECT_EQ(index.find(QString::fromUtf8(c.query)), c.expected) << c.query;
    EXPECT_TRUE(index.find(QString::fromUtf8("b\0c", 3)).empty());  // nor through the separator
    EXPECT_EQ(index.size(), 9);
    // A default-constructed index holds no titles and finds nothing.
    EXPECT_TRUE(TitleIndex().find(QStringLiteral("a")).empty());
}

TEST(TitleIndex, FiltersRecordsInListOrder)
{
    ChannelList channels;
    for (const char* t : {"BBC One", "CNN", "bbc two", "Sky"}) {
        auto c = std::make_shared<ChannelModel>();
        c->title = QString::fromUtf8(t);
        channels.push_back(c);
    }
    const auto index = TitleIndex::of(channels);
    // "Bbc" matches "BBC One" and "bbc two" at list positions 0 and 2; filter returns the shared
    // pointers themselves, so they compare equal to the originals.
    const auto found = index.filter(channels, QStringLiteral("Bbc"));
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0], channels[0]);
    EXPECT_EQ(found[1], channels[2]);
}

TEST(TitleIndex, AgreesWithAPlainSearch)
{
    // Short alphabets make many near-misses at every offset of the 16-byte blocks.
    std::mt19937 rng(7);
    // Mixing é and É with ASCII letters tests case folding beyond ASCII against the reference.
    const QString alphabet = QString::fromUtf8("abAB \xc3\xa9\xc3\x89-");
    QStringList titles;
    for (int i = 0; i < 3000; ++i) {
        QString t;
        const int len = int(rng() % 40);
        for (int k = 0; k < len; ++k) t += alphabet[int(rng() % alphabet.size())];
        titles << t;
    }
    const TitleIndex index(titles);
    for (int q = 0; q < 300; ++q) {
        QString query;
        // Queries are 1 to 6 characters and never empty, because the reference's contains would
        // match every title on an empty query while find returns none.
        const int len = 1 + int(rng() % 6);
        for (int k = 0; k < len; ++k) query += alphabet[int(rng() % alphabet.size())];
        std::vector<std::uint32_t> expected;
        // The reference answer is built in ascending position order, the order find must match.
        for (int i = 0; i < titles.size(); ++i)
            if (titles[i].toLower().contains(query.toLower())) expected.push_back(std::uint32_t(i));
        ASSERT_EQ(index.find(query), expected) << query.toStdString();
    }
}
