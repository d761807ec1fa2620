#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <future>
#include <thread>
#include <utility>

#include "box_store/box_store.h"
#include "box_store/format.h"
#include "box_store/testing.h"
#include "process.h"
#include "test_util.h"

using namespace boxtest;
using namespace std::string_literals;
namespace fs = std::filesystem;
using boxstore::BoxStore;

namespace {

class BoxTest : public ::testing::Test {
protected:
    TempDir dir;
    BoxStore store;

    std::shared_ptr<boxstore::Box> open(const std::string& name = "test")
    {
        auto result = store.open(name, dir.str());
        EXPECT_TRUE(result) << result.error;
        return result.box;
    }
    fs::path boxFile(const std::string& name = "test") const { return dir.file(name + ".box"); }

    // Opens the box with stderr captured; returns what was printed.
    std::string openCapturing(std::shared_ptr<boxstore::Box>& box, const std::string& name = "test")
    {
        ::testing::internal::CaptureStderr();
        box = open(name);
        return ::testing::internal::GetCapturedStderr();
    }
};

TEST_F(BoxTest, OnePutWritesTheExpectedBytes)
{
    auto box = open();
    ASSERT_TRUE(box->put("ab", "xyz"));
    box->flush();
    EXPECT_EQ(hex(readBytes(boxFile())), "1400000001026162040300000078797a9c7db9f0");
}

// A shared value is the caller's own bytes: the box neither copies nor changes them, and
// the file gets the same frames a copied value would (a large one is written in pieces).
TEST_F(BoxTest, SharedValuesAreKeptAsGivenAndWrittenLikeCopiedOnes)
{
    const std::string large(300000, 'q');
    auto bytes = std::make_shared<std::string>(large + "tail not stored");
    {
        auto box = open();
        ASSERT_TRUE(box->putShared("large", std::shared_ptr<const char[]>(bytes, bytes->data()), large.size()));
        ASSERT_TRUE(box->putShared("empty", nullptr, 0));
        ASSERT_TRUE(box->put("small", "s"));
        EXPECT_EQ(box->get("large"), large);
        EXPECT_EQ(box->get("empty"), "");
        EXPECT_GE(bytes.use_count(), 2);  // shared with the box (and its write queue), not copied
        ASSERT_TRUE(box->flush());
        box->close();
    }
    EXPECT_EQ(bytes.use_count(), 1);
    const std::string file = readBytes(boxFile());
    std::string expected;
    const std::string_view largeView = large, emptyView, smallView = "s";
    boxstore::format::appendTextFrame(expected, "large", &largeView);
    boxstore::format::appendTextFrame(expected, "empty", &emptyView);
    boxstore::format::appendTextFrame(expected, "small", &smallView);
    EXPECT_TRUE(file == expected);

    auto again = open();
    EXPECT_EQ(again->get("large"), large);
    EXPECT_EQ(again->get("empty"), "");
    EXPECT_EQ(again->get("small"), "s");
}

// A large value is not kept in memory once its frame is written: the box lets go of the
// bytes and reads the value back from the file, wherever a rewrite or a restored file puts
// its frame, and after reopening.
TEST_F(BoxTest, LargeValuesAreReadBackFromTheFileOnceWritten)
{
    std::string large(3 << 20, 'L');
    for (size_t i = 0; i < large.size(); i += 4096) large[i] = char('a' + i / 4096 % 26);
    auto bytes = std::make_shared<std::string>(large);
    const auto compact = [](boxstore::Box& box) {
        std::promise<boxstore::WriteResult> done;
        EXPECT_TRUE(box.compact([&](const boxstore::WriteResult& r) { done.set_value(r); }));
        EXPECT_TRUE(done.get_future().get());
    };
    {
        auto box = open();
        ASSERT_TRUE(box->put("before", "superseded below, so the rewrite moves the large frame"));
        ASSERT_TRUE(box->putShared("large", std::shared_ptr<const char[]>(bytes, bytes->data()), large.size()));
        ASSERT_TRUE(box->put("small", "kept in memory"));
        EXPECT_EQ(box->get("large"), large);  // before it is written
        ASSERT_TRUE(box->flush());
        EXPECT_EQ(bytes.use_count(), 1);  // written: the box holds the bytes no longer
        EXPECT_EQ(box->get("large"), large);

        ASSERT_TRUE(box->put("before", "x"));
        compact(*box);
        EXPECT_EQ(box->get("large"), large);

#if !defined(_WIN32)            // Windows keeps an open box's file from being removed or changed
        fs::remove(boxFile());  // written anew from the open handle by the next flush
        ASSERT_TRUE(box->flush());
        EXPECT_EQ(box->get("large"), large);
#endif

        const std::string replacement(2 << 20, 'R');
        ASSERT_TRUE(box->put("large", replacement));  // served from memory until written
        EXPECT_EQ(box->get("large"), replacement);
        ASSERT_TRUE(box->put("large", large));
        ASSERT_TRUE(box->flush());
        EXPECT_EQ(box->get("large"), large);
        EXPECT_EQ(box->get("small"), "kept in memory");
        box->close();
    }
    auto again = open();
    ASSERT_TRUE(again->flush());
    EXPECT_EQ(again->get("large"), large);

    // Bytes changed under the box fail the frame's checksum: nothing rather than other bytes.
    const std::string last(2 << 20, 'E');
    ASSERT_TRUE(again->put("last", last));
    ASSERT_TRUE(again->flush());
    EXPECT_EQ(again->get("last"), last);
#if !defined(_WIN32)
    {
        std::fstream file(boxFile(), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(-100, std::ios::end);
        file.write("damage", 6);
    }
    EXPECT_EQ(again->get("last"), std::nullopt);
#endif
    EXPECT_EQ(again->get("large"), large);
}

TEST_F(BoxTest, ValuesAreVisibleAtOnceAndSurviveReopening)
{
    auto box = open();
    EXPECT_FALSE(box->get("a").has_value());
    ASSERT_TRUE(box->put("a", "1"));
    EXPECT_EQ(box->get("a"), "1");  // before any flush
    ASSERT_TRUE(box->put("a", "2"));
    ASSERT_TRUE(box->putAll({{"b", "x"}, {"c", ""}, {"b", "y"}}));
    ASSERT_TRUE(box->put("gone", "soon"));
    ASSERT_TRUE(box->remove("gone"));
    ASSERT_TRUE(box->remove("never-there"));
    ASSERT_TRUE(box->put("big", std::string(100000, 'z')));
    box->close();
    EXPECT_TRUE(box->isClosed());
    EXPECT_FALSE(box->put("late", "x"));
    EXPECT_FALSE(box->get("a").has_value());

    auto again = open();
    ASSERT_NE(again, box);
    EXPECT_EQ(again->get("a"), "2");
    EXPECT_EQ(again->get("b"), "y");
    EXPECT_EQ(again->get("c"), "");
    EXPECT_FALSE(again->get("gone").has_value());
    EXPECT_EQ(again->get("big"), std::string(100000, 'z'));
    auto keys = again->keys();
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "big", "c"}));
    // a, b (twice) superseded, "gone" deleted.
    EXPECT_EQ(again->stats().supersededFrames, 3u);
    EXPECT_EQ(again->lastWriteError(), "");
}

