#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

#include "test_util.h"

using namespace boxtest;
using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

struct ToolRun {
  int code;
  std::string out;
};

ToolRun inspect(const std::string& args) {
  const std::string cmd = std::string(BOX_INSPECT_PATH) + " " + args + " 2>/dev/null";
  FILE* pipe = popen(cmd.c_str(), "r");
  ToolRun run{-1, {}};
  if (!pipe) return run;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) run.out.append(buf, n);
  const int status = pclose(pipe);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class InspectTest : public ::testing::Test {
 protected:
  TempDir dir;
  fs::path file = dir.file("data.box");
  std::string good = frame(textKey("name") + textValue("Tavlo")) +
                     frame(textKey("count") + "\x02" + std::string(7, '\0') + "\x40") +  // 2.0
                     frame(textKey("name") + textValue("Tavlo 2"));
  std::string q(const fs::path& p) const { return "'" + p.string() + "'"; }
};

TEST_F(InspectTest, ListGetAndVerifyOnASoundFile) {
  writeBytes(file, good);
  ToolRun list = inspect("list " + q(file));
  EXPECT_EQ(list.code, 0);
  EXPECT_NE(list.out.find("text"), std::string::npos);
  EXPECT_NE(list.out.find("double"), std::string::npos);
  EXPECT_NE(list.out.find("count"), std::string::npos);

  EXPECT_EQ(inspect("get " + q(file) + " name").out, "Tavlo 2");
  EXPECT_EQ(inspect("get " + q(file) + " count").out, "2\n");
  EXPECT_EQ(inspect("get " + q(file) + " missing").code, 3);

  ToolRun verify = inspect("verify " + q(file));
  EXPECT_EQ(verify.code, 0);
  EXPECT_NE(verify.out.find("frames read: 3"), std::string::npos) << verify.out;
  EXPECT_NE(verify.out.find("live keys: 2"), std::string::npos);
  EXPECT_NE(verify.out.find("superseded frames: 1"), std::string::npos);
  EXPECT_NE(verify.out.find("status: clean"), std::string::npos);
}

TEST_F(InspectTest, ReadingNeverChangesADamagedBoxButRepairDoes) {
  const std::string damaged = good + "\x30\x00\x00\x00garbage"s;
  writeBytes(file, damaged);
  writeBytes(dir.file("data.boxc"), "leftover");

  ToolRun verify = inspect("verify " + q(file));
  EXPECT_EQ(verify.code, 1);
  EXPECT_NE(verify.out.find("bad frame at offset " + std::to_string(good.size())),
            std::string::npos)
      << verify.out;
  EXPECT_EQ(inspect("list " + q(file)).code, 0);
  EXPECT_EQ(inspect("get " + q(file) + " name").out, "Tavlo 2");

  EXPECT_EQ(readBytes(file), damaged);
  EXPECT_TRUE(fs::exists(dir.file("data.boxc")));
  EXPECT_FALSE(fs::exists(dir.file("data.lock")));

  ToolRun repair = inspect("repair " + q(file));
  EXPECT_EQ(repair.code, 0) << repair.out;
  EXPECT_EQ(readBytes(file), good);
  EXPECT_FALSE(fs::exists(dir.file("data.boxc")));
}

TEST_F(InspectTest, UsageAndMissingFiles) {
  EXPECT_EQ(inspect("").code, 2);
  EXPECT_EQ(inspect("frobnicate " + q(file)).code, 2);
  EXPECT_EQ(inspect("verify " + q(dir.file("nothing.box"))).code, 2);
}

}  // namespace
