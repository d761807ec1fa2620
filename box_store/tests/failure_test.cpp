// What the box store tells its caller when writing fails: refused puts,
// failed appends and syncs (through the fault hook of box_store/testing.h and,
// on POSIX, a real file size limit), failed rewrites, a box file removed
// while open, and what durable writes sync.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <utility>

#include "box_store/box_store.h"
#include "box_store/format.h"
#include "box_store/testing.h"
#include "process.h"
#include "test_util.h"

namespace boxstore {
// Names the step in test output.
void PrintTo(FileOp op, std::ostream* os)
{
    *os << fileOpName(op);
}
}  // namespace boxstore

using namespace boxtest;
namespace fs = std::filesystem;
using boxstore::BoxStore;
using boxstore::Durability;
using boxstore::FileOp;
using boxstore::WriteResult;
using boxstore::WriteStatus;

namespace {

// Sets a fault hook for the life of the object.
class Faults {
public:
    explicit Faults(boxstore::FaultHook hook) { boxstore::setFaultHook(std::move(hook)); }
    ~Faults() { boxstore::setFaultHook({}); }
    Faults(const Faults&) = delete;
    Faults& operator=(const Faults&) = delete;
};

class FailureTest : public ::testing::Test {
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
    bool walksClean(const std::string& name = "test") const
    {
        return boxstore::format::walk(readBytes(boxFile(name)), [](const boxstore::format::FrameView&) {}).clean;
    }
};

struct RefusalCase {
    const char* name;
    std::function<WriteResult(boxstore::Box&)> act;
    WriteStatus expected;
};

TEST_F(FailureTest, RefusedWritesSayWhyAndStoreNothing)
{
    const std::string longKey(256, 'k');
    const char big = 'x';
    const RefusalCase cases[] = {
        {"long key", [&](boxstore::Box& b) { return b.put(longKey, "v"); }, WriteStatus::KeyTooLong},
        {"long key among others",
         [&](boxstore::Box& b) {
             return b.putAll({{"fine", "1"}, {longKey, "2"}});
         },
         WriteStatus::KeyTooLong},
        {"long key removed", [&](boxstore::Box& b) { return b.remove(longKey); }, WriteStatus::KeyTooLong},
        // The size is checked before the value is read, so a view that only
        // claims 5 GiB is enough.
        {"value past the u32 frame length",
         [&](boxstore::Box& b) { return b.put("k", std::string_view(&big, size_t(5) << 30)); },
         WriteStatus::ValueTooLarge},
    };
    auto box = open();
    ASSERT_TRUE(box->put("kept", "1"));
    for (const RefusalCase& c : cases) {
        const WriteResult result = c.act(*box);
        EXPECT_EQ(result.status, c.expected) << c.name;
        EXPECT_FALSE(result.stored()) << c.name;
        EXPECT_FALSE(result.error.empty()) << c.name;
        EXPECT_EQ(box->keys(), std::vector<std::string>{"kept"}) << c.name;
    }
    ASSERT_TRUE(box->close());
    for (const auto& act : {std::function<WriteResult()>([&] { return box->put("late", "x"); }),
                            std::function<WriteResult()>([&] { return box->remove("kept"); })}) {
        const WriteResult result = act();
        EXPECT_EQ(result.status, WriteStatus::Closed);
        EXPECT_FALSE(result.error.empty());
    }
    EXPECT_TRUE(box->flush()) << "a box closed cleanly stays without failure";
}

// Collects the outcomes the writer thread reports, in the order they come.
class Reports {
public:
    boxstore::WriteCallback operator()(std::string name)
    {
        return [this, name](const WriteResult& r) {
            std::lock_guard<std::mutex> lock(mutex_);
            got_.emplace_back(name, r);
        };
    }
    std::vector<std::pair<std::string, WriteResult>> take()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(got_, {});
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<std::string, WriteResult>> got_;
};

TEST_F(FailureTest, EachWriteIsReportedOnItsOwnAndAFailedOneHoldsNothingBack)
{
    auto box = open();
    Reports reports;
    ASSERT_TRUE(box->put("before", "1", Durability::Buffered, reports("before")));
    ASSERT_TRUE(box->flush());
    const std::string bytesBefore = readBytes(boxFile());

    std::atomic<bool> diskFull{true};
    Faults faults([&](FileOp op) -> std::string {
        return diskFull && op == FileOp::Write ? "No space left on device (injected)" : "";
    });
    // Queued: the put itself answers Ok; its own write fails on the writer thread.
    EXPECT_TRUE(box->put("a", "2", Durability::Buffered, reports("a")));
    const WriteResult flushed = box->flush();
    EXPECT_EQ(flushed.status, WriteStatus::NotSaved);
    EXPECT_NE(flushed.error.find("No space left on device (injected)"), std::string::npos) << flushed.error;
    EXPECT_EQ(box->lastWriteError(), flushed.error);
    EXPECT_EQ(box->get("a"), "2") << "memory keeps the value";
    EXPECT_EQ(readBytes(boxFile()), bytesBefore);

    // With room again, a later write goes to the file alone: the failed one is
    // not tried again with it.
    diskFull = false;
    EXPECT_TRUE(box->put("b", "3", Durability::Buffered, reports("b")));
    EXPECT_TRUE(box->remove("before", Durability::Buffered, reports("remove before")));
    EXPECT_TRUE(box->remove("never there", Durability::Buffered, reports("remove nothing")));
    EXPECT_EQ(box->flush().status, WriteStatus::NotSaved) << "the file still lacks the latest a";
    const auto got = reports.take();
    ASSERT_EQ(got.size(), 5u);
    const char* order[] = {"before", "a", "b", "remove before", "remove nothing"};
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].first, order[i]);
        EXPECT_EQ(got[i].second.ok(), got[i].first != "a") << got[i].first << ": " << got[i].second.error;
    }
    EXPECT_EQ(got[1].second.status, WriteStatus::NotSaved);
    EXPECT_EQ(got[1].second.error, flushed.error);

    // A later put of the failed key brings the file up to date.
    ASSERT_TRUE(box->put("a", "4"));
    EXPECT_TRUE(box->flush()) << box->lastWriteError();
    EXPECT_EQ(box->lastWriteError(), "");
    ASSERT_TRUE(box->close());

    EXPECT_TRUE(walksClean());
    auto again = open();
    EXPECT_EQ(again->get("a"), "4");
    EXPECT_EQ(again->get("b"), "3");
    EXPECT_FALSE(again->get("before").has_value());
}