TEST_F(BoxTest, NamesAreLowerCasedAndSharedWhileOpen)
{
    auto a = open("Tavlo-Core");
    auto b = open("tavlo-core");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->name(), "tavlo-core");
    EXPECT_TRUE(fs::exists(dir.file("tavlo-core.box")));
    EXPECT_TRUE(fs::exists(dir.file("tavlo-core.lock")));
    a->close();
    auto c = open("tavlo-core");
    EXPECT_NE(c, a);
}

TEST_F(BoxTest, RefusesNamesThatAreNotPlainFileNames)
{
    for (std::string name : {"", ".", "..", "../up", "a/b", "a\\b"}) {
        auto result = store.open(name, dir.str());
        EXPECT_FALSE(result) << name;
        EXPECT_FALSE(result.error.empty());
    }
}

TEST_F(BoxTest, CreatesMissingFoldersAndUsesTheDefaultFolder)
{
    BoxStore local;
    EXPECT_FALSE(local.open("x")) << "no folder set";
    local.setFolder((dir.path() / "a" / "b" / "").string());
    auto result = local.open("x");
    ASSERT_TRUE(result) << result.error;
    EXPECT_TRUE(fs::exists(dir.path() / "a" / "b" / "x.box"));
}

TEST_F(BoxTest, RefusesKeysLongerThan255Bytes)
{
    auto box = open();
    const std::string longest(255, 'k');
    const std::string tooLong(256, 'k');
    std::string accents;
    for (int i = 0; i < 128; ++i) accents += "\xc3\xa9";  // 128 characters, 256 bytes
    EXPECT_TRUE(box->put(longest, "ok"));
    EXPECT_FALSE(box->put(tooLong, "x"));
    EXPECT_FALSE(box->put(accents, "x"));
    EXPECT_FALSE(box->putAll({{"fine", "1"}, {tooLong, "2"}}));
    EXPECT_FALSE(box->get("fine").has_value()) << "a refused putAll stores nothing";
    EXPECT_FALSE(box->remove(tooLong));
    box->close();
    auto again = open();
    EXPECT_EQ(again->keys(), std::vector<std::string>{longest});
    EXPECT_EQ(again->get(longest), "ok");
}

