// The network gateway against the local provider: a server that trickles a byte now and
// then hits the total deadline, an oversized body hits the cap (announced or not), streamed
// bodies and cancelled work end as they should, bodies come with a parser's padding, and no
// error text carries the address or the password in it. The backend client and the account
// login go through it with their own limits.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

#include "core/globals.h"
#include "provider_sim.h"
#include "repositories/backend_client.h"
#include "repositories/data_encode_repository.h"
#include "repositories/net/network_gateway.h"

using namespace std::chrono_literals;
using net::Failure;
using net::RequestKind;

namespace {

const QString kPassword = QStringLiteral("s3cret-Pw");

class GatewayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sim = new ProviderSim;
        ASSERT_TRUE(sim->start({"--movies", "2000", "--series", "5", "--channels", "20", "--password", kPassword}))
            << "provider-sim did not start";
    }
    static void TearDownTestSuite()
    {
        delete sim;
        sim = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(sim, nullptr);
        sim->reset();
    }
    void TearDown() override { sim->reset(); }

    static QUrl api(const QString& action)
    {
        return QUrl(sim->base() + "/player_api.php?username=demo&password=" + kPassword +
                    (action.isEmpty() ? QString() : "&action=" + action));
    }

    net::Response send(net::Request request) { return QCoro::waitFor(gateway.send(std::move(request))); }

    static void expectNoAddressIn(const QString& error)
    {
        EXPECT_FALSE(error.contains(kPassword)) << error.toStdString();
        EXPECT_FALSE(error.contains(QUrl(sim->base()).authority())) << error.toStdString();
        EXPECT_FALSE(error.contains("player_api")) << error.toStdString();
    }

    static ProviderSim* sim;
    net::NetworkGateway gateway;
};

ProviderSim* GatewayTest::sim = nullptr;

using BackendReply = tavlo::Result<QByteArray>;

QCoro::Task<void> into(QCoro::Task<BackendReply> task, std::optional<BackendReply>* out)
{
    out->emplace(co_await std::move(task));
}

// A backend call awaited here (its result has no empty state for QCoro::waitFor).
BackendReply call(BackendClient& backend)
{
    std::optional<BackendReply> out;
    QCoro::waitFor(
        into(backend.post("authenticate", BackendClient::authenticateFields(DeviceIdentity{"gateway-test"})), &out));
    return std::move(*out);
}

net::Request listRequest(const QUrl& url, net::Limits limits)
{
    net::Request r;
    r.kind = RequestKind::CatalogueList;
    r.url = url;
    r.limits = limits;
    return r;
}

}  // namespace

TEST_F(GatewayTest, AListArrivesWholeWithRoomForTheParser)
{
    const net::Response r = send(listRequest(api("get_vod_streams"), net::defaultLimits(RequestKind::CatalogueList)));
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.isJson());
    EXPECT_TRUE(r.body.startsWith('['));
    EXPECT_EQ(r.bytes, r.body.size());
    EXPECT_GE(r.body.capacity(), r.body.size() + net::kBodyPadding);
    EXPECT_TRUE(r.error.isEmpty());
}

TEST_F(GatewayTest, ATricklingServerHitsTheTotalDeadline)
{
    // A byte every 150 ms: the idle timeout (1 s) never fires, the deadline (1.5 s) does.
    sim->fault("action=get_vod_streams", "trickle", 1, 150);
    QElapsedTimer clock;
    clock.start();
    const net::Response r = send(listRequest(api("get_vod_streams"), net::Limits{1000ms, 1500ms, 64 << 20}));
    EXPECT_EQ(r.failure, Failure::Deadline);
    EXPECT_GE(clock.elapsed(), 1400);
    EXPECT_LT(clock.elapsed(), 6000);
    EXPECT_GT(r.bytes, 2);  // it did trickle
    EXPECT_TRUE(r.error.contains("not complete after 1500 ms")) << r.error.toStdString();
    EXPECT_TRUE(r.error.startsWith("catalogue list: ")) << r.error.toStdString();
    EXPECT_TRUE(r.body.isEmpty());
    expectNoAddressIn(r.error);
}