TEST_F(FailureTest, RefusedPutIsNotReported)
{
    auto box = open();
    Reports reports;
    EXPECT_EQ(box->put(std::string(256, 'k'), "v", Durability::Buffered, reports("long")).status,
              WriteStatus::KeyTooLong);
    ASSERT_TRUE(box->flush());
    EXPECT_TRUE(reports.take().empty());
}

TEST_F(FailureTest, CloseReportsWritesThatNeverReachedTheFile)
{
    auto first = open("first");
    auto second = open("second");
    auto healthy = open("healthy");
    ASSERT_TRUE(healthy->put("kept", "1"));
    ASSERT_TRUE(healthy->flush());
    Faults faults([](FileOp op) -> std::string { return op == FileOp::Write ? "I/O error (injected)" : ""; });
    first->put("lost", "x");
    second->put("lost", "y");

    const WriteResult closed = first->close();
    EXPECT_EQ(closed.status, WriteStatus::NotSaved);
    EXPECT_NE(closed.error.find("I/O error (injected)"), std::string::npos);
    EXPECT_EQ(first->flush().status, WriteStatus::NotSaved) << "the outcome of the close stays";
    // Closing all of them names the box that failed, and only that one.
    const WriteResult all = store.closeAll();
    EXPECT_EQ(all.status, WriteStatus::NotSaved);
    EXPECT_NE(all.error.find("box second"), std::string::npos) << all.error;
    EXPECT_EQ(all.error.find("box healthy"), std::string::npos) << all.error;
    EXPECT_EQ(all.error.find('\n'), std::string::npos) << "one line per failed box";

    boxstore::setFaultHook({});
    for (const char* name : {"first", "second"}) {
        EXPECT_FALSE(open(name)->get("lost").has_value()) << name;
        EXPECT_TRUE(walksClean(name)) << name;
    }
    EXPECT_EQ(open("healthy")->get("kept"), "1");
}

