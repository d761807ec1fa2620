// The simulator served in-process on a free port, spoken to over HTTP.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "envelope.h"
#include "json.h"
#include "server.h"

namespace provsim {
namespace {

namespace fs = std::filesystem;

// Runs one simulator for the whole suite: the suite setup writes a small media tree into a
// per-process temp directory, starts a SimServer on it with 8 worker threads, and the suite
// teardown stops the server and deletes the tree. Each test begins with a POST to /_sim/reset,
// then talks to the server only over HTTP through the static helpers, which open a fresh client
// per call. Backend calls go through Envelope twice: the fields are encoded into a {"data": ...}
// body, and authenticate() decodes the reply's data field back into JSON. Fault injection, the
// request log and device setup are driven through the /_sim/ control endpoints.
class SimServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Naming the directory after the process id keeps concurrent runs of this binary from
        // sharing or deleting each other's media.
        media_ = new fs::path(fs::temp_directory_path() / ("provider-sim-test-" + std::to_string(::getpid())));
        fs::create_directories(*media_ / "hls");
        std::string ts;
        // 4096 bytes whose values repeat only every 251 positions, so a range reply taken from the
        // wrong offset will not match the expected slice.
        for (int i = 0; i < 4096; ++i) ts.push_back(static_cast<char>(i % 251));
        write("clip.ts", ts);
        write("clip.mp4", "mp4-bytes");
        write("hls/index.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\nseg000.ts\n#EXT-X-ENDLIST\n");
        write("hls/seg000.ts", "segment-zero");

        // The other options keep their defaults. The 8 threads let the hang test get answers while
        // another request is held open.
        ServerOptions opt;
        opt.mediaDir = media_->string();
        opt.threads = 8;
        server_ = new SimServer(opt);
        // start() reports failure as a non-empty message. The empty string means the server is
        // listening.
        ASSERT_EQ(server_->start(), "");
    }

    static void TearDownTestSuite()
    {
        // The server is destroyed before its media directory is removed.
        delete server_;
        server_ = nullptr;
        fs::remove_all(*media_);
        delete media_;
    }

    // Clears state left by the previous test, such as faults, pending hangs and devices, so that
    // log counts and playlist counts start fresh.
    void SetUp() override { post("/_sim/reset", R"({"devices": true})"); }

    static void write(const std::string& rel, const std::string& bytes)
    {
        // Binary mode keeps the 10 and 13 byte values in clip.ts from being rewritten as line
        // endings.
        std::ofstream(*media_ / rel, std::ios::binary) << bytes;
    }

    static httplib::Client client()
    {
        // A new client per call, so no connection is reused between requests. The 20-second read
        // timeout caps how long a stuck reply can block a test.
        httplib::Client c("127.0.0.1", server_->port());
        c.set_read_timeout(20, 0);
        return c;
    }

    static httplib::Result get(const std::string& path, httplib::Headers headers = {})
    {
        return client().Get(path.c_str(), headers);
    }

    static httplib::Result post(const std::string& path, const std::string& body)
    {
        return client().Post(path.c_str(), body, "application/json");
    }

    // Records a failure but still returns an empty value, so the calling test carries on to its
    // own assertions.
    static JsonValue json(const httplib::Result& r)
    {
        EXPECT_TRUE(r);
        if (!r) return {};
        auto p = parseJson(r->body);
        EXPECT_TRUE(p.value) << p.error << " in " << r->body.substr(0, 200);
        return p.value ? *p.value : JsonValue();
    }

