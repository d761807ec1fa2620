// Paths and names as Windows has them: non-ASCII folder and box names,
// folders past the old 260-character limit, names Windows refuses, and the
// rewrite of a box file that another handle holds open. The tests run on
// every system; on Windows (and under Wine) they exercise the UTF-16 and
// "\\?\" paths of the file layer.
#include <gtest/gtest.h>

#include <algorithm>

#include "box_store/box_store.h"
#include "box_store/format.h"
#include "file.h"
#include "test_util.h"

using namespace boxtest;
namespace fs = std::filesystem;
using boxstore::BoxStore;

namespace {

class PathTest : public ::testing::Test {
protected:
    TempDir dir;
    BoxStore store;
};

// Overwrites keys until the box has rewritten its file once.
void overwriteUntilRewritten(boxstore::Box& box, int keys)
{
    for (int round = 0; box.stats().compactions == 0 && round < 10; ++round) {
        for (int i = 0; i < keys; ++i) box.put("key-" + std::to_string(i), "round-" + std::to_string(round));
        box.flush();
    }
}

TEST_F(PathTest, NonAsciiFolderAndBoxNames)
{
    const std::string folder = utf8(dir.path()) +
                               "/donn\xc3\xa9"
                               "es-\xeb\x8d\xb0\xec\x9d\xb4\xed\x84\xb0-\xf0\x9f\x8e\xac";
    const std::string name = "bo\xc3\xaet\xc3\xa9-\xe6\x97\xa5\xe6\x9c\xac";  // boîté-日本
    auto result = store.open(name, folder);
    ASSERT_TRUE(result) << result.error;
    auto box = result.box;
    EXPECT_EQ(u8path(box->path()), u8path(folder) / u8path(name + ".box"));
    ASSERT_TRUE(box->put("\xc3\xa9t\xc3\xa9", "\xe5\xa4\x8f"));  // été → 夏
    overwriteUntilRewritten(*box, 100);
    EXPECT_EQ(box->stats().compactions, 1u) << box->stats().compactionError;
    ASSERT_TRUE(box->close());

    // The files carry the names as given, not their ANSI code page rendering.
    const fs::path onDisk = u8path(folder);
    EXPECT_TRUE(fs::exists(onDisk / u8path(name + ".box")));
    EXPECT_TRUE(fs::exists(onDisk / u8path(name + ".lock")));
    auto again = store.open(name, folder);
    ASSERT_TRUE(again) << again.error;
    EXPECT_EQ(again.box->get("\xc3\xa9t\xc3\xa9"), "\xe5\xa4\x8f");
}

TEST_F(PathTest, FolderLongerThan260Characters)
{
    std::string folder = utf8(dir.path());
    for (int i = 0; folder.size() <= 300; ++i) folder += "/" + std::string(40, static_cast<char>('a' + i));
    ASSERT_GT(folder.size(), 260u);
    auto result = store.open("deep", folder);
    ASSERT_TRUE(result) << result.error;
    auto box = result.box;
    ASSERT_TRUE(box->put("k", "v"));
    overwriteUntilRewritten(*box, 100);
    EXPECT_EQ(box->stats().compactions, 1u) << box->stats().compactionError;
    const std::string last = *box->get("key-99");
    ASSERT_TRUE(box->close());

    // A damaged tail is cut there too, and kept beside the box.
    const fs::path boxFile = u8path(folder + "/deep.box");
    {
        boxstore::detail::File f;
        std::string error;
        f = boxstore::detail::File::open(boxFile, boxstore::detail::File::Mode::Write, error);
        ASSERT_TRUE(f.isOpen()) << error;
        const int64_t size = f.size(error);
        ASSERT_TRUE(f.seek(static_cast<uint64_t>(size), error));
        ASSERT_TRUE(f.writeAll("\x30\x00\x00\x00junk", 8, error));
    }
    ::testing::internal::CaptureStderr();
    auto again = store.open("deep", folder);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Recovering corrupted box.\n");
    ASSERT_TRUE(again) << again.error;
    EXPECT_EQ(again.box->get("k"), "v");
    EXPECT_EQ(again.box->get("key-99"), last);
    EXPECT_TRUE(boxstore::detail::pathExists(u8path(folder + "/deep.box.tail")));
}

struct NameCase {
    const char* name;
    bool accepted;
};

TEST_F(PathTest, BoxNamesMustBeFileNamesOnEverySystem)
{
    const NameCase cases[] = {
        {"con", false},    {"NUL", false},  {"com1", false},   {"lpt9.data", false}, {"aux.x", false},
        {"a<b", false},    {"a>b", false},  {"a|b", false},    {"a?b", false},       {"a*b", false},
        {"a\"b", false},   {"a:b", false},  {"end.", false},   {"end ", false},      {"tab\tname", false},
        {"console", true}, {"com10", true}, {"nul-box", true}, {"tavlo-42", true},   {"a.b", true},
    };
    for (const NameCase& c : cases) {
        auto result = store.open(c.name, dir.str());
        EXPECT_EQ(static_cast<bool>(result), c.accepted) << c.name << ": " << result.error;
        if (result) result.box->close();
    }
}

// A reader that holds the box file open (box-inspect, a backup program)
// must not cost data when the box rewrites its file. POSIX replaces the file
// under the reader; Windows 10 does with its POSIX rename semantics; older
// systems and Wine refuse, and then the rewrite is recorded as failed and
// tried again later.
TEST_F(PathTest, RewriteWhileAnotherHandleReadsTheBoxFile)
{
    auto box = store.open("held", dir.str()).box;
    ASSERT_TRUE(box);
    std::vector<std::pair<std::string, std::string>> initial;
    for (int i = 0; i < 100; ++i) initial.emplace_back("key-" + std::to_string(i), "first");
    ASSERT_TRUE(box->putAll(initial));
    ASSERT_TRUE(box->flush());

    std::string error;
    const fs::path boxFile = u8path(box->path());
    auto reader = boxstore::detail::File::open(boxFile, boxstore::detail::File::Mode::Read, error);
    ASSERT_TRUE(reader.isOpen()) << error;
    std::string before(static_cast<size_t>(reader.size(error)), '\0');
    overwriteUntilRewritten(*box, 100);
    const auto stats = box->stats();
    EXPECT_TRUE(stats.compactions == 1 || !stats.compactionError.empty());
#ifndef _WIN32
    EXPECT_EQ(stats.compactions, 1u) << stats.compactionError;
#endif
    EXPECT_EQ(box->lastWriteError(), "");
    // The reader still reads the file as it was when it opened it.
    ASSERT_EQ(reader.readAt(0, before.data(), before.size(), error), static_cast<int64_t>(before.size()));
    EXPECT_TRUE(boxstore::format::walk(before, [](const boxstore::format::FrameView&) {}).clean);
    reader.close();

    // Without the reader the rewrite happens (after failures it waits for
    // twice as many superseded frames each time).
    for (int round = 0; box->stats().compactions == 0 && round < 50; ++round) {
        for (int i = 0; i < 100; ++i) box->put("key-" + std::to_string(i), "later-" + std::to_string(round));
        ASSERT_TRUE(box->flush());
    }
    EXPECT_GE(box->stats().compactions, 1u);
    EXPECT_EQ(box->stats().compactionError, "");
    EXPECT_FALSE(fs::exists(dir.file("held.boxc")));
    const std::string expected = *box->get("key-7");
    ASSERT_TRUE(box->close());
    auto again = store.open("held", dir.str());
    ASSERT_TRUE(again) << again.error;
    EXPECT_EQ(again.box->get("key-7"), expected);
    EXPECT_EQ(again.box->keys().size(), 100u);
}

}  // namespace
