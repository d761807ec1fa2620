// Live channels: the clip looped into one continuous transport stream, the
// sliding HLS window, and the endless stream as the server sends it.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "json.h"
#include "live_hls.h"
#include "server.h"
#include "ts_fixture.h"
#include "ts_loop.h"

namespace provsim {
namespace {

namespace fs = std::filesystem;
using namespace provsim::testing;
using Clock = std::chrono::steady_clock;

// PTS, DTS and the PCR base are 33-bit counters of 90 kHz ticks. Shifted values are masked to wrap
// like they do.
constexpr uint64_t kMask33 = (uint64_t(1) << 33) - 1;
// Ten pictures (0.4 s) with audio running 0.027 s longer: one pass covers the
// audio and is rounded up to whole pictures, 11 × 3600 ticks.
constexpr uint64_t kPassTicks = 39600;

// The ten-picture clip that kPassTicks describes. Each call rebuilds the same bytes.
std::string clip()
{
    return makeTs(10, 5);
}

// Writes pass number n of the loop: all units of the clip, with timestamps and counters advanced
// for that pass.
std::string pass(const TsLoop& loop, uint64_t n)
{
    std::string out;
    loop.append(n, 0, loop.units(), out);
    return out;
}

TEST(TsLoop, PassesJoinUpWithoutOverlapOrGaps)
{
    TsLoop loop(makeBody(clip()));
    ASSERT_TRUE(loop.transportStream());
    EXPECT_DOUBLE_EQ(loop.passSeconds(), kPassTicks / 90000.0);
    // Pass 0 is the clip byte for byte; only later passes are rewritten.
    EXPECT_EQ(pass(loop, 0), clip());

    const auto first = readFields(pass(loop, 0));
    const auto second = readFields(pass(loop, 1));
    // Continuity counters run on across the join, per PID.
    std::map<uint16_t, int> lastCc;
    // Records each PID's last continuity counter in pass 0. The first payload packet of that PID
    // in pass 1 must carry the next value modulo 16.
    for (const auto& f : first) {
        if (f.payload) lastCc[f.pid] = f.cc;
    }
    std::map<uint16_t, bool> seen;
    for (const auto& f : second) {
        if (!f.payload || seen[f.pid]) continue;
        seen[f.pid] = true;
        EXPECT_EQ(f.cc, (lastCc[f.pid] + 1) & 15) << "pid " << f.pid;
    }
    // The second pass starts after the first one's audio has ended (20 frames
    // from the start), and its pictures follow on within a picture's gap.
    uint64_t lastVideo = 0, firstVideo = 0, firstAudio = 0;
    for (const auto& f : first) {
        if (f.pid == kVideoPid && f.pts) lastVideo = *f.pts;
    }
    for (const auto& f : second) {
        if (f.pid == kVideoPid && f.pts && !firstVideo) firstVideo = *f.pts;
        if (f.pid == kAudioPid && f.pts && !firstAudio) firstAudio = *f.pts;
    }
    // A whole pass is 11 pictures long, longer than the clip's ten. That puts pass 1's audio after
    // pass 0's, and its video at most two picture gaps after pass 0's last picture.
    EXPECT_GE(firstAudio, kStartPts + 20 * kAudioFrameTicks);
    EXPECT_GT(firstVideo, lastVideo);
    EXPECT_LE(firstVideo - lastVideo, 2 * kFrameTicks);
}

TEST(TsLoop, EveryPassShiftsEachTimestampAndCounter)
{
    TsLoop loop(makeBody(clip()));
    const auto original = readFields(clip());
    std::map<uint16_t, int> payloadPackets;
    for (const auto& f : original) payloadPackets[f.pid] += f.payload;
    // 16 passes bring the counters round; 220000 passes (a day) wrap the 33-bit clock.
    for (uint64_t n : {1ull, 2ull, 15ull, 16ull, 17ull, 220000ull}) {
        const auto shifted = readFields(pass(loop, n));
        ASSERT_EQ(shifted.size(), original.size());
        const uint64_t shift = (n * kPassTicks) & kMask33;
        for (size_t i = 0; i < original.size(); ++i) {
            const auto& a = original[i];
            const auto& b = shifted[i];
            ASSERT_EQ(b.pid, a.pid);
            EXPECT_EQ(b.cc, static_cast<int>((a.cc + n * payloadPackets[a.pid]) & 15))
                << "pass " << n << " packet " << i;
            // Absent fields must stay absent, and present ones move by the shift with 33-bit wrap.
            const auto moved = [&](const std::optional<uint64_t>& v) {
                return v ? std::optional<uint64_t>((*v + shift) & kMask33) : std::nullopt;
            };
            EXPECT_EQ(b.pts, moved(a.pts)) << "pass " << n << " packet " << i;
            EXPECT_EQ(b.dts, moved(a.dts)) << "pass " << n << " packet " << i;
            EXPECT_EQ(b.pcrBase, moved(a.pcrBase)) << "pass " << n << " packet " << i;
        }
    }
}

TEST(TsLoop, PacketsAreDueByTheClockReference)
{
    TsLoop loop(makeBody(clip()));
    const auto fields = readFields(clip());
    double previous = 0;
    int picture = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
        // dueAt gives the second within the pass at which a packet should go out. It must not go
        // backwards or beyond the pass length.
        const double due = loop.dueAt(i);
        EXPECT_GE(due, previous) << i;
        EXPECT_LE(due, loop.passSeconds()) << i;
        previous = due;
        // Packets carrying a clock reference are due when their picture plays: every 0.04 s, i.e.
        // 3600 ticks at 90 kHz. The clip has one per picture, ten in all.
        if (fields[i].pcrBase) {
            EXPECT_NEAR(due, picture * 0.04, 1e-4) << "picture " << picture;
            ++picture;
        }
    }
    EXPECT_EQ(picture, 10);
}

TEST(TsLoop, AnythingElseLoopsAsItIsAtAFixedPace)
{
    std::string bytes;
    // Bytes that do not form a transport stream are looped unchanged, paced at
    // kFallbackBytesPerSecond. The end of the data is due exactly when the pass ends.
    for (int i = 0; i < 65536; ++i) bytes.push_back(static_cast<char>(i % 251));
    TsLoop loop(makeBody(bytes));
    EXPECT_FALSE(loop.transportStream());
    EXPECT_EQ(pass(loop, 7), bytes);
    EXPECT_DOUBLE_EQ(loop.passSeconds(), 65536 / TsLoop::kFallbackBytesPerSecond);
    EXPECT_DOUBLE_EQ(loop.dueAt(loop.units()), loop.passSeconds());
}

// Two segments of 0.2 s cut from the clip at a packet boundary.
struct HlsFiles {
    // Thirteen packets split the clip into two 0.2 s segments.
    std::string seg0 = clip().substr(0, 13 * 188);
    std::string seg1 = clip().substr(13 * 188);
    // The second entry lives under sub/, yet file() knows only bare names, so loading succeeds
    // only if segments are looked up by file name alone.
    std::string playlist =
        "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:0.2,\nseg000.ts\n#EXTINF:0.2,\n"
        "sub/seg001.ts\n#EXT-X-ENDLIST\n";