TEST_F(GatewayTest, AnOversizedBodyHitsTheCap)
{
    // The player API announces its length; the XMLTV guide is sent chunked, without one.
    const QUrl guide(sim->base() + "/xmltv.php?username=demo&password=" + kPassword);
    for (const QUrl& url : {api("get_vod_streams"), guide}) {
        const net::Response r = send(listRequest(url, net::Limits{5000ms, 20000ms, 8 * 1024}));
        EXPECT_EQ(r.failure, Failure::TooLarge) << url.path().toStdString() << ": " << r.error.toStdString();
        EXPECT_TRUE(r.error.contains("larger than 8192 bytes")) << r.error.toStdString();
        EXPECT_TRUE(r.body.isEmpty());
        EXPECT_LE(r.bytes, 8 * 1024);
        expectNoAddressIn(r.error);
    }
}

TEST_F(GatewayTest, FailuresAreNamedByTheirKindNeverByTheAddress)
{
    struct Case {
        const char* name;
        const char* mode;  // provider fault on the login, "" for none
        QUrl url;
        net::Limits limits;
        Failure failure;
        const char* text;
    };
    // A port nothing listens on: the provider's own, once it is stopped, is not at hand, so
    // a port of the discard service on loopback stands in (refused on any test machine).
    const QUrl refused("http://127.0.0.1:9/player_api.php?username=demo&password=" + kPassword);
    const Case cases[] = {
        {"status", "status", api(""), {2000ms, 5000ms, 1 << 20}, Failure::HttpStatus, "HTTP 500"},
        {"hang", "hang", api(""), {500ms, 5000ms, 1 << 20}, Failure::IdleTimeout, "no data for 500 ms"},
        {"refused", "", refused, {2000ms, 5000ms, 1 << 20}, Failure::Connection, "connection failed"},
        {"not http", "", QUrl("file:///etc/passwd?password=" + kPassword), {}, Failure::Refused, "not an http"},
    };
    for (const Case& c : cases) {
        sim->reset();
        if (*c.mode) sim->fault("player_api.php", c.mode, 1, c.failure == Failure::IdleTimeout ? 3000 : 0);
        net::Request request;
        request.kind = RequestKind::Login;
        request.url = c.url;
        request.limits = c.limits;
        const net::Response r = send(std::move(request));
        EXPECT_EQ(r.failure, c.failure) << c.name << ": " << r.error.toStdString();
        EXPECT_TRUE(r.error.startsWith("login: ")) << c.name << ": " << r.error.toStdString();
        EXPECT_TRUE(r.error.contains(c.text)) << c.name << ": " << r.error.toStdString();
        expectNoAddressIn(r.error);
    }
}

TEST_F(GatewayTest, StreamedBodiesGoToTheirConsumerAndStopWhenItSays)
{
    const QUrl guide(sim->base() + "/xmltv.php?username=demo&password=" + kPassword);
    qint64 seen = 0;
    net::Request whole;
    whole.kind = RequestKind::Guide;
    whole.url = guide;
    whole.consumer = [&seen](const char*, qsizetype size) {
        seen += size;
        return true;
    };
    const net::Response all = send(std::move(whole));
    ASSERT_TRUE(all.ok()) << all.error.toStdString();
    EXPECT_GT(seen, 1000);
    EXPECT_EQ(all.bytes, seen);
    EXPECT_TRUE(all.body.isEmpty()) << "a streamed body is not kept";

    net::Request stopped;
    stopped.kind = RequestKind::Guide;
    stopped.url = guide;
    stopped.consumer = [](const char*, qsizetype) { return false; };
    EXPECT_EQ(send(std::move(stopped)).failure, Failure::Stopped);

    net::Request capped;
    capped.kind = RequestKind::Guide;
    capped.url = guide;
    capped.limits = net::Limits{5000ms, 20000ms, 100};
    capped.consumer = [](const char*, qsizetype) { return true; };
    EXPECT_EQ(send(std::move(capped)).failure, Failure::TooLarge);
}

