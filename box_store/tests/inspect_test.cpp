/*
 * Runs the box-inspect tool as a separate process against box files assembled byte by byte with
 * the test helpers, and checks its exit codes and what it prints. Each test gets a fresh temporary
 * folder with data.box as its target. The fixture's sound content has three frames, and the key
 * "name" appears twice, so the later frame is the live one. The tests cover reading a sound file,
 * reading and then repairing a file with a damaged tail, non-ASCII paths with raw value bytes, and
 * usage errors.
 */
#include <gtest/gtest.h>

#include "process.h"
#include "test_util.h"

using namespace boxtest;
using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

// Result of one tool run: the exit code, or -1 when the tool was killed, plus everything it wrote
// to standard output.
struct ToolRun {
    int code;
    std::string out;
};

// Runs box-inspect, which is built beside the test program; its messages on
// standard error go to the test log.
ToolRun inspect(const std::vector<std::string>& args)
{
    const RunResult result = run(selfPath().parent_path() / BOX_INSPECT_NAME, args);
    // A killed tool maps to -1, so it can never pass a check that expects 0, 1, 2 or 3.
    return {result.status.killed ? -1 : result.status.code, result.out};
}

class InspectTest : public ::testing::Test {
protected:
    TempDir dir;
    fs::path file = dir.file("data.box");
    // Three frames, two keys: the second "name" frame supersedes the first, which is why verify
    // must report 3 frames read, 2 live keys and 1 superseded frame. The eight bytes after the
    // type byte are read little-endian by the tool, giving the bit pattern 0x4000000000000000.
    std::string good = frame(textKey("name") + textValue("Tavlo")) +
                       frame(textKey("count") + "\x02" + std::string(7, '\0') + "\x40") +  // 2.0
                       frame(textKey("name") + textValue("Tavlo 2"));
    std::string f = utf8(file);
};

TEST_F(InspectTest, ListGetAndVerifyOnASoundFile)
{
    writeBytes(file, good);
    ToolRun list = inspect({"list", f});
    EXPECT_EQ(list.code, 0);
    EXPECT_NE(list.out.find("text"), std::string::npos);
    EXPECT_NE(list.out.find("double"), std::string::npos);
    EXPECT_NE(list.out.find("count"), std::string::npos);

    // A text value comes out as its raw bytes with no newline added, while the double goes through
    // "%.17g" plus a newline, so 2.0 prints as "2\n".
    EXPECT_EQ(inspect({"get", f, "name"}).out, "Tavlo 2");
    EXPECT_EQ(inspect({"get", f, "count"}).out, "2\n");
    // 3 is the tool's not-found exit code.
    EXPECT_EQ(inspect({"get", f, "missing"}).code, 3);

    ToolRun verify = inspect({"verify", f});
    EXPECT_EQ(verify.code, 0);
    EXPECT_NE(verify.out.find("frames read: 3"), std::string::npos) << verify.out;
    EXPECT_NE(verify.out.find("live keys: 2"), std::string::npos);
    EXPECT_NE(verify.out.find("superseded frames: 1"), std::string::npos);
    EXPECT_NE(verify.out.find("status: clean"), std::string::npos);
}

TEST_F(InspectTest, ReadingNeverChangesADamagedBoxButRepairDoes)
{
    // The appended bytes begin with a length field of 0x30 (48) but only 11 bytes follow, so the
    // walk stops at good.size() and those 11 bytes are reported as damage.
    const std::string damaged = good + "\x30\x00\x00\x00garbage"s;
    writeBytes(file, damaged);
    // A stray rewrite file beside the box; the read-only commands must leave it in place, and
    // repair must remove it.
    writeBytes(dir.file("data.boxc"), "leftover");

    ToolRun verify = inspect({"verify", f});
    EXPECT_EQ(verify.code, 1);
    EXPECT_NE(verify.out.find("bad frame at offset " + std::to_string(good.size())), std::string::npos) << verify.out;
    EXPECT_EQ(inspect({"list", f}).code, 0);
    EXPECT_EQ(inspect({"get", f, "name"}).out, "Tavlo 2");

    // None of verify, list and get may write: the box bytes are unchanged, the .boxc file is still
    // there and no lock file was created.
    EXPECT_EQ(readBytes(file), damaged);
    EXPECT_TRUE(fs::exists(dir.file("data.boxc")));
    EXPECT_FALSE(fs::exists(dir.file("data.lock")));

    // Repair opens the box the way the store does, which cuts the file back to its last good frame
    // and settles the leftover .boxc.
    ToolRun repair = inspect({"repair", f});
    EXPECT_EQ(repair.code, 0) << repair.out;
    EXPECT_EQ(readBytes(file), good);
    EXPECT_FALSE(fs::exists(dir.file("data.boxc")));
    // The bytes cut off are kept, and both commands say where.
    EXPECT_EQ(readBytes(dir.file("data.box.tail")), "\x30\x00\x00\x00garbage"s);
    EXPECT_NE(repair.out.find("data.box.tail holds the 11 bytes"), std::string::npos) << repair.out;
    verify = inspect({"verify", f});
    EXPECT_EQ(verify.code, 0);
    EXPECT_NE(verify.out.find("data.box.tail holds the 11 bytes"), std::string::npos) << verify.out;
}

// Paths outside the ANSI code page (Windows hands those to a program only
// through the wide command line) and values whose bytes must come out as
// they are (no "\r" before "\n" on Windows).
TEST_F(InspectTest, NonAsciiPathAndRawValueBytes)
{
    // Built through u8path, so the bytes are taken as UTF-8 on every system and not in the ANSI
    // code page.
    const fs::path folder = dir.path() / u8path(
                                             "donn\xc3\xa9"
                                             "es-\xeb\x8d\xb0\xec\x9d\xb4\xed\x84\xb0");
    fs::create_directories(folder);
    // The "s" suffix keeps the embedded NUL and everything after it; a plain literal would end at
    // the NUL.
    const std::string value = "line 1\nline 2\r\n\x00end"s;
    writeBytes(folder / "notes.box", frame(textKey("\xe6\x97\xa5") + textValue(value)));
    const std::string path = utf8(folder / "notes.box");
    // The key is one three-byte UTF-8 character, passed as an argument that must survive the trip
    // through the command line.
    EXPECT_EQ(inspect({"get", path, "\xe6\x97\xa5"}).out, value);
    ToolRun verify = inspect({"verify", path});
    EXPECT_EQ(verify.code, 0);
    EXPECT_NE(verify.out.find("file: " + path), std::string::npos) << verify.out;
    EXPECT_NE(inspect({"list", path}).out.find("\xe6\x97\xa5"), std::string::npos);
}

TEST_F(InspectTest, UsageAndMissingFiles)
{
    // Each case must give 2: no arguments, an unknown command, or a file that cannot be read.
    EXPECT_EQ(inspect({}).code, 2);
    EXPECT_EQ(inspect({"frobnicate", f}).code, 2);
    EXPECT_EQ(inspect({"verify", utf8(dir.file("nothing.box"))}).code, 2);
}

}  // namespace