    Body file(const std::string& name) const
    {
        if (name == "seg000.ts") return makeBody(seg0);
        if (name == "seg001.ts") return makeBody(seg1);
        return nullptr;
    }
};

TEST(LiveHls, WindowSlidesWithTheClock)
{
    HlsFiles files;
    auto live = LiveHls::load(files.playlist, [&](const std::string& n) { return files.file(n); });
    ASSERT_TRUE(live);
    struct Case {
        double elapsed;
        int first;
    } cases[] = {{0, 0}, {0.19, 0}, {0.21, 1}, {0.45, 2}, {10.01, 50}};
    for (const auto& c : cases) {
        const std::string text = live->playlist("http://sim/hls/live/", c.elapsed);
        EXPECT_NE(text.find("#EXT-X-MEDIA-SEQUENCE:" + std::to_string(c.first) + "\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("#EXT-X-ENDLIST"), std::string::npos);
        // The window lists kWindow consecutive segments from `first`, each as an absolute address
        // under the given prefix. The segment just past the window must be absent.
        for (int g = c.first; g < c.first + LiveHls::kWindow; ++g) {
            EXPECT_NE(text.find("#EXTINF:0.200000,\nhttp://sim/hls/live/" + std::to_string(g) + ".ts\n"),
                      std::string::npos)
                << c.elapsed << ": " << text;
        }
        EXPECT_EQ(text.find("/hls/live/" + std::to_string(c.first + LiveHls::kWindow) + ".ts"), std::string::npos);
    }
}

TEST(LiveHls, SegmentsCarryTheTimelineOn)
{
    HlsFiles files;
    auto live = LiveHls::load(files.playlist, [&](const std::string& n) { return files.file(n); });
    ASSERT_TRUE(live);
    // Segments 0 and 1 are the files unchanged.
    EXPECT_EQ(live->segment(0), files.seg0);
    EXPECT_EQ(live->segment(1), files.seg1);
    // Segment 2 is the first one again, one pass later.
    const auto again = readFields(live->segment(2));
    const auto before = readFields(files.seg0);
    ASSERT_EQ(again.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        if (before[i].pts) {
            EXPECT_EQ(again[i].pts, *before[i].pts + kPassTicks) << i;
        }
    }

    // Loading fails if any listed segment cannot be found or if the playlist lists no segments.
    auto missing = LiveHls::load(files.playlist + "#EXTINF:0.2,\nseg404.ts\n",
                                 [&](const std::string& n) { return files.file(n); });
    EXPECT_FALSE(missing);
    EXPECT_FALSE(LiveHls::load("#EXTM3U\n#EXT-X-ENDLIST\n", [&](const std::string& n) { return files.file(n); }));
}

class LiveStreamTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The media folder is named after the process id so that concurrent test runs do not share
        // it. It holds the clip and a two-segment HLS copy.
        media_ = new fs::path(fs::temp_directory_path() / ("provider-sim-live-" + std::to_string(::getpid())));
        fs::create_directories(*media_ / "hls");
        HlsFiles files;
        // Each ofstream is a temporary, closed and flushed at the end of its statement before the
        // server starts reading.
        std::ofstream(*media_ / "clip.ts", std::ios::binary) << clip();
        std::ofstream(*media_ / "hls" / "index.m3u8", std::ios::binary) << files.playlist;
        std::ofstream(*media_ / "hls" / "seg000.ts", std::ios::binary) << files.seg0;
        std::ofstream(*media_ / "hls" / "seg001.ts", std::ios::binary) << files.seg1;
        server_ = new SimServer(options());
        ASSERT_EQ(server_->start(), "");
    }

    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
        fs::remove_all(*media_);
        delete media_;
    }

