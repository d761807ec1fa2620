// Kills a writing process at random moments (SIGKILL, TerminateProcess on
// Windows) and checks that every value it had flushed, or had been told was
// written, is there afterwards and that the file walks clean once opened.
//
// BOX_CRASH_ITERATIONS sets the number of kills (default 25).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <optional>
#include <thread>
#include <utility>

#include "box_store/box_store.h"
#include "box_store/format.h"
#include "process.h"
#include "test_util.h"

using namespace boxtest;
namespace fs = std::filesystem;

namespace {

constexpr int kFlushEvery = 20;
constexpr int kPutsPerRun = 1500;  // then the writer idles until killed

// Every run writes the same keys again, so later runs overwrite the earlier
// ones and rewrites of the file happen every few hundred puts.
std::string key(int i)
{
    return "k-" + std::to_string(i);
}
// Sizes vary so that frames straddle the copy buffers of a rewrite; now and
// then a large one makes a kill in the middle of a write likely.
size_t fillSize(int i)
{
    return i % 101 == 100 ? 256u << 10 : static_cast<size_t>((i * 37) % 2000);
}
char fillChar(int i)
{
    return static_cast<char>('a' + i % 26);
}
std::string suffix(int run, int i)
{
    return "#" + std::to_string(run) + "/" + std::to_string(i);
}

std::string value(int run, int i)
{
    return std::string(fillSize(i), fillChar(i)) + suffix(run, i);
}

bool isValue(const std::optional<std::string>& stored, int run, int i)
{
    const std::string tail = suffix(run, i);
    if (!stored || stored->size() != fillSize(i) + tail.size()) return false;
    if (stored->compare(fillSize(i), tail.size(), tail) != 0) return false;
    return std::all_of(stored->begin(), stored->begin() + static_cast<long>(fillSize(i)),
                       [&](char c) { return c == fillChar(i); });
}

// Child: writes until killed. Once the box is open it reports 0; then every
// kFlushEvery puts it flushes and reports how many puts are on disk, each as a
// decimal line on its standard output. Then it idles.
int writer(const std::vector<std::string>& args)
{
    const std::string folder = args.at(0);
    const int run = std::atoi(args.at(1).c_str());
    boxstore::BoxStore store;
    auto result = store.open("crash", folder);
    if (!result) return 3;
    auto box = result.box;
    auto report = [](int n) {
        std::printf("%d\n", n);
        return std::fflush(stdout) == 0;
    };
    if (!report(0)) return 5;
    for (int i = 0; i < kPutsPerRun; ++i) {
        box->put(key(i), value(run, i));
        if ((i + 1) % kFlushEvery == 0) {
            if (!box->flush()) return 4;
            if (!report(i + 1)) return 5;
        }
    }
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
const boxtest::ChildRole writerRole("crash-writer", writer);

TEST(CrashTest, KilledWriterLosesNothingItFlushed)
{
    int iterations = 25;
    if (const char* env = std::getenv("BOX_CRASH_ITERATIONS")) iterations = std::max(1, std::atoi(env));
    TempDir dir;
    std::mt19937 rng(std::random_device{}());
    std::uniform_int_distribution<int> delayMs(30, 300);
    int rewritesSeen = 0, recoveries = 0;
    std::vector<int> flushedPerRun;

    for (int run = 0; run < iterations; ++run) {
        auto child = boxtest::startChild("crash-writer", {dir.str(), std::to_string(run)});
        ASSERT_TRUE(child);
        // Most runs count the delay from the moment the box is open; every
        // fourth from the start, so that some kills land while the box is being
        // opened.
        const bool fromStart = run % 4 == 3;
        if (!fromStart)
            child->waitForOutput([](const std::string& out) { return !out.empty(); }, std::chrono::seconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(rng)));
        child->kill();
        const boxtest::ExitStatus status = child->wait();
        // Lines written before the kill are still read from the pipe.
        const std::string progress = child->output();
        ASSERT_TRUE(status.killed) << "writer exited early with " << status.code;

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
        for (int i = flushed, most = *std::max_element(flushedPerRun.begin(), flushedPerRun.end()); i < most; ++i) {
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
    std::printf("%d kills, %d puts confirmed, %d recoveries of a cut tail, %d kills during a rewrite\n", iterations,
                total, recoveries, rewritesSeen);
}

// The same with per-put reports instead of flushes: the writer never waits,
// each put's callback prints its index once the writer has written it, and
// the keys are few, so rewrites (which run between appends, in steps) are
// under way at many of the kills. Whatever was reported written is there
// after the kill: each key holds the value of its last reported put or of a
// later one.
constexpr int kReportedKeys = 40;
constexpr int kReportedPuts = 4000;

// Child: reports "open", then the index of every put the writer reports
// written, one decimal line each, in the order the reports come.
int reportingWriter(const std::vector<std::string>& args)
{
    const std::string folder = args.at(0);
    const int run = std::atoi(args.at(1).c_str());
    boxstore::BoxStore store;
    auto result = store.open("reported", folder);
    if (!result) return 3;
    auto box = result.box;
    std::printf("open\n");
    std::fflush(stdout);
    for (int i = 0; i < kReportedPuts; ++i) {
        const auto durability = i % 9 == 0 ? boxstore::Durability::Synced : boxstore::Durability::Buffered;
        // Called on the writer thread, in put order.
        auto written = [i](const boxstore::WriteResult& r) {
            if (!r.ok()) return;
            std::printf("%d\n", i);
            std::fflush(stdout);
        };
        if (!box->put(key(i % kReportedKeys), value(run, i), durability, written)) return 4;
        // Let the writer keep pace, so that the kills land in the middle of the work.
        if (i % 40 == 39) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
const boxtest::ChildRole reportingWriterRole("reporting-writer", reportingWriter);

// The run and index a stored value was written with; nothing when the value
// is not one that value() makes.
std::optional<std::pair<int, int>> writtenBy(const std::optional<std::string>& stored)
{
    if (!stored) return std::nullopt;
    const size_t hash = stored->rfind('#');
    const size_t slash = stored->rfind('/');
    if (hash == std::string::npos || slash == std::string::npos || slash < hash) return std::nullopt;
    const int run = std::atoi(stored->substr(hash + 1, slash - hash - 1).c_str());
    const int i = std::atoi(stored->substr(slash + 1).c_str());
    if (!isValue(stored, run, i)) return std::nullopt;
    return std::make_pair(run, i);
}

TEST(CrashTest, KilledWriterLosesNothingItReportedWritten)
{
    int iterations = 25;
    if (const char* env = std::getenv("BOX_CRASH_ITERATIONS")) iterations = std::max(1, std::atoi(env));
    TempDir dir;
    std::mt19937 rng(std::random_device{}());
    std::uniform_int_distribution<int> delayMs(20, 250);
    int reportedTotal = 0, rewritesSeen = 0;
    // Per key: the run and index of the last put reported written so far.
    std::vector<std::optional<std::pair<int, int>>> lastReported(kReportedKeys);

    for (int run = 0; run < iterations; ++run) {
        auto child = boxtest::startChild("reporting-writer", {dir.str(), std::to_string(run)});
        ASSERT_TRUE(child);
        child->waitForOutput([](const std::string& out) { return out.find("open") != std::string::npos; },
                             std::chrono::seconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(rng)));
        child->kill();
        ASSERT_TRUE(child->wait().killed);
        if (fs::exists(dir.file("reported.boxc"))) ++rewritesSeen;

        // Whole lines only: the last one may have been cut by the kill.
        const std::string out = child->output();
        size_t at = out.find('\n');  // after "open"
        while (at != std::string::npos) {
            const size_t next = out.find('\n', at + 1);
            if (next == std::string::npos) break;
            const int i = std::atoi(out.substr(at + 1, next - at - 1).c_str());
            lastReported[i % kReportedKeys] = std::make_pair(run, i);
            ++reportedTotal;
            at = next;
        }

        boxstore::BoxStore store;
        ::testing::internal::CaptureStderr();
        auto result = store.open("reported", dir.str());
        ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(result) << result.error;
        for (int k = 0; k < kReportedKeys; ++k) {
            if (!lastReported[k]) continue;
            const auto stored = writtenBy(result.box->get(key(k)));
            ASSERT_TRUE(stored) << "key " << k << " lost its reported value (run " << run << ")";
            EXPECT_GE(*stored, *lastReported[k]) << "key " << k << " went back to an older value";
        }
        result.box->close();
        EXPECT_FALSE(fs::exists(dir.file("reported.boxc")));
        EXPECT_TRUE(boxstore::format::walk(readBytes(dir.file("reported.box")), [](const boxstore::format::FrameView&) {
                    }).clean);
    }
    std::printf("%d kills, %d puts reported written, %d kills during a rewrite\n", iterations, reportedTotal,
                rewritesSeen);
}

// Kills land at random above, and seldom inside a write. Here the kill is
// aimed: the writer appends one large value after another, and the test kills
// it as soon as the file size shows a frame half written. Under Wine the
// kill seldom cuts the write (Wine reports the process ended while the write
// in progress goes on), so there the test checks what holds after each kill
// without asking for a cut frame.
constexpr size_t kLargeValue = 16u << 20;
constexpr int kLargeWrites = 24;  // then the writer idles: the file stays under 400 MiB

// Child: puts "small", flushes, reports, then replaces "big" again and again.
int largeWriter(const std::vector<std::string>& args)
{
    boxstore::BoxStore store;
    auto result = store.open("large", args.at(0));
    if (!result) return 3;
    auto box = result.box;
    box->put("small", "1");
    if (!box->flush()) return 4;
    std::printf("ready\n");
    std::fflush(stdout);
    for (int i = 0; i < kLargeWrites; ++i) {
        box->put("big", std::string(kLargeValue, static_cast<char>('a' + i % 26)));
        box->flush();
    }
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
const boxtest::ChildRole largeWriterRole("large-writer", largeWriter);

TEST(CrashTest, KillInTheMiddleOfAnAppendIsRecovered)
{
    TempDir dir;
    const fs::path file = dir.file("large.box");
    const uint64_t smallFrame = frame(textKey("small") + textValue("1")).size();
    const uint64_t bigFrame = boxstore::format::textFrameSize("big", kLargeValue, false);
#ifdef _WIN32
    constexpr int kAttempts = 3;
#else
    constexpr int kAttempts = 8;
#endif
    int cut = 0, attempts = 0;
    for (; attempts < kAttempts && cut == 0; ++attempts) {
        std::error_code ec;
        fs::remove(file, ec);
        fs::remove(dir.file("large.box.tail"), ec);
        auto child = boxtest::startChild("large-writer", {dir.str()});
        ASSERT_TRUE(child);
        // (Windows writes "\r\n" to a pipe.)
        ASSERT_NE(child->waitForOutput([](const std::string& out) { return out.find("ready") != std::string::npos; },
                                       std::chrono::seconds(20)),
                  "");
        // Watch the size until it stops between two frames.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < deadline) {
            const uint64_t size = fs::file_size(file, ec);
            if (!ec && size > smallFrame && (size - smallFrame) % bigFrame != 0) break;
            std::this_thread::yield();
        }
        child->kill();
        ASSERT_TRUE(child->wait().killed);
        // Under Wine the write in progress may still land after the process
        // counts as ended: wait until the size holds still.
        uint64_t sizeBefore = fs::file_size(file);
        for (int i = 0; i < 40; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const uint64_t now = fs::file_size(file);
            if (now == sizeBefore) break;
            sizeBefore = now;
        }
        boxstore::BoxStore store;
        ::testing::internal::CaptureStderr();
        auto opened = store.open("large", dir.str());
        const std::string messages = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(opened) << opened.error;
        EXPECT_EQ(opened.box->get("small"), "1");
        // "big" is absent or one whole value, never a part.
        if (const auto big = opened.box->get("big")) {
            ASSERT_EQ(big->size(), kLargeValue);
            EXPECT_EQ(big->find_first_not_of(big->front()), std::string::npos);
        }
        const uint64_t sizeAfter = fs::file_size(file);
        EXPECT_EQ((sizeAfter - smallFrame) % bigFrame, 0u);
        if (messages.find("Recovering corrupted box.") != std::string::npos) {
            ++cut;
            EXPECT_EQ(fs::file_size(dir.file("large.box.tail")), sizeBefore - sizeAfter);
        }
        opened.box->close();
    }
#ifndef _WIN32
    EXPECT_GT(cut, 0) << "no kill landed inside a write in " << kAttempts << " attempts";
#endif
    std::printf("%d kill(s), %d inside a write\n", attempts, cut);
}

}  // namespace