TEST_F(FailureTest, FailedSyncIsReportedAndTriedAgain)
{
    auto box = open();
    std::atomic<bool> failing{true};
    Faults faults(
        [&](FileOp op) -> std::string { return failing && op == FileOp::Sync ? "sync refused (injected)" : ""; });
    EXPECT_TRUE(box->put("pin", "4826", Durability::Synced).stored());
    const WriteResult synced = box->flush(Durability::Synced);
    EXPECT_EQ(synced.status, WriteStatus::NotSaved);
    EXPECT_NE(synced.error.find("sync refused (injected)"), std::string::npos) << synced.error;
    failing = false;
    EXPECT_TRUE(box->flush(Durability::Synced));
    // A second sync would prove nothing about the pages the first could not
    // write: the box is rewritten instead.
    EXPECT_EQ(box->stats().compactions, 1u);
    EXPECT_TRUE(box->close());
    EXPECT_EQ(open()->get("pin"), "4826");
}

struct SyncCase {
    const char* name;
    Durability put;
    Durability flush;
    bool syncs;
};

TEST_F(FailureTest, OnlyDurableWritesAreSynced)
{
    const SyncCase cases[] = {
        {"buffered put, buffered flush", Durability::Buffered, Durability::Buffered, false},
        {"durable put", Durability::Synced, Durability::Buffered, true},
        {"durable flush", Durability::Buffered, Durability::Synced, true},
    };
    int box = 0;
    for (const SyncCase& c : cases) {
        auto opened = open("sync-" + std::to_string(box++));
        std::atomic<int> syncs{0};
        Faults counting([&](FileOp op) -> std::string {
            if (op == FileOp::Sync) ++syncs;
            return "";
        });
        ASSERT_TRUE(opened->put("k", "v", c.put)) << c.name;
        ASSERT_TRUE(opened->flush(c.flush)) << c.name;
        EXPECT_EQ(syncs > 0, c.syncs) << c.name << ": " << syncs << " syncs";
    }
}

// A rewrite that fails at any step loses nothing and leaves no rewrite file;
// the box goes on appending, and the rewrite succeeds later.
class RewriteFaultTest : public FailureTest, public ::testing::WithParamInterface<FileOp> {};

TEST_P(RewriteFaultTest, FailedRewriteLosesNothing)
{
    auto box = open();
    std::vector<std::pair<std::string, std::string>> initial;
    for (int i = 0; i < 100; ++i) initial.emplace_back("key-" + std::to_string(i), "v0");
    ASSERT_TRUE(box->putAll(initial));
    ASSERT_TRUE(box->flush());

    // Once the box is open, only a rewrite creates files: the first creation
    // marks the start of one, and the operation under test fails once in it.
    std::atomic<bool> rewriting{false}, failed{false};
    Faults faults([&](FileOp op) -> std::string {
        if (op == FileOp::Create) rewriting = true;
        if (rewriting && op == GetParam() && !failed.exchange(true)) return "injected failure";
        return "";
    });
    int n = 0;
    while (!failed && n < 200) {
        ++n;
        ASSERT_TRUE(box->put("key-" + std::to_string(n % 100), "v1-" + std::to_string(n)));
        ASSERT_TRUE(box->flush()) << "a failed rewrite is no failed write";
    }
    ASSERT_TRUE(failed) << "no rewrite started";
    auto stats = box->stats();
    EXPECT_EQ(stats.compactions, 0u);
    EXPECT_NE(stats.compactionError.find("injected failure"), std::string::npos) << stats.compactionError;
    EXPECT_EQ(box->lastWriteError(), "");
    EXPECT_FALSE(fs::exists(dir.file("test.boxc")));
    EXPECT_TRUE(walksClean());

    while (box->stats().compactions == 0 && n < 2000) {
        ++n;
        ASSERT_TRUE(box->put("key-" + std::to_string(n % 100), "v1-" + std::to_string(n)));
        ASSERT_TRUE(box->flush());
    }
    stats = box->stats();
    EXPECT_EQ(stats.compactions, 1u);
    EXPECT_EQ(stats.compactionError, "");
    ASSERT_TRUE(box->close());
    auto again = open();
    EXPECT_EQ(again->keys().size(), 100u);
    EXPECT_EQ(again->get("key-" + std::to_string(n % 100)), "v1-" + std::to_string(n));
}