    void SetUp() override { client(*server_).Post("/_sim/reset", "", "application/json"); }

    static ServerOptions options()
    {
        ServerOptions opt;
        opt.mediaDir = media_->string();
        opt.threads = 8;
        return opt;
    }

    static httplib::Client client(const SimServer& server)
    {
        httplib::Client c("127.0.0.1", server.port());
        c.set_read_timeout(20, 0);
        return c;
    }

    // What read observed: the status and headers from the response callback, the body received,
    // and how long the whole exchange took.
    struct Received {
        int status = 0;
        httplib::Headers headers;
        std::string header(const char* name) const
        {
            auto it = headers.find(name);
            return it == headers.end() ? std::string() : it->second;
        }
        std::string body;
        bool completed = false;  // the transfer ended on its own, not by the reader
        double seconds = 0;
    };

    // Reads a stream until `enough` bytes came (then hangs up) or it ends.
    static Received read(const SimServer& server, const std::string& path, size_t enough)
    {
        Received got;
        const auto started = Clock::now();
        // The body callback returns false once `enough` bytes arrived. The client then aborts and
        // Get reports failure, which is how completed becomes false for an endless stream.
        auto result = client(server).Get(
            path, httplib::Headers{},
            [&](const httplib::Response& r) {
                got.status = r.status;
                got.headers = r.headers;
                return true;
            },
            [&](const char* data, size_t n) {
                got.body.append(data, n);
                return got.body.size() < enough;
            });
        got.completed = static_cast<bool>(result);
        got.seconds = std::chrono::duration<double>(Clock::now() - started).count();
        return got;
    }

