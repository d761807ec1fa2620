#include "models/arena.h"
#include "models/content_model.h"

#include <gtest/gtest.h>

#include <QtConcurrent/QtConcurrent>
#include <vector>

using tavlo::Arena;
using tavlo::StringArena;

TEST(StringArena, StringsAreIndependentAndOutliveTheArena)
{
    std::vector<QString> kept;
    {
        StringArena arena;
        // Each string takes about eleven characters with its terminator, so the loop fills about
        // 220 000 characters, more than a dozen 16 384-character chunks.
        for (int i = 0; i < 20000; ++i)  // spans many buffers
            kept.push_back(arena.fromUtf8("item-" + std::to_string(i)));
        // Non-ASCII and invalid bytes take the decode-then-copy path. The 2000-character string is
        // above kLargeString and becomes an ordinary QString. The empty input gives a null
        // QString.
        kept.push_back(arena.fromUtf8("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xba"));
        kept.push_back(arena.fromUtf8("bad \xff byte"));
        kept.push_back(arena.fromUtf8(std::string(2000, 'x')));
        kept.push_back(arena.fromUtf8(""));
    }
    for (int i = 0; i < 20000; ++i) ASSERT_EQ(kept[i], QStringLiteral("item-%1").arg(i));
    EXPECT_EQ(kept[20000], QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xba"));
    EXPECT_EQ(kept[20001], QString::fromUtf8("bad \xff byte"));
    EXPECT_EQ(kept[20002].size(), 2000);
    EXPECT_TRUE(kept[20003].isEmpty());

    // Terminated like any QString, and writes do not leak into neighbours.
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(kept[5].utf16())), "item-5");
    // Each of these writes must detach, because the chunk is still shared by the other strings.
    // The checks on items 4 and 9 show that the neighbouring strings are unchanged.
    kept[5].append(QStringLiteral("-changed"));
    kept[6].prepend(QLatin1Char('>'));
    kept[7].resize(2);
    kept[8].squeeze();
    EXPECT_EQ(kept[4], "item-4");
    EXPECT_EQ(kept[5], "item-5-changed");
    EXPECT_EQ(kept[6], ">item-6");
    EXPECT_EQ(kept[7], "it");
    EXPECT_EQ(kept[8], "item-8");
    EXPECT_EQ(kept[9], "item-9");
}

TEST(StringArena, LastHolderMayGrowInPlaceSafely)
{
    QString last;
    {
        StringArena arena;
        QString a = arena.fromUtf8("first");
        last = arena.fromUtf8("second");
    }
    // `last` is now the only user of its buffer.
    for (int i = 0; i < 100; ++i) last.append(QStringLiteral("+more"));
    EXPECT_TRUE(last.startsWith("second+more"));
    last.prepend(QStringLiteral("pre-"));
    EXPECT_TRUE(last.startsWith("pre-second"));
}

TEST(StringArena, SharedAcrossThreads)
{
    std::vector<QString> strings;
    {
        StringArena arena;
        for (int i = 0; i < 5000; ++i) strings.push_back(arena.fromUtf8("s" + std::to_string(i)));
    }
    // Every mapped call copies a string and appends to it on a worker thread, which detaches from
    // the shared chunk. The sum must equal each size plus one.
    auto total = QtConcurrent::blockingMappedReduced(
        strings,
        [](const QString& s) {
            QString copy = s;
            copy += QLatin1Char('!');
            return copy.size();
        },
        [](qsizetype& sum, qsizetype n) { sum += n; });
    qsizetype expected = 0;
    for (const auto& s : strings) expected += s.size() + 1;
    EXPECT_EQ(total, expected);
}

TEST(StringArena, DecodesUtf8AsQtDoes)
{
    // The first sample is ASCII and longer than sixteen bytes, so it takes the widening path. The
    // others contain multibyte or malformed sequences, as their labels say, and must decode
    // exactly as QString::fromUtf8 decodes them.
    const char* samples[] = {
        "plain ascii that is longer than sixteen bytes",
        "\xc3\xa9t\xc3\xa9 \xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x98\x80 mixed with ascii after the multibyte part",
        "\xc0\xaf overlong",
        "\xed\xa0\x80 surrogate",
        "\xf4\x90\x80\x80 beyond",
        "\xe2\x82 cut",
        "\x80 lone",
        "\xf0\x9f\x98",
        "tail \xc3",
    };
    StringArena arena;
    for (const char* s : samples) EXPECT_EQ(arena.fromUtf8(s), QString::fromUtf8(s)) << s;
}

TEST(Arena, RecordsOutliveTheArenaAndEachOther)
{
    std::vector<std::shared_ptr<ContentModel>> records;
    {
        Arena arena(50 * 1024 * 1024);  // large: huge-page blocks
        for (int i = 0; i < 100000; ++i) {
            auto r = arena.make<ContentModel>();
            r->id = arena.strings().fromUtf8(std::to_string(i));
            records.push_back(std::move(r));
        }
    }
    for (int i = 0; i < 100000; i += 997) ASSERT_EQ(records[i]->id, QString::number(i));
    // Drop most of them from other threads, keep a few.
    std::vector<std::shared_ptr<ContentModel>> survivors{records[5], records[99999]};
    // The records are reset on worker threads. The two survivors hold their own shared_ptr copies,
    // so those records stay readable and writable after the rest are released.
    QtConcurrent::blockingMap(records, [](std::shared_ptr<ContentModel>& r) { r.reset(); });
    EXPECT_EQ(survivors[0]->id, "5");
    survivors[1]->title = QStringLiteral("changed");
    EXPECT_EQ(survivors[1]->title, "changed");
}