    // POSTs a backend call the way the player does and returns the reply.
    static httplib::Result backendCall(const std::string& path, const std::string& fields)
    {
        // The encoded text is pasted into the JSON string without escaping, so it must contain no
        // quote or backslash.
        Envelope env;
        auto wrapped = env.encode(fields);
        EXPECT_TRUE(wrapped.text) << wrapped.error;
        return post("/api/" + path, R"({"data":")" + *wrapped.text + "\"}");
    }

    static JsonValue authenticate(const std::string& deviceId)
    {
        // The player sends its device id base64-encoded in app_device_id.
        auto r = backendCall("authenticate", R"({"app_device_id":")" + base64Encode(deviceId) +
                                                 R"(","app_type":"windows","version":"1.0.0"})");
        auto reply = json(r);
        const JsonValue* data = reply.find("data");
        EXPECT_TRUE(data && data->isString());
        if (!data) return {};
        // The reply is wrapped too: its data field is an envelope that decodes to JSON text, which
        // is parsed into the returned value.
        auto decoded = Envelope().decode(data->asString());
        EXPECT_TRUE(decoded.text) << decoded.error;
        auto inner = parseJson(decoded.text.value_or(""));
        EXPECT_TRUE(inner.value);
        return inner.value ? *inner.value : JsonValue();
    }

    static std::string playerApi(const std::string& query)
    {
        // Every query passed in must begin with "&", since the credentials already open the query
        // string.
        return "/player_api.php?username=demo&password=demo" + query;
    }

    static SimServer* server_;
    static fs::path* media_;
};

SimServer* SimServerTest::server_ = nullptr;
fs::path* SimServerTest::media_ = nullptr;

TEST_F(SimServerTest, LoginAndLists)
{
    auto login = json(get(playerApi("")));
    ASSERT_TRUE(login.find("user_info"));
    EXPECT_EQ(login.find("user_info")->find("auth")->textOf(), "1");
    EXPECT_TRUE(login.find("user_info")->find("exp_date")->isString());
    const JsonValue* info = login.find("server_info");
    ASSERT_TRUE(info);
    // The port comes back as a string, not a number.
    EXPECT_EQ(info->find("port")->asString(), std::to_string(server_->port()));
    // A 19-character timestamp: date and time to the second, with no zone.
    EXPECT_EQ(info->find("time_now")->asString().size(), 19u);

    auto wrong = json(get("/player_api.php?username=demo&password=nope"));
    EXPECT_EQ(wrong.find("user_info")->find("auth")->textOf(), "0");
    EXPECT_FALSE(wrong.find("server_info"));

    auto raw = get(playerApi("&action=get_vod_streams"));
    ASSERT_TRUE(raw);
    // Checked on the raw body before parsing: the server escapes forward slashes in the poster
    // URLs.
    EXPECT_NE(raw->body.find("\\/img\\/poster\\/"), std::string::npos);
    // The catalogue holds 60 movies. The stream paths later give them ids 41 to 100.
    EXPECT_EQ(json(raw).items().size(), 60u);

    auto cats = json(get(playerApi("&action=get_vod_categories")));
    ASSERT_FALSE(cats.items().empty());
    const std::string firstCat = cats.items()[0].find("category_id")->asString();
    auto filtered = json(get(playerApi("&action=get_vod_streams&category_id=" + firstCat)));
    ASSERT_FALSE(filtered.items().empty());
    for (const auto& m : filtered.items()) EXPECT_EQ(m.find("category_id")->asString(), firstCat);
    // An unknown category yields an empty list rather than an error.
    EXPECT_TRUE(json(get(playerApi("&action=get_vod_streams&category_id=99999"))).items().empty());

    auto info1 = json(get(playerApi("&action=get_series_info&series_id=1")));
    EXPECT_TRUE(info1.find("episodes"));
    auto unknown = json(get(playerApi("&action=get_vod_info&vod_id=1")));  // 1 is a channel, not a movie
    EXPECT_TRUE(unknown.find("info")->isArray());
}