// --- recovery on opening ---------------------------------------------------

struct CutCase {
    const char* name;
    size_t keep;  // bytes of the last frame kept
    friend void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }
};

class CutTailTest : public BoxTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(CutTailTest, CutLastFrameKeepsEarlierEntries)
{
    const std::string a = frame(textKey("a") + textValue("first"));
    const std::string b = frame(textKey("b") + textValue("second"));
    const std::string c = frame(textKey("c") + textValue("third"));
    writeBytes(boxFile(), a + b + c.substr(0, GetParam().keep));

    std::shared_ptr<boxstore::Box> box;
    EXPECT_EQ(openCapturing(box), "Recovering corrupted box.\n");
    EXPECT_EQ(box->get("a"), "first");
    EXPECT_EQ(box->get("b"), "second");
    EXPECT_FALSE(box->get("c").has_value());
    EXPECT_EQ(fs::file_size(boxFile()), a.size() + b.size());
    // The bytes cut off are kept beside the box.
    EXPECT_EQ(readBytes(dir.file("test.box.tail")), c.substr(0, GetParam().keep));

    // Appends continue from the cut.
    ASSERT_TRUE(box->put("d", "fourth"));
    box->flush();
    EXPECT_EQ(readBytes(boxFile()), a + b + frame(textKey("d") + textValue("fourth")));
}

INSTANTIATE_TEST_SUITE_P(Cuts, CutTailTest,
                         ::testing::Values(CutCase{"one_byte", 1}, CutCase{"length_only", 4},
                                           CutCase{"all_but_checksum_byte", 18}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BoxTest, ChecksumMismatchDropsEverythingFromThatFrameOn)
{
    const std::string a = frame(textKey("a") + textValue("1"));
    std::string b = frame(textKey("b") + textValue("2"));
    b[12] ^= 1;  // damage the value text of b; its checksum no longer matches
    const std::string c = frame(textKey("c") + textValue("3"));
    writeBytes(boxFile(), a + b + c);

    std::shared_ptr<boxstore::Box> box;
    EXPECT_EQ(openCapturing(box), "Recovering corrupted box.\n");
    EXPECT_EQ(box->keys(), std::vector<std::string>{"a"});
    EXPECT_EQ(fs::file_size(boxFile()), a.size());
    EXPECT_EQ(readBytes(dir.file("test.box.tail")), b + c);

    // The next recovery replaces the kept tail; a clean opening leaves it.
    box->put("d", "4");
    box->close();
    writeBytes(boxFile(), readBytes(boxFile()) + "\x09");
    EXPECT_EQ(openCapturing(box), "Recovering corrupted box.\n");
    EXPECT_EQ(readBytes(dir.file("test.box.tail")), "\x09");
    box->close();
    EXPECT_EQ(openCapturing(box), "");
    EXPECT_EQ(readBytes(dir.file("test.box.tail")), "\x09");
    EXPECT_EQ(box->get("d"), "4");
}

// Opening reads the file in pieces; frames straddle the pieces and large
// frames are read on their own. The result must match a walk over the whole
// file at once, intact or damaged anywhere.
TEST_F(BoxTest, LargeFileOpensLikeAWalkOverTheWholeFile)
{
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; i < 3000; ++i) {
        const size_t size = i % 500 == 7 ? 200000 : static_cast<size_t>((i * 131) % 1900);
        entries.emplace_back("key-" + std::to_string(i), std::string(size, static_cast<char>('a' + i % 26)));
    }
    {
        auto box = open();
        ASSERT_TRUE(box->putAll(entries));
        box->close();
    }
    const std::string bytes = readBytes(boxFile());
    ASSERT_GT(bytes.size(), 3u << 20);
    std::vector<uint64_t> offsets;
    boxstore::format::walk(bytes, [&](const boxstore::format::FrameView& f) { offsets.push_back(f.offset); });
    ASSERT_EQ(offsets.size(), entries.size());

    {
        auto box = open();
        for (const auto& [key, value] : entries) ASSERT_EQ(box->get(key), value) << key;
        box->close();
    }
    // Damage one byte inside frames at several places: past the first read
    // piece, inside a large frame, and in the last frame.
    for (size_t frameIndex : {size_t(1200), size_t(1507), size_t(2999)}) {
        std::string damaged = bytes;
        damaged[offsets[frameIndex] + 9] ^= 0x20;
        writeBytes(boxFile(), damaged);
        std::shared_ptr<boxstore::Box> box;
        EXPECT_EQ(openCapturing(box), "Recovering corrupted box.\n");
        EXPECT_EQ(box->keys().size(), frameIndex) << frameIndex;
        EXPECT_EQ(fs::file_size(boxFile()), offsets[frameIndex]);
        box->close();
    }
}

