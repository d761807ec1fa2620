// Kills a writing process at random moments and checks that every value it
// had flushed is there afterwards and that the file walks clean once opened.
//
// BOX_CRASH_ITERATIONS sets the number of kills (default 25).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>

#include "box_store/box_store.h"
#include "box_store/format.h"
#include "test_util.h"

using namespace boxtest;
namespace fs = std::filesystem;

namespace {

constexpr int kFlushEvery = 20;
constexpr int kPutsPerRun = 1500;  // then the writer idles until killed

// Every run writes the same keys again, so later runs overwrite the earlier
// ones and rewrites of the file happen every few hundred puts.
std::string key(int i) { return "k-" + std::to_string(i); }
// Sizes vary so that frames straddle the copy buffers of a rewrite; now and
// then a large one makes a kill in the middle of a write likely.
size_t fillSize(int i) { return i % 101 == 100 ? 256u << 10 : static_cast<size_t>((i * 37) % 2000); }
char fillChar(int i) { return static_cast<char>('a' + i % 26); }
std::string suffix(int run, int i) { return "#" + std::to_string(run) + "/" + std::to_string(i); }

std::string value(int run, int i) { return std::string(fillSize(i), fillChar(i)) + suffix(run, i); }

bool isValue(const std::optional<std::string>& stored, int run, int i) {
  const std::string tail = suffix(run, i);
  if (!stored || stored->size() != fillSize(i) + tail.size()) return false;
  if (stored->compare(fillSize(i), tail.size(), tail) != 0) return false;
  return std::all_of(stored->begin(), stored->begin() + static_cast<long>(fillSize(i)),
                     [&](char c) { return c == fillChar(i); });
}

// Child: writes until killed. Once the box is open it reports 0; then every
// kFlushEvery puts it flushes and reports how many puts are on disk, each as a
// decimal line on `fd`.
[[noreturn]] void writer(const std::string& folder, int run, int fd) {
  boxstore::BoxStore store;
  auto result = store.open("crash", folder);
  if (!result) _exit(3);
  auto box = result.box;
  if (write(fd, "0\n", 2) < 0) _exit(5);
  for (int i = 0; i < kPutsPerRun; ++i) {
    box->put(key(i), value(run, i));
    if ((i + 1) % kFlushEvery == 0) {
      box->flush();
      if (!box->lastWriteError().empty()) _exit(4);
      const std::string line = std::to_string(i + 1) + "\n";
      if (write(fd, line.data(), line.size()) < 0) _exit(5);
    }
  }
  for (;;) pause();
}

TEST(CrashTest, KilledWriterLosesNothingItFlushed) {
  int iterations = 25;
  if (const char* env = std::getenv("BOX_CRASH_ITERATIONS")) iterations = std::max(1, std::atoi(env));
  TempDir dir;
  std::mt19937 rng(std::random_device{}());
  std::uniform_int_distribution<int> delayMs(30, 300);
  int rewritesSeen = 0, recoveries = 0;
  std::vector<int> flushedPerRun;

  for (int run = 0; run < iterations; ++run) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      writer(dir.str(), run, fds[1]);
    }
    close(fds[1]);

    // Read progress until the chosen moment, then kill. Most runs count the
    // delay from the moment the box is open; every fourth from the fork, so
    // that some kills land while the box is being opened.
    std::string progress;
    const bool fromFork = run % 4 == 3;
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::milliseconds(fromFork ? delayMs(rng) : 10000);
    bool opened = fromFork;
    for (;;) {
      if (!opened && !progress.empty()) {
        opened = true;
        deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs(rng));
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) > 0) {
        char buf[256];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        progress.append(buf, static_cast<size_t>(n));
      }
    }
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    // Lines written before the kill are still in the pipe.
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) progress.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "writer exited early with " << WEXITSTATUS(status);

    int flushed = 0;
    size_t end = progress.rfind('\n');
    if (end != std::string::npos) {
      size_t start = progress.rfind('\n', end - 1);
      start = start == std::string::npos ? 0 : start + 1;
      flushed = std::atoi(progress.substr(start, end - start).c_str());
    }
    flushedPerRun.push_back(flushed);
    if (fs::exists(dir.file("crash.boxc"))) ++rewritesSeen;

    boxstore::BoxStore store;
    ::testing::internal::CaptureStderr();
    auto result = store.open("crash", dir.str());
    const std::string messages = ::testing::internal::GetCapturedStderr();
    if (messages.find("Recovering corrupted box.") != std::string::npos) ++recoveries;
    ASSERT_TRUE(result) << result.error;
    auto box = result.box;
    // Keys this run flushed hold its values; the others hold the value of
    // the last run that confirmed them or of a later run that wrote them
    // without confirming.
    for (int i = 0; i < flushed; ++i) ASSERT_TRUE(isValue(box->get(key(i)), run, i)) << "key " << i;
    for (int i = flushed, most = *std::max_element(flushedPerRun.begin(), flushedPerRun.end());
         i < most; ++i) {
      int last = run - 1;
      while (flushedPerRun[last] <= i) --last;
      const auto stored = box->get(key(i));
      bool known = false;
      for (int r = last; r <= run && !known; ++r) known = isValue(stored, r, i);
      ASSERT_TRUE(known) << "key " << i;
    }
    box->close();
    EXPECT_FALSE(fs::exists(dir.file("crash.boxc")));
    const std::string bytes = readBytes(dir.file("crash.box"));
    EXPECT_TRUE(boxstore::format::walk(bytes, [](const boxstore::format::FrameView&) {}).clean);
  }
  int total = 0;
  for (int f : flushedPerRun) total += f;
  for (int f : flushedPerRun) std::printf("%d ", f);
  std::printf("\n");
  std::printf("%d kills, %d puts confirmed, %d recoveries of a cut tail, %d kills during a rewrite\n",
              iterations, total, recoveries, rewritesSeen);
}

}  // namespace