TEST_F(SimServerTest, DeviceBackendRoundTrip)
{
    auto data = authenticate("{ABC-123}");
    // Six-character device key.
    EXPECT_EQ(data.find("device_key")->asString().size(), 6u);
    const std::string mac = data.find("mac_address")->asString();
    // rfind(x, 0) == 0 is a starts-with test. Generated MACs share the aa:bb: prefix.
    EXPECT_EQ(mac.rfind("aa:bb:", 0), 0u);
    EXPECT_EQ(data.find("parent_synced")->asString(), "0");
    const auto& langs = data.find("languages")->items();
    ASSERT_GE(langs.size(), 2u);
    EXPECT_EQ(langs[0].find("code")->asString(), "en");
    EXPECT_EQ(langs[1].find("words")->find("movies")->asString(), "Filme");
    const auto& urls = data.find("urls")->items();
    ASSERT_EQ(urls.size(), 2u);
    const std::string xc = urls[0].find("url")->asString();
    EXPECT_NE(xc.find("username=demo"), std::string::npos);
    EXPECT_NE(xc.find("password=demo"), std::string::npos);
    const std::string m3u = urls[1].find("url")->asString();
    // The M3U URL carries no credentials in its query and no /playlist/ path segment.
    EXPECT_EQ(m3u.find("username="), std::string::npos);
    EXPECT_EQ(m3u.find("/playlist/"), std::string::npos);
    auto m3uText = get(m3u.substr(m3u.find('/', 8)));
    ASSERT_TRUE(m3uText);
    EXPECT_EQ(m3uText->body.rfind("#EXTM3U url-tvg=\"", 0), 0u);
    EXPECT_NE(m3uText->body.find("\n#EXTINF:-1 tvg-"), std::string::npos);

    // The same device keeps its identity; it adds, then deletes a playlist.
    EXPECT_EQ(authenticate("{ABC-123}").find("mac_address")->asString(), mac);
    // Later calls must send the same encoded id and MAC that authenticate returned, or the device
    // is not matched.
    const std::string id = base64Encode("{ABC-123}");
    auto added = json(backendCall(
        "/playlists",
        R"({"app_device_id":")" + id + R"(","app_type":"windows","mac_address":")" + mac +
            R"(","playlist_id":"","playlist_name":"Mine","playlist_url":"http://x/get.php?username=a&password=b","playlist_type":"xc"})"));
    ASSERT_TRUE(added.find("url"));
    EXPECT_EQ(added.find("name")->asString(), "Mine");
    // Two default URLs plus the added playlist make 3. After the delete the count is back to 2.
    EXPECT_EQ(authenticate("{ABC-123}").find("urls")->items().size(), 3u);
    auto deleted = json(
        backendCall("/playlists/delete", R"({"app_device_id":")" + id + R"(","app_type":"windows","mac_address":")" +
                                             mac + R"(","playlist_id":")" + added.find("id")->textOf() + "\"}"));
    EXPECT_TRUE(deleted.find("status")->asBool());
    EXPECT_EQ(authenticate("{ABC-123}").find("urls")->items().size(), 2u);

    // The device id is right but the MAC is not, so the delete is refused with 403 before the
    // playlist id matters.
    auto wrongMac = backendCall("/playlists/delete",
                                R"({"app_device_id":")" + id +
                                    R"(","app_type":"windows","mac_address":"aa:bb:00:00:00:00","playlist_id":"1"})");
    ASSERT_TRUE(wrongMac);
    EXPECT_EQ(wrongMac->status, 403);

    // Only the MAC identifies the device here. Setting a PIN flips parent_synced from "0" to "1".
    auto pin = backendCall("parent-control/update", R"({"mac_address":")" + mac + R"(","parent_control":"1234"})");
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->status, 200);
    EXPECT_EQ(authenticate("{ABC-123}").find("parent_synced")->asString(), "1");

    // The log shows what the player sent, envelope decoded.
    auto log = json(get("/_sim/log?match=parent-control"));
    // match filters the log by request path. Only the one parent-control call qualifies.
    ASSERT_EQ(log.items().size(), 1u);
    EXPECT_EQ(log.items()[0].find("envelope")->find("parent_control")->asString(), "1234");
}