TEST_F(BoxTest, CleanFilePrintsNothingAndKeepsOtherValueKinds)
{
    const std::string file =
        frame(textKey("text") + textValue("v")) + frame(textKey("number") + "\x02" + std::string(8, '\0')) +
        frame(intKey(5) + textValue("int key")) + frame(textKey("list") + "\x0a" + u32le(1) + textValue("x"));
    writeBytes(boxFile(), file);
    std::shared_ptr<boxstore::Box> box;
    EXPECT_EQ(openCapturing(box), "");
    EXPECT_EQ(box->get("text"), "v");
    EXPECT_FALSE(box->get("number").has_value());
    EXPECT_FALSE(box->get("list").has_value());
    auto keys = box->keys();
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"list", "number", "text"}));
    EXPECT_EQ(box->stats().liveEntries, 4u);  // the integer key counts too
    EXPECT_EQ(fs::file_size(boxFile()), file.size());
}

TEST_F(BoxTest, UnsizableValueKindEndsTheWalk)
{
    const std::string good = frame(textKey("a") + textValue("1"));
    writeBytes(boxFile(), good + frame(textKey("rec") + "\x40" + "data") + good);
    std::shared_ptr<boxstore::Box> box;
    EXPECT_EQ(openCapturing(box), "Recovering corrupted box.\n");
    EXPECT_EQ(fs::file_size(boxFile()), good.size());
}

TEST_F(BoxTest, RestoresFromTheRewriteFileWhenTheBoxFileIsMissing)
{
    {
        auto box = open();
        box->put("k", "v");
        box->close();
    }
    fs::rename(boxFile(), dir.file("test.boxc"));
    std::shared_ptr<boxstore::Box> box;
    EXPECT_EQ(openCapturing(box), "Restoring compacted file.\n");
    EXPECT_EQ(box->get("k"), "v");
    EXPECT_FALSE(fs::exists(dir.file("test.boxc")));
    EXPECT_TRUE(fs::exists(boxFile()));
}

TEST_F(BoxTest, LeftoverRewriteFileIsDeletedWhenTheBoxFileExists)
{
    {
        auto box = open();
        box->put("k", "from box");
        box->close();
    }
    writeBytes(dir.file("test.boxc"), frame(textKey("k") + textValue("from boxc")));
    std::shared_ptr<boxstore::Box> box;
    EXPECT_EQ(openCapturing(box), "");
    EXPECT_EQ(box->get("k"), "from box");
    EXPECT_FALSE(fs::exists(dir.file("test.boxc")));
}

// --- compaction --------------------------------------------------------------

struct CompactCase {
    size_t live;
    size_t firstRewriteAt;  // overwrite that starts the first rewrite
    friend void PrintTo(const CompactCase& c, std::ostream* os)
    {
        *os << c.live << " live keys, rewrite at overwrite " << c.firstRewriteAt;
    }
};

class CompactionTest : public BoxTest, public ::testing::WithParamInterface<CompactCase> {};