INSTANTIATE_TEST_SUITE_P(Steps, RewriteFaultTest,
                         ::testing::Values(FileOp::Create, FileOp::Write, FileOp::Sync, FileOp::Rename),
                         [](const auto& info) { return std::string(boxstore::fileOpName(info.param)); });

// A box file removed while the box is open (a user, a cleaning tool) is
// written anew from the open handle on the next flush. Windows does not let
// anyone remove the files of an open box.
TEST_F(FailureTest, RemovedBoxFileIsPutBackOnFlush)
{
    auto box = open();
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(box->put("k" + std::to_string(i), std::to_string(i)));
    ASSERT_TRUE(box->flush());
    std::error_code ec;
    fs::remove(boxFile(), ec);
#ifdef _WIN32
    EXPECT_TRUE(ec) << "removing the file of an open box";
    fs::remove(dir.file("test.lock"), ec);
    EXPECT_TRUE(ec) << "removing the lock file of an open box";
#else
    ASSERT_FALSE(ec) << ec.message();
#endif
    box->put("after", "x");
    const WriteResult flushed = box->flush();
    EXPECT_TRUE(flushed) << flushed.error;
    EXPECT_TRUE(fs::exists(boxFile()));
    ASSERT_TRUE(box->close());
    auto again = open();
    EXPECT_EQ(again->keys().size(), 11u);
    EXPECT_EQ(again->get("k3"), "3");
    EXPECT_EQ(again->get("after"), "x");
}

#ifndef _WIN32
// Child: appends under a file size limit, so that a real write fails part
// way, then lifts the limit. Exit code 0 when every step reported what it
// should; another code names the step that did not.
int limitedWriter(const std::vector<std::string>& args)
{
    signal(SIGXFSZ, SIG_IGN);
    const std::string folder = args.at(0);
    const fs::path file = u8path(folder) / "test.box";
    BoxStore store;
    auto result = store.open("test", folder);
    if (!result) return 10;
    auto box = result.box;
    box->put("before", "1");
    if (!box->flush()) return 11;
    const std::string bytes = readBytes(file);
    rlimit original{};
    if (getrlimit(RLIMIT_FSIZE, &original) != 0) return 12;
    rlimit capped = original;
    capped.rlim_cur = bytes.size() + 100;
    if (setrlimit(RLIMIT_FSIZE, &capped) != 0) return 12;

    // Some 100 bytes of it would fit: the part written is cut off again.
    std::promise<WriteResult> hugeWritten;
    box->put("huge", std::string(5000, 'h'), Durability::Buffered,
             [&](const WriteResult& r) { hugeWritten.set_value(r); });
    const WriteResult huge = hugeWritten.get_future().get();
    if (huge.status != WriteStatus::NotSaved) return 13;
    if (huge.error.find("File too large") == std::string::npos) return 14;
    if (readBytes(file) != bytes) return 15;
    if (box->get("huge") != std::string(5000, 'h')) return 16;

    // A small write still fits under the limit and is written at once.
    std::promise<WriteResult> afterWritten;
    box->put("after", "2", Durability::Buffered, [&](const WriteResult& r) { afterWritten.set_value(r); });
    if (!afterWritten.get_future().get()) return 17;
    if (box->flush().status != WriteStatus::NotSaved) return 18;  // "huge" is missing

    if (setrlimit(RLIMIT_FSIZE, &original) != 0) return 19;
    if (box->close().status != WriteStatus::NotSaved) return 20;
    return 0;
}
const boxtest::ChildRole limitedWriterRole("limited-writer", limitedWriter);

TEST_F(FailureTest, RealFailingWriteIsCutBackAndHoldsNothingBack)
{
    ASSERT_EQ(boxtest::runChild("limited-writer", {dir.str()}), 0);
    ::testing::internal::CaptureStderr();
    auto box = open();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "the file ends in whole frames";
    EXPECT_EQ(box->get("before"), "1");
    EXPECT_FALSE(box->get("huge").has_value()) << "dropped, and reported so";
    EXPECT_EQ(box->get("after"), "2");
}
#endif

}  // namespace