TEST_F(SimServerTest, BrokenBackendRequestsGetClearRefusals)
{
    // Each case fails at a different stage: JSON parsing, the missing data field, and envelope
    // decoding. All must get a 400 with status false.
    struct Case {
        const char* name;
        std::string body;
    } cases[] = {
        {"not JSON", "{{"},
        {"no data", R"({"x":1})"},
        {"undecodable envelope", R"({"data":"abc!?"})"},
    };
    for (const auto& c : cases) {
        auto r = post("/api/authenticate", c.body);
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(r->status, 400) << c.name;
        EXPECT_FALSE(json(r).find("status")->asBool()) << c.name;
    }
}

TEST_F(SimServerTest, FaultsShapeTheReplies)
{
    struct Case {
        const char* mode;
        int expectStatus;
        // A plain function pointer works because captureless lambdas convert to it.
        bool (*bodyCheck)(const std::string&);
    } cases[] = {
        {"status", 503, [](const std::string& b) { return b.find("503") != std::string::npos; }},
        {"truncated", 200, [](const std::string& b) { return !parseJson(b).value && b.size() > 10; }},
        {"malformed", 200, [](const std::string& b) { return !parseJson(b).value; }},
        {"wrong-shape", 200,
         [](const std::string& b) {
             auto v = parseJson(b).value;
             return v && v->isObject();
         }},
        {"empty", 200, [](const std::string& b) { return b.empty(); }},
    };
    const std::string path = playerApi("&action=get_live_streams");
    for (const auto& c : cases) {
        // status 503 is sent with every mode, but only the "status" mode turns it into the reply
        // code; the other modes still answer 200. times 1 arms each fault for a single request.
        auto add = post("/_sim/fault", std::string(R"({"match":"get_live_streams","mode":")") + c.mode +
                                           R"(","status":503,"times":1})");
        ASSERT_TRUE(add);
        ASSERT_EQ(add->status, 200) << add->body;
        auto r = get(path);
        ASSERT_TRUE(r) << c.mode;
        EXPECT_EQ(r->status, c.expectStatus) << c.mode;
        EXPECT_TRUE(c.bodyCheck(r->body)) << c.mode << ": " << r->body.substr(0, 120);
        // times = 1: the next request is served normally.
        EXPECT_TRUE(json(get(path)).isArray()) << c.mode;
    }
    auto log = json(get("/_sim/log?match=get_live_streams"));
    // 5 modes times 2 requests each gives 10 entries, oldest first. The even entries carry the
    // fault name and the odd ones have a null fault.
    ASSERT_EQ(log.items().size(), 10u);
    EXPECT_EQ(log.items()[0].find("fault")->asString(), "status");
    EXPECT_TRUE(log.items()[1].find("fault")->isNull());

    // An unknown mode is rejected when it is registered, not when a request is served.
    auto bad = post("/_sim/fault", R"({"mode":"explode"})");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);
}

TEST_F(SimServerTest, CutDropsTheConnectionMidBody)
{
    // No times field is given, yet the next request below is served normally, so this fault fires
    // once.
    ASSERT_TRUE(post("/_sim/fault", R"({"match":"get_vod_streams","mode":"cut"})"));
    auto r = get(playerApi("&action=get_vod_streams"));
    EXPECT_FALSE(r);  // the client sees a broken transfer, not a reply
    EXPECT_TRUE(json(get(playerApi("&action=get_vod_streams"))).isArray());
}