TEST_P(CompactionTest, RewritesOnceBothThresholdsArePassed)
{
    const auto [live, firstRewriteAt] = GetParam();
    auto key = [](size_t i) { return "key-" + std::to_string(i); };
    auto box = open();
    std::vector<std::pair<std::string, std::string>> initial;
    for (size_t i = 0; i < live; ++i) initial.emplace_back(key(i), "v0-" + std::to_string(i));
    ASSERT_TRUE(box->putAll(initial));
    box->flush();

    for (size_t n = 1; n <= firstRewriteAt; ++n) {
        ASSERT_TRUE(box->put(key(n % live), "v1-" + std::to_string(n)));
        box->flush();
        const auto stats = box->stats();
        if (n < firstRewriteAt) {
            ASSERT_EQ(stats.compactions, 0u) << "rewrite after only " << n << " overwrites";
            ASSERT_EQ(stats.supersededFrames, n);
        } else {
            EXPECT_EQ(stats.compactions, 1u);
            EXPECT_EQ(stats.supersededFrames, 0u);
        }
    }
    EXPECT_EQ(box->lastWriteError(), "");
    EXPECT_FALSE(fs::exists(dir.file("test.boxc")));

    // The file now holds one frame per key, in the order they were last written.
    std::vector<std::string> fileOrder;
    const std::string bytes = readBytes(boxFile());
    auto summary =
        boxstore::format::walk(bytes, [&](const boxstore::format::FrameView& f) { fileOrder.emplace_back(f.textKey); });
    EXPECT_TRUE(summary.clean);
    ASSERT_EQ(fileOrder.size(), live);
    EXPECT_EQ(box->stats().fileSize, bytes.size());
    // Keys overwritten moved behind the untouched ones.
    EXPECT_EQ(fileOrder.front(), key(0));
    EXPECT_EQ(fileOrder[live - firstRewriteAt - 1], key(live - 1));
    EXPECT_EQ(fileOrder.back(), key(firstRewriteAt));

    // Appends after the rewrite land at the new end, and everything reopens.
    ASSERT_TRUE(box->put("after", "rewrite"));
    box->close();
    auto again = open();
    EXPECT_EQ(again->keys().size(), live + 1);
    EXPECT_EQ(again->get("after"), "rewrite");
    for (size_t i = 0; i < live; ++i) {
        const bool overwritten = i >= 1 && i <= firstRewriteAt;
        EXPECT_EQ(again->get(key(i)), overwritten ? "v1-" + std::to_string(i) : "v0-" + std::to_string(i));
    }
}

INSTANTIATE_TEST_SUITE_P(Thresholds, CompactionTest, ::testing::Values(CompactCase{100, 61}, CompactCase{500, 76}),
                         [](const auto& info) { return "live" + std::to_string(info.param.live); });

// A few large values replaced again and again supersede few frames but many
// bytes: the box is rewritten once superseded bytes outweigh live ones.
TEST_F(BoxTest, RewritesWhenSupersededBytesOutweighLiveOnes)
{
    auto box = open();
    constexpr size_t kBig = 600 << 10;
    ASSERT_TRUE(box->put("small", "1"));
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(box->put("big", std::string(kBig, static_cast<char>('a' + i))));
        ASSERT_TRUE(box->flush());
        const auto stats = box->stats();
        const uint64_t live = stats.fileSize - stats.supersededBytes;
        EXPECT_LE(stats.supersededBytes, std::max<uint64_t>(live, 1 << 20)) << "after put " << i;
    }
    const auto stats = box->stats();
    EXPECT_GE(stats.compactions, 2u);
    EXPECT_LT(stats.fileSize, 3 * kBig);
    ASSERT_TRUE(box->close());
    auto again = open();
    EXPECT_EQ(again->get("big"), std::string(kBig, 'h'));
    EXPECT_EQ(again->get("small"), "1");
}