TEST_F(GatewayTest, WorkThatIsNoLongerWantedEndsItsRequest)
{
    sim->fault("action=get_series", "hang", 1, 20000);
    auto flag = std::make_shared<std::atomic<bool>>(false);
    net::Request request = listRequest(api("get_series"), net::Limits{30000ms, 60000ms, 1 << 20});
    request.cancelled = flag;
    QCoro::Task<net::Response> running = gateway.send(std::move(request));
    // Once the request is held by the server, the work it was for goes away.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sim->log("action=get_series").isEmpty(); }, 5000));
    flag->store(true);
    // The flag is looked at when bytes arrive or the idle timer runs out; a reset lets the
    // server answer at once, which the gateway then drops as no longer wanted.
    sim->reset();
    const net::Response r = QCoro::waitFor(std::move(running));
    EXPECT_EQ(r.failure, Failure::Cancelled) << r.error.toStdString();

    // Already unwanted when started: never sent.
    const int before = int(sim->log("action=get_live_categories").size());
    net::Request late = listRequest(api("get_live_categories"), net::defaultLimits(RequestKind::CatalogueList));
    late.cancelled = flag;
    EXPECT_EQ(send(std::move(late)).failure, Failure::Cancelled);
    EXPECT_EQ(int(sim->log("action=get_live_categories").size()), before);
}

TEST_F(GatewayTest, TheBackendClientGivesUpOnATricklingBackend)
{
    resetGlobals();
    apiBaseUrl = sim->apiBase();
    appType = "windows";
    DataEncodeRepository encoder;
    BackendClient backend(&encoder, &gateway);
    backend.limits = net::Limits{1000ms, 1500ms, 1 << 20};
    sim->fault("authenticate", "trickle", 1, 100);
    QElapsedTimer clock;
    clock.start();
    const BackendReply reply = call(backend);
    ASSERT_FALSE(reply.ok());
    EXPECT_LT(clock.elapsed(), 6000);
    EXPECT_TRUE(reply.error().message.contains("not complete after 1500 ms")) << reply.error().message.toStdString();
    EXPECT_FALSE(reply.error().message.contains(sim->apiBase())) << reply.error().message.toStdString();

    // Without the fault the same call goes through.
    EXPECT_TRUE(call(backend).ok());
    resetGlobals();
}

TEST(GatewayLimits, EveryKindHasAnIdleTimeoutADeadlineAndACap)
{
    for (int k = 0; k < net::kRequestKinds; ++k) {
        const auto kind = RequestKind(k);
        const net::Limits l = net::defaultLimits(kind);
        EXPECT_GT(l.idle.count(), 0) << net::kindName(kind).toStdString();
        EXPECT_GT(l.total, l.idle) << net::kindName(kind).toStdString();
        EXPECT_GT(l.maxBytes, 0) << net::kindName(kind).toStdString();
        // Only lists and guides are large.
        if (kind != RequestKind::CatalogueList && kind != RequestKind::Guide) {
            EXPECT_LE(l.maxBytes, 16 << 20) << net::kindName(kind).toStdString();
        }
    }
    // What setLimits puts in place of a row, and resetLimits takes back.
    net::NetworkGateway gateway;
    gateway.setLimits(RequestKind::Backend, net::Limits{1ms, 2ms, 3});
    EXPECT_EQ(gateway.limits(RequestKind::Backend).maxBytes, 3);
    gateway.resetLimits();
    EXPECT_EQ(gateway.limits(RequestKind::Backend).maxBytes, net::defaultLimits(RequestKind::Backend).maxBytes);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