    // The log's note on the first request matching `match`, once it contains
    // `until` (waits for the server to get there).
    static std::string noteOf(const std::string& match, const std::string& until = "ended")
    {
        // Polls the request log every 50 ms for up to 20 s. On timeout it returns the last note
        // seen, so a failing check prints what the server actually logged.
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        std::string note;
        while (Clock::now() < deadline) {
            auto r = client(*server_).Get(("/_sim/log?match=" + match).c_str());
            if (r) {
                auto log = parseJson(r->body);
                if (log.value && !log.value->items().empty()) {
                    const JsonValue* n = log.value->items()[0].find("note");
                    note = n ? n->asString() : "";
                    if (note.find(until) != std::string::npos) return note;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return note;
    }

    static SimServer* server_;
    static fs::path* media_;
};

SimServer* LiveStreamTest::server_ = nullptr;
fs::path* LiveStreamTest::media_ = nullptr;

TEST_F(LiveStreamTest, EndlessStreamKeepsComingAtTheClipsPace)
{
    const size_t passBytes = clip().size();
    // Asks for six passes. An endless stream never completes on its own and has no Content-Length.
    const auto got = read(*server_, "/live/demo/demo/1.ts", 6 * passBytes);
    EXPECT_EQ(got.status, 200);
    EXPECT_FALSE(got.completed);
    EXPECT_GE(got.body.size(), 6 * passBytes);
    EXPECT_EQ(got.header("Content-Type"), "video/mp2t");
    EXPECT_EQ(got.header("Content-Length"), "");
    // Sent no faster than it plays, give or take the first second.
    EXPECT_GE(got.seconds, 6 * kPassTicks / 90000.0 - 1.0 - 0.1);
    // The passes join up: the video clock only moves forwards.
    uint64_t last = 0;
    // The reader hangs up mid-packet, so the body is cut to whole 188-byte packets before parsing.
    for (const auto& f : readFields(got.body.substr(0, got.body.size() / 188 * 188))) {
        if (f.pid != kVideoPid || !f.dts) continue;
        EXPECT_GT(*f.dts, last);
        last = *f.dts;
    }
    // Hanging up is logged as the client closing the stream.
    EXPECT_NE(noteOf("/live/demo/demo/1.ts").find("ended (client closed)"), std::string::npos);
}

TEST_F(LiveStreamTest, EveryLiveAddressFormIsEndless)
{
    const size_t passBytes = clip().size();
    // Bare, .ts and /live/ addresses all give the endless stream.
    for (const char* path : {"/demo/demo/2", "/demo/demo/2.ts", "/live/demo/demo/40.ts"}) {
        const auto got = read(*server_, path, 2 * passBytes);
        EXPECT_EQ(got.status, 200) << path;
        EXPECT_FALSE(got.completed) << path;
        EXPECT_GE(got.body.size(), 2 * passBytes) << path;
    }
    // Catch-up stays a file with a length.
    const auto archive = read(*server_, "/timeshift/demo/demo/60/2024-03-05:21-30/3.ts", SIZE_MAX);
    EXPECT_TRUE(archive.completed);
    EXPECT_EQ(archive.body, clip());
    EXPECT_EQ(archive.header("Content-Length"), std::to_string(clip().size()));
}

TEST_F(LiveStreamTest, ResetAndShutdownEndOpenStreams)
{
    Received got;
    // The viewer blocks until the stream ends. The note "streaming" confirms the server is sending
    // before the reset.
    std::thread viewer([&] { got = read(*server_, "/live/demo/demo/5.ts", SIZE_MAX); });
    EXPECT_EQ(noteOf("/live/demo/demo/5.ts", "streaming"), "streaming");
    // The log entry is read back afterwards, so this reset is asked to leave the log in place.
    client(*server_).Post("/_sim/reset", R"({"log": false})", "application/json");
    viewer.join();
    EXPECT_EQ(got.status, 200);
    EXPECT_FALSE(got.completed);
    EXPECT_NE(noteOf("/live/demo/demo/5.ts").find("ended (reset)"), std::string::npos);

    // A second server of its own, so stopping it does not disturb the suite's server. The loop
    // waits until data has arrived, so a stream is open when stop is called.
    SimServer own(options());
    ASSERT_EQ(own.start(), "");
    std::atomic<size_t> bytes{0};
    std::thread watcher([&] {
        client(own).Get("/live/demo/demo/5.ts", [&](const char*, size_t n) {
            bytes += n;
            return true;
        });
    });
    while (bytes == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    own.stop();  // returns although a stream is open
    watcher.join();
}

TEST_F(LiveStreamTest, CutAfterDropsTheStreamOnceThenItPlaysOn)
{
    // times:1 limits the cut to one request, and ms:600 lets the stream run that long first.
    auto add = client(*server_).Post("/_sim/fault", R"({"match":"/live/","mode":"cut-after","ms":600,"times":1})",
                                     "application/json");
    ASSERT_TRUE(add);
    ASSERT_EQ(add->status, 200) << add->body;
    const auto cut = read(*server_, "/live/demo/demo/1.ts", SIZE_MAX);
    EXPECT_EQ(cut.status, 200);
    EXPECT_FALSE(cut.completed);  // dropped, not ended
    EXPECT_GE(cut.seconds, 0.6);
    // One pass plays in 0.44 s, so more than a pass arrives before the cut at 0.6 s.
    EXPECT_GT(cut.body.size(), clip().size());  // it played first
    EXPECT_NE(noteOf("/live/demo/demo/1.ts").find("ended (cut-after fault)"), std::string::npos);

    // The player's reconnect is served normally.
    const auto again = read(*server_, "/live/demo/demo/1.ts", 4 * clip().size());
    EXPECT_EQ(again.status, 200);
    EXPECT_GE(again.body.size(), 4 * clip().size());

    // A reply that is complete before the time is up is not affected.
    client(*server_).Post("/_sim/fault", R"({"match":"/timeshift/","mode":"cut-after","ms":60000})",
                          "application/json");
    const auto archive = read(*server_, "/timeshift/demo/demo/60/2024-03-05:21-30/3.ts", SIZE_MAX);
    EXPECT_TRUE(archive.completed);
    EXPECT_EQ(archive.body, clip());
}

TEST_F(LiveStreamTest, OtherFaultsApplyToLivePaths)
{
    const size_t passBytes = clip().size();
    struct Case {
        const char* fault;
        int status;
        bool completed;
        size_t bytes;  // at least this many
    } cases[] = {
        {R"({"match":"/live/","mode":"status","status":404})", 404, true, 1},
        {R"({"match":"/live/","mode":"hang","ms":300})", 504, true, 1},
        {R"({"match":"/live/","mode":"delay","ms":200})", 200, false, 2 * passBytes},
        // Faults that rewrite bodies work on one pass of the clip.
        {R"({"match":"/live/","mode":"truncated"})", 200, true, passBytes / 2},
        {R"({"match":"/live/","mode":"empty"})", 200, true, 0},
    };
    for (const auto& c : cases) {
        auto add = client(*server_).Post("/_sim/fault", c.fault, "application/json");
        ASSERT_TRUE(add);
        ASSERT_EQ(add->status, 200) << add->body;
        const auto got = read(*server_, "/live/demo/demo/3.ts", 2 * passBytes);
        EXPECT_EQ(got.status, c.status) << c.fault;
        EXPECT_EQ(got.completed, c.completed) << c.fault;
        EXPECT_GE(got.body.size(), c.bytes) << c.fault;
        // For completed 200 replies the body must be exactly a prefix of one pass: half the clip
        // when truncated, nothing when empty.
        if (c.completed && c.status == 200) {
            EXPECT_EQ(got.body, clip().substr(0, c.bytes)) << c.fault;
        }
    }
}

TEST_F(LiveStreamTest, ChannelsOfThePlainM3uPlay)
{
    auto list = client(*server_).Get("/m3u/demo/demo/plain.m3u");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->status, 200);
    const std::string base = server_->baseUrl();
    int played = 0;
    std::istringstream in(list->body);
    // Plays the first three stream addresses of the plain list. getline strips the LF, and
    // pop_back removes the CR left before it.
    for (std::string line; std::getline(in, line) && played < 3;) {
        if (line.rfind(base, 0) != 0) continue;
        line.pop_back();  // the CR of the CRLF
        const auto got = read(*server_, line.substr(base.size()), clip().size() + 1);
        EXPECT_EQ(got.status, 200) << line;
        // More than one pass arriving shows each channel is the endless stream rather than a
        // single copy of the clip.
        EXPECT_GT(got.body.size(), clip().size()) << line;
        ++played;
    }
    EXPECT_EQ(played, 3);
}

TEST_F(LiveStreamTest, LiveHlsListsTheTimelinesSegments)
{
    auto r = client(*server_).Get("/live/demo/demo/2.m3u8");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    // The live playlist has no end tag, and its segment addresses are absolute under /hls/live/.
    EXPECT_EQ(r->body.find("#EXT-X-ENDLIST"), std::string::npos);
    const std::string prefix = server_->baseUrl() + "/hls/live/";
    const auto at = r->body.find(prefix);
    ASSERT_NE(at, std::string::npos) << r->body;
    const std::string url = r->body.substr(at, r->body.find('\n', at) - at);
    auto segment = client(*server_).Get(url.substr(server_->baseUrl().size()).c_str());
    ASSERT_TRUE(segment);
    EXPECT_EQ(segment->status, 200);
    // A live segment is non-empty and consists of whole 188-byte packets.
    EXPECT_EQ(segment->body.size() % 188, 0u);
    EXPECT_FALSE(segment->body.empty());

    // The catch-up playlist is still the finite one.
    auto archive = client(*server_).Get("/timeshift/demo/demo/60/2024-03-05:21-30/3.m3u8");
    ASSERT_TRUE(archive);
    EXPECT_NE(archive->body.find("#EXT-X-ENDLIST"), std::string::npos);
    // The catch-up playlist ends with ENDLIST and points at the file by bare name: "sub/seg001.ts"
    // in index.m3u8 is served as /hls/seg001.ts.
    EXPECT_NE(archive->body.find(server_->baseUrl() + "/hls/seg001.ts\n"), std::string::npos);
}

}  // namespace
}  // namespace provsim