TEST_F(SimServerTest, TrickleSendsTheBodyAByteAtATimeUntilReset)
{
    // The length of a normal reply, used as the baseline that the trickled reply must announce.
    const size_t whole = get(playerApi("&action=get_live_categories"))->body.size();
    ASSERT_GT(whole, 100u);
    ASSERT_TRUE(post("/_sim/fault", R"({"match":"get_live_categories","mode":"trickle","ms":40})"));

    const auto started = std::chrono::steady_clock::now();
    size_t received = 0;
    std::string length;
    auto r = client().Get(
        playerApi("&action=get_live_categories").c_str(),
        [&](const httplib::Response& response) {
            length = response.get_header_value("Content-Length");
            return response.status == 200;
        },
        [&](const char*, size_t n) {
            received += n;
            return std::chrono::steady_clock::now() - started < std::chrono::milliseconds(400);
        });
    EXPECT_EQ(length, std::to_string(whole)) << "the whole length is announced";
    EXPECT_GE(received, 2u);
    EXPECT_LE(received, 20u) << "about one byte per 40 ms";

    // Reset ends a trickling reply at once.
    ASSERT_TRUE(post("/_sim/fault", R"({"match":"get_live_categories","mode":"trickle","ms":5000})"));
    // At 5 seconds per byte, this body of over 100 bytes would take minutes, so only the reset can
    // end the request in time.
    std::thread t([&] { get(playerApi("&action=get_live_categories")); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto resetAt = std::chrono::steady_clock::now();
    post("/_sim/reset", "");
    t.join();
    // The thread has joined within 3 seconds of the reset, so the trickle stopped instead of
    // running on.
    EXPECT_LT(std::chrono::steady_clock::now() - resetAt, std::chrono::seconds(3));
}

TEST_F(SimServerTest, HangHoldsTheRequestUntilReset)
{
    // times -1 keeps the fault armed for every matching request until reset.
    ASSERT_TRUE(post("/_sim/fault", R"({"match":"action=get_series","mode":"hang","times":-1})"));
    auto started = std::chrono::steady_clock::now();
    int hungStatus = -1;
    std::thread t([&] {
        auto r = get(playerApi("&action=get_series"));
        // A status of 0 means the client got no reply at all.
        hungStatus = r ? r->status : 0;
    });
    // Other requests are still answered while one hangs.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The login is answered while the other worker stays held.
    EXPECT_TRUE(json(get(playerApi(""))).find("server_info"));
    auto log = json(get("/_sim/log?match=get_series"));
    ASSERT_EQ(log.items().size(), 1u);
    // A held request is logged at once, with status 0 until it is answered.
    EXPECT_EQ(log.items()[0].find("status")->asNumber(), 0);  // still open
    post("/_sim/reset", "");
    t.join();
    // A reset releases the held request with a 504.
    EXPECT_EQ(hungStatus, 504);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST_F(SimServerTest, DelayWaitsThenAnswers)
{
    ASSERT_TRUE(post("/_sim/fault", R"({"match":"get_live_categories","mode":"delay","ms":400})"));
    auto started = std::chrono::steady_clock::now();
    auto r = get(playerApi("&action=get_live_categories"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    // The reply comes no sooner than the requested 400 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(400));
}

TEST_F(SimServerTest, StreamsHonourByteRanges)
{
    // Catch-up is a file-like stream; live channels are endless (live_test.cpp).
    const std::string archive = "/timeshift/demo/demo/60/2024-03-05:21-30/1.ts";
    auto whole = get(archive);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    // The catch-up stream serves clip.ts, which is 4096 bytes long.
    ASSERT_EQ(whole->body.size(), 4096u);
    EXPECT_EQ(whole->get_header_value("Accept-Ranges"), "bytes");

    struct Case {
        const char* range;
        int status;
        size_t from, length;
    } cases[] = {
        {"bytes=100-199", 206, 100, 100},     {"bytes=4000-", 206, 4000, 96}, {"bytes=-10", 206, 4086, 10},
        {"bytes=4000-999999", 206, 4000, 96}, {"bytes=5000-", 416, 0, 0},
    };
    for (const auto& c : cases) {
        auto r = get(archive, {{"Range", c.range}});
        ASSERT_TRUE(r) << c.range;
        EXPECT_EQ(r->status, c.status) << c.range;
        if (c.status == 206) {
            EXPECT_EQ(r->body, whole->body.substr(c.from, c.length)) << c.range;
        }
    }

    struct Path {
        const char* path;
        int status;
    } paths[] = {
        {"/movie/demo/demo/41.mkv", 200},    // first movie: after the 40 channels
        {"/series/demo/demo/101.mp4", 200},  // first episode: after the 60 movies
        {"/timeshift/demo/demo/60/2024-03-05:21-30/3.ts", 200},
        {"/streaming/timeshift.php?username=demo&password=demo&stream=3&start=2024-03-05:21-30&duration=60", 200},
        {"/movie/demo/demo/1.mp4", 404},  // a channel id is no movie
        {"/live/demo/wrong/1.ts", 401},
        {"/demo/wrong/1", 401},
        {"/live/demo/demo/9999.ts", 404},
        {"/media/../clip.ts", 404},
    };
    for (const auto& p : paths) {
        auto r = get(p.path);
        ASSERT_TRUE(r) << p.path;
        EXPECT_EQ(r->status, p.status) << p.path;
    }
}

TEST_F(SimServerTest, RealWorldPlaylistGuardsItsChannelsAndServesEveryArchiveScheme)
{
    auto list = get("/m3u/demo/demo/real.m3u");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->status, 200);
    const std::string& m3u = list->body;
    const std::string base = server_->baseUrl();
    // Guarded entries use CRLF line endings. Their header options appear both as #EXTVLCOPT lines
    // and as a percent-encoded suffix after "|" on the stream URL. Every catch-up scheme must
    // appear in the playlist.
    for (const std::string& expected : std::vector<std::string>{
             std::string("#EXTM3U url-tvg=\""), std::string("catchup-days=\"3\""),
             std::string("#EXTVLCOPT:http-user-agent=SimBox/2.1 (Linux; Guarded, like Gecko)\r\n#EXTINF:-1"),
             "Guarded Directive\r\n#EXTVLCOPT:http-referrer=" + base + "/portal/\r\n" + base + "/guarded/demo/demo/",
             std::string(".ts|User-Agent=SimBox%2F2.1%20%28Linux%3B%20Guarded%2C%20like%20Gecko%29&Referer="),
             "catchup=\"default\" catchup-source=\"" + base + "/archive/demo/demo/", std::string("catchup=\"append\""),
             std::string("catchup=\"shift\""), std::string("catchup=\"flussonic\""), std::string("catchup=\"xc\""),
             std::string("catchup=\"vod-magic\""), std::string("tvg-shift=\"-1.5\"")})
        EXPECT_NE(m3u.find(expected), std::string::npos) << expected;

    // Without the playlist's User-Agent and Referer a guarded channel refuses; the log shows
    // what each request carried.
    struct Guard {
        httplib::Headers headers;
        int status;
    } guards[] = {
        {{}, 403},
        {{{"User-Agent", "SimBox/2.1 (Linux; Guarded, like Gecko)"}}, 403},
        {{{"Referer", base + "/portal/"}}, 403},
        {{{"User-Agent", "other"}, {"Referer", base + "/portal/"}}, 403},
    };
    // Each of these requests lacks the exact User-Agent or the Referer, and each is refused with
    // 403.
    for (const auto& g : guards) {
        auto r = get("/guarded/demo/demo/1.ts", g.headers);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, g.status);
    }
    const JsonValue log = json(get("/_sim/log?match=/guarded/"));
    const JsonValue* items = &log;
    ASSERT_TRUE(items->isArray());
    // The log keeps the four guarded requests in the order sent. A missing header is logged as
    // null.
    ASSERT_EQ(items->items().size(), 4u);
    const JsonValue& last = items->items()[3];
    EXPECT_EQ(last.find("user_agent")->asString(), "other");
    EXPECT_EQ(last.find("referer")->asString(), base + "/portal/");
    EXPECT_TRUE(items->items()[0].find("referer")->isNull());

    struct Path {
        const char* path;
        int status;
    } paths[] = {
        {"/archive/demo/demo/3/1709674200-5400.ts?lutc=1709680200", 200},
        {"/archive/demo/demo/3/1709674200-5400.m3u8", 200},
        {"/archive/demo/demo/3/1709674200.ts", 404},
        {"/archive/demo/wrong/3/1709674200-5400.ts", 401},
        {"/live/demo/demo/3.ts?utc=1709674200&lutc=1709680200", 200},
        {"/live/demo/demo/3.ts?utc=yesterday", 400},
        {"/flu/3/timeshift_abs-1709674200.ts", 200},
        {"/flu/3/index-1709674200-5400.m3u8", 200},
        {"/flu/3/other", 404},
        {"/timeshift/demo/demo/90/2024-03-05:21-30/3.ts", 200},
    };
    for (const auto& p : paths) {
        auto r = get(p.path);
        ASSERT_TRUE(r) << p.path;
        EXPECT_EQ(r->status, p.status) << p.path;
    }
}

TEST_F(SimServerTest, HlsSegmentsResolveOnTheServer)
{
    // The HLS index and a timeshift .m3u8 both come back with their segment lines rewritten to
    // absolute URLs on the server's base.
    for (const char* path : {"/hls/index.m3u8", "/timeshift/demo/demo/60/2024-03-05:21-30/2.m3u8"}) {
        auto playlist = get(path);
        ASSERT_TRUE(playlist);
        EXPECT_EQ(playlist->status, 200);
        const std::string segment = server_->baseUrl() + "/hls/seg000.ts";
        ASSERT_NE(playlist->body.find(segment + "\n"), std::string::npos) << playlist->body;
    }
    auto seg = get("/hls/seg000.ts");
    ASSERT_TRUE(seg);
    EXPECT_EQ(seg->body, "segment-zero");
    // A live channel's window: the same segment, numbered on the live timeline.
    auto live = get("/live/demo/demo/2.m3u8");
    ASSERT_TRUE(live);
    ASSERT_NE(live->body.find(server_->baseUrl() + "/hls/live/"), std::string::npos) << live->body;
    // Live segment 0 maps onto the same seg000.ts file.
    auto first = get("/hls/live/0.ts");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->body, "segment-zero");
}

TEST_F(SimServerTest, MovieDatabaseChecksTheKey)
{
    auto wrong = get("/tmdb/3/movie/1000/credits?api_key=nope&language=en-US");
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status, 401);
    // The wrong key gets 401 with status_code 7 in the JSON body.
    EXPECT_EQ(json(wrong).find("status_code")->asNumber(), 7);

    auto credits = json(get("/tmdb/3/movie/1000/credits?api_key=sim-tmdb-key&language=en-US"));
    const auto& cast = credits.find("cast")->items();
    ASSERT_FALSE(cast.empty());
    // The first cast member's id feeds the person query, so both endpoints must agree on ids.
    const std::string person = cast[0].find("id")->textOf();
    auto films = json(get("/tmdb/3/person/" + person + "/movie_credits?api_key=sim-tmdb-key&language=en-US"));
    EXPECT_FALSE(films.find("cast")->items().empty());

    auto missing = get("/tmdb/3/movie/1009/credits?api_key=sim-tmdb-key");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);

    auto portrait = get("/tmdb-img/t/p/w220_and_h330_face/p10001.png");
    ASSERT_TRUE(portrait);
    // Only the 8-byte PNG signature is checked.
    EXPECT_EQ(portrait->body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

TEST_F(SimServerTest, ControlSetsUpDevices)
{
    // The {base} placeholder in the URL is replaced with the server's base URL, as the check on
    // the returned URL confirms.
    auto put = post(
        "/_sim/device",
        R"({"device_id":"dev-1","playlists":[{"name":"Locked","url":"{base}/m3u/demo/demo/tv.m3u","is_protected":true}],"parent_synced":true})");
    ASSERT_TRUE(put);
    ASSERT_EQ(put->status, 200) << put->body;
    auto data = authenticate("dev-1");
    const auto& urls = data.find("urls")->items();
    ASSERT_EQ(urls.size(), 1u);
    // A true is_protected comes back as "1".
    EXPECT_EQ(urls[0].find("is_protected")->textOf(), "1");
    EXPECT_EQ(urls[0].find("url")->asString(), server_->baseUrl() + "/m3u/demo/demo/tv.m3u");
    EXPECT_EQ(data.find("parent_synced")->asString(), "1");
}

}  // namespace
}  // namespace provsim