// A rewrite runs in steps between appends: a put made while one is under way
// is written and reported before the rewrite ends, and lands in the new file.
TEST_F(BoxTest, PutsAreWrittenWhileARewriteRuns)
{
    auto box = open();
    constexpr size_t kBig = 4 << 20;  // four steps of copying
    ASSERT_TRUE(box->put("big", std::string(kBig, 'a')));
    ASSERT_TRUE(box->put("big", std::string(kBig, 'b')));
    ASSERT_TRUE(box->flush());
    ASSERT_EQ(box->stats().compactions, 0u);

    // The rewrite's first copy waits until the small put is queued.
    std::atomic<bool> rewriting{false};
    std::promise<void> queued;
    std::shared_future<void> queuedSignal = queued.get_future().share();
    boxstore::setFaultHook([&](boxstore::FileOp op) -> std::string {
        if (op == boxstore::FileOp::Create) rewriting = true;
        if (rewriting && op == boxstore::FileOp::Write) queuedSignal.wait();
        return "";
    });
    ASSERT_TRUE(box->put("big", std::string(kBig, 'c')));  // superseded bytes now outweigh live ones
    while (!rewriting) std::this_thread::yield();
    std::promise<std::pair<uint64_t, bool>> during;
    ASSERT_TRUE(box->put("small", "1", boxstore::Durability::Buffered, [&](const boxstore::WriteResult& r) {
        EXPECT_TRUE(r) << r.error;
        during.set_value({box->stats().compactions, fs::exists(dir.file("test.boxc"))});
    }));
    queued.set_value();
    const auto [compactionsThen, rewriteFileThen] = during.get_future().get();
    EXPECT_EQ(compactionsThen, 0u) << "the put waited for the whole rewrite";
    EXPECT_TRUE(rewriteFileThen);

    ASSERT_TRUE(box->flush()) << "a flush waits for the rewrite";
    boxstore::setFaultHook({});
    const auto stats = box->stats();
    EXPECT_EQ(stats.compactions, 1u);
    EXPECT_FALSE(fs::exists(dir.file("test.boxc")));
    const uint64_t bigFrame = boxstore::format::textFrameSize("big", kBig, false);
    EXPECT_EQ(stats.fileSize, bigFrame + boxstore::format::textFrameSize("small", 1, false));
    ASSERT_TRUE(box->close());
    auto again = open();
    EXPECT_EQ(again->get("small"), "1");
    EXPECT_EQ(again->get("big"), std::string(kBig, 'c'));
}

// Box::compact drops the bytes of a replaced value from the file.
TEST_F(BoxTest, CompactOnRequestLeavesNoReplacedValueInTheFile)
{
    auto box = open();
    ASSERT_TRUE(box->put("pin", "plain-4826"));
    ASSERT_TRUE(box->put("pin", "sealed"));
    std::promise<boxstore::WriteResult> done;
    ASSERT_TRUE(box->compact([&](const boxstore::WriteResult& r) { done.set_value(r); }));
    EXPECT_TRUE(done.get_future().get());
    EXPECT_EQ(readBytes(boxFile()).find("plain-4826"), std::string::npos);
    EXPECT_EQ(box->get("pin"), "sealed");
}

// --- locking, in child processes ---------------------------------------------

// Child: tries to open box "test" in the folder given; 0 when it opens, 1
// when another process holds it, 2 on any other failure.
int tryOpen(const std::vector<std::string>& args)
{
    BoxStore other;
    auto result = other.open("test", args.at(0));
    if (result) return 0;
    return result.error.find("another process") != std::string::npos ? 1 : 2;
}
const boxtest::ChildRole tryOpenRole("try-open", tryOpen);

TEST_F(BoxTest, LockKeepsASecondProcessOut)
{
    auto box = open();
    box->put("k", "v");
    box->flush();
    const std::string folder = dir.str();
    EXPECT_EQ(boxtest::runChild("try-open", {folder}), 1);

    // A second registry in this process is kept out the same way.
    BoxStore second;
    EXPECT_FALSE(second.open("test", folder));

    const std::string before = readBytes(boxFile());
    box->close();
    EXPECT_EQ(readBytes(boxFile()), before) << "a refused open must not touch the file";
    EXPECT_EQ(boxtest::runChild("try-open", {folder}), 0);
}

TEST_F(BoxTest, ConcurrentWritersAndReaders)
{
    auto box = open();
    constexpr int kThreads = 4, kPuts = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPuts; ++i) {
                const std::string key = "t" + std::to_string(t) + "-" + std::to_string(i % 50);
                box->put(key, std::to_string(i));
                EXPECT_TRUE(box->get(key).has_value());
            }
        });
    }
    for (auto& th : threads) th.join();
    box->close();
    auto again = open();
    EXPECT_EQ(again->keys().size(), size_t(kThreads * 50));
    for (int t = 0; t < kThreads; ++t)
        for (int k = 0; k < 50; ++k)
            EXPECT_EQ(again->get("t" + std::to_string(t) + "-" + std::to_string(k)), std::to_string(kPuts - 50 + k));
}

TEST_F(BoxTest, CloseAllWritesWhatIsQueued)
{
    auto box = open();
    for (int i = 0; i < 1000; ++i) box->put("k" + std::to_string(i), std::string(200, 'v'));
    store.closeAll();
    EXPECT_TRUE(box->isClosed());
    auto again = open();
    EXPECT_EQ(again->keys().size(), 1000u);
}

}  // namespace
