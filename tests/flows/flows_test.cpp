// The path from a started program to a loaded catalogue, against the local provider:
// a real backend exchange, playlist selection, Xtream Codes login or M3U loading, the
// offline paths, and the playlist edits of the playlist screens.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>

#include "blocs/content/content_bloc.h"
#include "blocs/localization/localization_bloc.h"
#include "blocs/playlist/playlist_bloc.h"
#include "blocs/user/user_bloc.h"
#include "box_store/box_store.h"
#include "core/globals.h"
#include "core/service_registry.h"
#include "repositories/content/content_repository.h"
#include "repositories/data_encode_repository.h"
#include "repositories/player_repository.h"
#include "repositories/playlist_repository.h"
#include "repositories/storage_repository.h"
#include "repositories/util_repository.h"
#include "provider_sim.h"

using namespace std::chrono_literals;

namespace {

// A small catalogue keeps each start of the provider quick.
const QStringList kSmallCatalogue = {"--channels", "12", "--movies", "12", "--series", "6"};

class FakeDialogs : public DialogPort {
public:
    void showToast(const QString&) override {}
};

// What the flow reported, counted as the screen side would act on it.
struct FlowReports {
    int homes = 0;         // readyForHome: the home screen would replace the splash
    int noConnection = 0;  // backendUnreachable: the no-connection dialog
};

// What the app root places above the screens, with the flow's reports counted instead of
// routes and dialogs; it holds the session each selection hands over, as the app root does.
struct App : SessionPort {
    explicit App(PlaylistFlowEvents* events)
    {
        QObject::connect(events, &PlaylistFlowEvents::readyForHome, &receiver, [this] { ++reports.homes; });
        QObject::connect(events, &PlaylistFlowEvents::backendUnreachable, &receiver,
                         [this] { ++reports.noConnection; });
    }
    PlayListBloc playlists{service<PlaylistRepository>()};
    UserBloc user;
    ContentBloc content{service<ContentRepository>(), service<PlayerRepository>(), service<StorageRepository>()};
    LocalizationBloc localization{service<StorageRepository>()};
    FakeDialogs dialogs;
    FlowReports reports;
    QObject receiver;  // ends the connections with the app
    SessionPtr session;
    void replaceSession(SessionPtr next) override
    {
        session = std::move(next);
        content.setSession(session);
    }
    UiContext context() { return UiContext{&playlists, &user, &content, &dialogs, this}; }
    bool m3u() const { return session && session->isM3u(); }
    PlaylistAccount account() const { return session ? session->account() : PlaylistAccount{}; }
};

bool waitFor(const std::function<bool()>& condition, int ms = 20000)
{
    return QTest::qWaitFor(condition, ms);
}

class FlowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(data.isValid());
        ASSERT_TRUE(sim.start(kSmallCatalogue)) << "provider-sim did not start";
    }
    void TearDown() override
    {
        endProcess();
        qunsetenv("TAVLO_MACHINE_ID");
    }

    // One run of the program on this device: services registered, core box open,
    // device identifier settled.
    void startProcess(const QByteArray& machineId)
    {
        qputenv("TAVLO_MACHINE_ID", machineId);
        resetGlobals();
        LanguageStrings::clear();
        appType = QStringLiteral("windows");
        localDataPath = data.path();
        apiBaseUrl = sim.apiBase();
        auto& registry = ServiceRegistry::instance();
        registry.reset();
        registry.registerLazySingleton<UtilRepository>([] { return new UtilRepository(service<StorageRepository>()); });
        registry.registerLazySingleton<PlaylistRepository>([] {
            auto* repo = new PlaylistRepository(service<StorageRepository>(), service<UtilRepository>(),
                                                service<DataEncodeRepository>());
            repo->homeDelay = 100ms;
            return repo;
        });
        registry.registerLazySingleton<StorageRepository>([] { return new StorageRepository; });
        registry.registerLazySingleton<PlayerRepository>([] { return new PlayerRepository(); });
        registry.registerLazySingleton<ContentRepository>(
            [] { return new ContentRepository(service<StorageRepository>()); });
        registry.registerLazySingleton<DataEncodeRepository>([] { return new DataEncodeRepository; });
        ASSERT_TRUE(QCoro::waitFor(storage()->initCoreStorage())) << storage()->lastError().toStdString();
        playlists()->setDeviceId(QCoro::waitFor(service<UtilRepository>()->settleDeviceId()));
        app = std::make_unique<App>(playlists()->events());
    }

    void endProcess()
    {
        if (app) {
            // Every handler must have finished before its container goes away.
            waitFor([&] {
                return app->content.runningHandlers() == 0 && app->playlists.runningHandlers() == 0 &&
                       app->user.runningHandlers() == 0 && app->localization.runningHandlers() == 0;
            });
            app.reset();
        }
        ServiceRegistry::instance().reset();
        boxstore::BoxStore::instance().closeAll();
    }

    StorageRepository* storage() { return service<StorageRepository>(); }
    PlaylistRepository* playlists() { return service<PlaylistRepository>(); }

    void load() { QCoro::waitFor(playlists()->load(app->context())); }

    bool contentLoaded()
    {
        return waitFor([&] {
            const auto s = app->content.state().status;
            return (s == ContentProcessStatus::LOADED || s == ContentProcessStatus::FAILED) &&
                   app->content.runningHandlers() == 0;
        });
    }

    // The playlist is the selected one and its selection has finished. (After a deletion
    // the new list may arrive after the selection, so the status can read UPDATED.)
    bool selected(const QString& id)
    {
        return waitFor([&] {
            return app->playlists.selectedPlaylistId() == id && app->playlists.runningHandlers() == 0 &&
                   storage()->getCoreData("recent-playlist-id") == id;
        });
    }

    QStringList playlistIds() const
    {
        QStringList ids;
        for (const auto& p : app->playlists.currentPlaylists()) ids << p->id;
        return ids;
    }

    // A device the backend knows with the given playlists (name, url).
    void putDevice(const QString& machineId, const QList<std::pair<QString, QString>>& list)
    {
        QJsonArray items;
        for (const auto& [name, url] : list) items.append(QJsonObject{{"name", name}, {"url", url}});
        sim.post("/_sim/device", QJsonObject{{"device_id", machineId}, {"playlists", items}});
    }

    QTemporaryDir data;
    ProviderSim sim;
    std::unique_ptr<App> app;
};

}  // namespace

TEST_F(FlowTest, FirstStartOnlineThenARestartWithTheBackendDown)
{
    startProcess("dev-first");
    load();

    // Device identity, languages and playlists came from the backend and were kept.
    const DeviceIdentity& device = playlists()->device();
    EXPECT_EQ(device.id, "dev-first");
    EXPECT_EQ(device.key.size(), 6);
    EXPECT_TRUE(device.macAddress.startsWith("aa:bb")) << device.macAddress.toStdString();
    EXPECT_EQ(storage()->getCoreData("device-key"), device.key);
    EXPECT_EQ(storage()->getCoreData("mac-address"), device.macAddress);
    EXPECT_EQ(languageCode, "en");
    EXPECT_EQ(storage()->getCoreData("language-code"), "en");
    EXPECT_TRUE(storage()->getCoreData("languages").startsWith("[{"));
    const QString englishLive = UtilRepository::getText("live_tv", "<default>");
    EXPECT_NE(englishLive, "<default>");
    EXPECT_TRUE(storage()->getCoreData("playlists").contains("Sim Xtream"));

    // The first playlist was selected from the splash, logged into, and the home shown.
    const QStringList ids = playlistIds();
    ASSERT_EQ(ids.size(), 2);
    ASSERT_TRUE(selected(ids[0]));
    EXPECT_EQ(storage()->getCoreData("recent-playlist-id"), ids[0]);
    ASSERT_NE(app->session, nullptr);
    EXPECT_EQ(app->session->playlistId(), ids[0]);
    EXPECT_FALSE(app->m3u());
    EXPECT_EQ(app->account().serverUrl, sim.base());
    EXPECT_EQ(app->account().username, "demo");
    EXPECT_EQ(app->account().playerApiUrl, sim.base() + "/player_api.php?username=demo&password=demo");
    EXPECT_EQ(app->account().serverTimeOffset, -7200) << "the panel's clock runs two hours ahead of UTC";
    ASSERT_TRUE(waitFor([&] { return app->user.state().status == UserProcessStatus::EXPIRE_UPDATED; }));
    EXPECT_EQ(app->user.state().expireAt, "1924992000");
    EXPECT_EQ(app->reports.homes, 1);

    // "parent_synced" was "0": the default PIN went to the backend with the MAC address.
    const QJsonArray pins = sim.log("parent-control/update");
    ASSERT_EQ(pins.size(), 1);
    const QJsonObject pinFields = pins[0].toObject()["envelope"].toObject();
    EXPECT_EQ(pinFields["parent_control"].toString(), "4826");
    EXPECT_EQ(pinFields["mac_address"].toString(), device.macAddress);
    // The request fields travel in their fixed order, the device id in Base64.
    const QByteArray authLog = sim.getRaw("/_sim/log?match=authenticate");
    EXPECT_TRUE(authLog.contains("{\"app_device_id\":\"" + QByteArray("dev-first").toBase64() +
                                 "\",\"app_type\":\"windows\",\"version\":\"1.0.0\"}"))
        << authLog.toStdString();

    // The catalogue loaded; mark a movie and a channel, and switch the language.
    ASSERT_TRUE(contentLoaded());
    ASSERT_EQ(app->content.state().status, ContentProcessStatus::LOADED);
    ASSERT_FALSE(app->content.state().movies.isEmpty());
    ASSERT_FALSE(app->content.state().channels.isEmpty());
    const QString movieId = app->content.state().movies[3]->id;
    const QString channelId = app->content.state().channels[2]->id;
    app->content.liked(ContentsType::movie, movieId, true);
    app->content.watched(ContentsType::channel, channelId);
    app->localization.selectLanguage("de");
    ASSERT_TRUE(waitFor([&] { return app->localization.state().status == LocalizationProcessStatus::SELECTED; }));
    const QString germanLive = UtilRepository::getText("live_tv", "<default>");
    EXPECT_NE(germanLive, englishLive);
    const QString key = device.key, mac = device.macAddress;
    endProcess();

    // Second start: the backend refuses every call; the saved answer is used.
    sim.fault("authenticate", "status", -1, 0, 503);
    startProcess("dev-first");
    storage()->saveCoreData("recent-playlist-id", "gone");
    load();
    EXPECT_EQ(sim.log("authenticate").size(), 2) << "one attempt: there was something saved";
    EXPECT_EQ(playlists()->device().key, key);
    EXPECT_EQ(playlists()->device().macAddress, mac);
    EXPECT_EQ(languageCode, "de");
    EXPECT_EQ(UtilRepository::getText("live_tv", "<default>"), germanLive);
    EXPECT_EQ(playlistIds(), ids);
    ASSERT_TRUE(selected(ids[0])) << "a remembered playlist that is gone selects the first";
    EXPECT_EQ(storage()->getCoreData("recent-playlist-id"), ids[0]);
    EXPECT_EQ(sim.log("parent-control/update").size(), 1);

    // The records carry the marks of the first run.
    ASSERT_TRUE(contentLoaded());
    bool liked = false, watched = false;
    for (const auto& m : app->content.state().movies)
        if (m->id == movieId) liked = m->liked;
    for (const auto& c : app->content.state().channels)
        if (c->id == channelId) watched = c->watched;
    EXPECT_TRUE(liked);
    EXPECT_TRUE(watched);
}

TEST_F(FlowTest, NothingSavedAndNoBackendAsksToReloadAfterThreeAttempts)
{
    sim.fault("authenticate", "status", -1, 0, 500);
    startProcess("dev-offline");
    load();
    EXPECT_EQ(sim.log("authenticate").size(), 3);
    EXPECT_EQ(app->reports.noConnection, 1);
    EXPECT_EQ(playlists()->retryCounter(), 0);
    EXPECT_EQ(app->playlists.state().status, PlayListProcessStatus::INIT);
    EXPECT_EQ(app->reports.homes, 0);

    // Reload (a new start of the flow): three more attempts, then the report again.
    load();
    EXPECT_EQ(app->reports.noConnection, 2);
    EXPECT_EQ(sim.log("authenticate").size(), 6);

    // The backend is back: the next reload goes through to the home screen.
    sim.reset();
    load();
    ASSERT_TRUE(waitFor([&] { return app->reports.homes == 1; }));
    EXPECT_EQ(app->playlists.state().status, PlayListProcessStatus::SELECTED);
    EXPECT_FALSE(storage()->getCoreData("playlists").isEmpty());
}

TEST_F(FlowTest, BackendUnreachableWithSavedDataUsesIt)
{
    startProcess("dev-unreachable");
    load();
    const QStringList ids = playlistIds();
    ASSERT_TRUE(selected(ids.value(0)));
    ASSERT_TRUE(contentLoaded());
    endProcess();

    // Nothing listens any more: the backend and the provider are both gone.
    sim.stop();
    startProcess("dev-unreachable");
    load();
    EXPECT_EQ(playlistIds(), ids);
    EXPECT_TRUE(selected(ids[0]));
    EXPECT_EQ(languageCode, "en");
    EXPECT_NE(UtilRepository::getText("live_tv", "<default>"), "<default>");
    EXPECT_FALSE(app->m3u()) << "a login without an answer loads the playlist as it was saved";
    ASSERT_TRUE(contentLoaded());
    EXPECT_FALSE(app->content.state().movies.isEmpty()) << "the saved catalogue is shown";
    EXPECT_EQ(app->reports.homes, 1);
}

TEST_F(FlowTest, ADeviceWithoutPlaylistsReachesTheHomeScreenOnlineAndOffline)
{
    // The backend lists no playlist: the home screen follows at once, nothing selected,
    // the catalogue empty, and "[]" kept for the next start.
    putDevice("dev-empty", {});
    startProcess("dev-empty");
    load();
    EXPECT_EQ(app->reports.homes, 1);
    EXPECT_TRUE(playlistIds().isEmpty());
    EXPECT_EQ(app->playlists.state().status, PlayListProcessStatus::UPDATED);
    EXPECT_EQ(app->content.state().status, ContentProcessStatus::INIT);
    EXPECT_TRUE(app->content.state().channels.isEmpty());
    EXPECT_EQ(storage()->getCoreData("playlists"), "[]");
    EXPECT_TRUE(storage()->getCoreData("recent-playlist-id").isEmpty());
    endProcess();

    // Offline with the saved "[]": the same, after a single attempt.
    sim.fault("authenticate", "status", -1, 0, 503);
    startProcess("dev-empty");
    load();
    EXPECT_EQ(app->reports.homes, 1);
    EXPECT_TRUE(playlistIds().isEmpty());
    EXPECT_EQ(app->reports.noConnection, 0);
}

TEST_F(FlowTest, APlaylistWhoseLoginFailsLoadsAsM3u)
{
    putDevice("dev-m3u", {{"Panel", sim.base() + "/get.php?username=demo&password=demo&type=m3u_plus"}});
    sim.fault("player_api.php", "status", -1, 0, 500);
    startProcess("dev-m3u");
    load();
    ASSERT_EQ(playlistIds().size(), 1);
    ASSERT_TRUE(selected(playlistIds()[0]));
    EXPECT_TRUE(app->m3u());
    EXPECT_EQ(app->account().serverUrl, sim.base()) << "the account values stay set for the URL";
    ASSERT_TRUE(contentLoaded());
    EXPECT_EQ(app->content.state().status, ContentProcessStatus::LOADED);
    EXPECT_FALSE(app->content.state().channels.isEmpty()) << "the channels came from the M3U export";
    EXPECT_EQ(app->user.state().status, UserProcessStatus::INIT);
}

TEST_F(FlowTest, AStoredPinIsSentWhenTheBackendIsNotSynced)
{
    startProcess("dev-pin");
    storage()->saveCoreData("lock-code", "1357");
    load();
    const QJsonArray pins = sim.log("parent-control/update");
    ASSERT_EQ(pins.size(), 1);
    EXPECT_EQ(pins[0].toObject()["envelope"].toObject()["parent_control"].toString(), "1357");
    EXPECT_TRUE(QCoro::waitFor(playlists()->updatePin("2468")));
    const QJsonObject device = sim.get("/_sim/device?id=dev-pin").object();
    EXPECT_EQ(device["pin"].toString(), "2468");
    endProcess();

    // Now synced: the next start sends nothing.
    startProcess("dev-pin");
    load();
    EXPECT_EQ(sim.log("parent-control/update").size(), 2);
}

TEST_F(FlowTest, AddingEditingAndDeletingPlaylists)
{
    putDevice("dev-edit", {});
    startProcess("dev-edit");
    load();
    EXPECT_EQ(app->playlists.state().status, PlayListProcessStatus::UPDATED);
    EXPECT_TRUE(playlistIds().isEmpty());
    EXPECT_EQ(app->reports.homes, 1) << "no playlist: the home screen all the same";

    const QString xtream = sim.base() + "/get.php?username=demo&password=demo&type=m3u_plus";
    const QString m3u = sim.base() + "/m3u/demo/demo/tv.m3u";
    auto ctx = app->context();
    ASSERT_TRUE(QCoro::waitFor(playlists()->editPlaylist(ctx, "", "One", xtream, "xc")));
    ASSERT_EQ(playlistIds().size(), 1);
    const QString one = playlistIds()[0];
    ASSERT_TRUE(selected(one)) << "the device's first playlist is selected";
    ASSERT_TRUE(contentLoaded());
    EXPECT_FALSE(app->m3u());

    ASSERT_TRUE(QCoro::waitFor(playlists()->editPlaylist(ctx, "", "Two", m3u, "general")));
    ASSERT_TRUE(QCoro::waitFor(playlists()->editPlaylist(ctx, "", "Three", m3u, "general")));
    ASSERT_EQ(playlistIds().size(), 3);
    const QString two = playlistIds()[1], three = playlistIds()[2];
    EXPECT_EQ(app->playlists.selectedPlaylistId(), one) << "a second playlist does not change the selection";

    ASSERT_TRUE(QCoro::waitFor(playlists()->editPlaylist(ctx, two, "Second", m3u, "general")));
    EXPECT_EQ(playlistIds(), (QStringList{one, two, three}));
    EXPECT_EQ(app->playlists.currentPlaylists()[1]->title, "Second");

    // Deleting the selected first playlist selects the one after it.
    ASSERT_TRUE(QCoro::waitFor(playlists()->deletePlaylist(ctx, one)));
    EXPECT_EQ(playlistIds(), (QStringList{two, three}));
    ASSERT_TRUE(selected(two));
    EXPECT_TRUE(app->m3u());
    ASSERT_TRUE(contentLoaded());

    // Deleting the selected last one selects the one before it.
    app->playlists.selectPlayList(ctx, three, false);
    ASSERT_TRUE(selected(three));
    ASSERT_TRUE(contentLoaded());
    ASSERT_TRUE(QCoro::waitFor(playlists()->deletePlaylist(ctx, three)));
    ASSERT_TRUE(selected(two));
    ASSERT_TRUE(contentLoaded());

    // The backend refuses an unknown playlist; nothing changes.
    EXPECT_FALSE(QCoro::waitFor(playlists()->deletePlaylist(ctx, "no-such-id")));
    EXPECT_EQ(playlistIds(), QStringList{two});

    // Deleting the only playlist empties the catalogue.
    ASSERT_TRUE(QCoro::waitFor(playlists()->deletePlaylist(ctx, two)));
    EXPECT_TRUE(playlistIds().isEmpty());
    ASSERT_TRUE(waitFor([&] { return app->content.state().status == ContentProcessStatus::INIT; }));
    EXPECT_TRUE(app->content.state().channels.isEmpty());
    EXPECT_EQ(app->reports.homes, 1) << "edits never navigate";
}

TEST_F(FlowTest, SwitchingPlaylistsSwitchesTheDataBoxAndHistory)
{
    startProcess("dev-switch");
    load();
    const QStringList ids = playlistIds();
    ASSERT_EQ(ids.size(), 2);
    ASSERT_TRUE(selected(ids[0]));
    ASSERT_TRUE(contentLoaded());
    const QString movieId = app->content.state().movies[0]->id;
    app->content.liked(ContentsType::movie, movieId, true);
    ASSERT_TRUE(waitFor([&] { return app->content.state().status == ContentProcessStatus::LIKED; }));
    EXPECT_EQ(app->session->getString("favorite-movies"), "," + movieId);

    auto ctx = app->context();
    app->playlists.selectPlayList(ctx, ids[1], false);
    ASSERT_TRUE(selected(ids[1]));
    ASSERT_TRUE(contentLoaded());
    EXPECT_TRUE(app->m3u());
    EXPECT_TRUE(app->user.state().noAccount) << "an M3U list shows no expiry of the account before it";
    EXPECT_EQ(app->user.state().expireAt, "");
    EXPECT_EQ(app->session->getString("favorite-movies"), "") << "the second playlist has its own history";
    EXPECT_EQ(storage()->getCoreData("recent-playlist-id"), ids[1]);
    EXPECT_EQ(app->reports.homes, 1) << "a later selection does not navigate";

    app->playlists.selectPlayList(ctx, ids[0], false);
    ASSERT_TRUE(selected(ids[0]));
    ASSERT_TRUE(contentLoaded());
    EXPECT_FALSE(app->m3u());
    EXPECT_FALSE(app->user.state().noAccount);
    EXPECT_TRUE(waitFor([&] { return app->user.state().expireAt == "1924992000"; }))
        << "the account's own expiry again";
    EXPECT_EQ(app->session->getString("favorite-movies"), "," + movieId);
    bool liked = false;
    for (const auto& m : app->content.state().movies)
        if (m->id == movieId) liked = m->liked;
    EXPECT_TRUE(liked);
}

// The number of elements of a JSON list kept in a box; -1 when the key holds none.
static int savedListSize(const std::shared_ptr<boxstore::Box>& box, const char* key)
{
    const std::optional<std::string> text = box ? box->get(key) : std::nullopt;
    if (!text || text->empty()) return -1;
    return int(QJsonDocument::fromJson(QByteArray::fromStdString(*text)).array().size());
}

TEST_F(FlowTest, SwitchingPlaylistsDuringALoadKeepsEachPlaylistsListsInItsOwnBox)
{
    // Two providers with catalogues of different sizes; the first one answers its movie
    // list late, so the switch to the second playlist happens while that list is on its way.
    ProviderSim other;
    ASSERT_TRUE(other.start({"--channels", "20", "--movies", "30", "--series", "9"}));
    putDevice("dev-race", {{"First", sim.base() + "/get.php?username=demo&password=demo&type=m3u_plus"},
                           {"Second", other.base() + "/get.php?username=demo&password=demo&type=m3u_plus"}});
    sim.fault("action=get_vod_streams", "delay", 1, 2500);
    startProcess("dev-race");
    load();
    const QStringList ids = playlistIds();
    ASSERT_EQ(ids.size(), 2);
    ASSERT_TRUE(selected(ids[0]));
    const SessionPtr first = app->session;
    ASSERT_TRUE(first && first->playlistId() == ids[0]);
    ASSERT_TRUE(waitFor([&] { return !sim.log("action=get_vod_streams").isEmpty(); }))
        << "the first playlist's movie list was asked for";

    app->playlists.selectPlayList(app->context(), ids[1], false);
    ASSERT_TRUE(selected(ids[1]));
    ASSERT_TRUE(contentLoaded());
    // The first playlist's late movie list has been answered and dealt with by now.
    ASSERT_TRUE(waitFor([&] {
        const QJsonArray requests = sim.log("action=get_vod_streams");
        return !requests.isEmpty() && requests.last().toObject()["status"].toInt() != 0;
    }));
    ASSERT_TRUE(waitFor([&] { return app->content.runningHandlers() == 0; }));

    EXPECT_EQ(app->content.state().movies.size(), 30) << "the catalogue shown is the second provider's";
    EXPECT_FALSE(first->isActive());
    ASSERT_TRUE(first->dataBox());
    EXPECT_TRUE(first->dataBox()->isClosed()) << "the previous playlist's box was closed";

    const SessionPtr second = app->session;
    ASSERT_TRUE(second && second->playlistId() == ids[1]);
    EXPECT_EQ(savedListSize(second->dataBox(), "saved-movies"), 30);
    EXPECT_EQ(savedListSize(second->dataBox(), "saved-channels"), 20);
    EXPECT_EQ(savedListSize(second->dataBox(), "saved-series"), 9);

    // The first playlist's box, read from its file: its own lists or none, never the other's.
    auto reopened = boxstore::BoxStore::instance().open(StorageRepository::setBoxName(ids[0]).toStdString(),
                                                        data.path().toStdString());
    ASSERT_TRUE(reopened) << reopened.error;
    const int firstMovies = savedListSize(reopened.box, "saved-movies");
    EXPECT_TRUE(firstMovies == -1 || firstMovies == 12) << firstMovies;
    EXPECT_EQ(savedListSize(reopened.box, "saved-movie-categories"),
              int(sim.get("/player_api.php?username=demo&password=demo&action=get_vod_categories").array().size()));
    reopened.box->close();
}

TEST_F(FlowTest, BrokenBackendRepliesTakeTheOfflinePath)
{
    // Each kind of broken answer counts as no answer: three attempts, then the dialog,
    // and nothing is stored.
    const char* modes[] = {"bad-envelope", "malformed", "truncated", "empty", "wrong-shape", "cut"};
    for (const char* mode : modes) {
        sim.reset();
        sim.fault("authenticate", mode);
        startProcess("dev-broken");
        load();
        EXPECT_EQ(app->reports.noConnection, 1) << mode;
        EXPECT_EQ(storage()->getCoreData("playlists"), "") << mode;
        EXPECT_EQ(playlists()->device().key, "") << mode;
        endProcess();
    }
}

TEST_F(FlowTest, HangingServersGiveUpAndFallBack)
{
    startProcess("dev-hang");
    load();
    const QStringList ids = playlistIds();
    ASSERT_TRUE(contentLoaded());
    endProcess();

    // The backend and the panel's login accept the connection and never answer.
    sim.fault("authenticate", "hang");
    sim.fault("player_api.php?username=demo&password=demo", "hang", 1);
    startProcess("dev-hang");
    playlists()->backend().limits = net::Limits{300ms, 2000ms, 1 << 20};
    playlists()->loginLimits = net::Limits{300ms, 2000ms, 1 << 20};
    load();
    EXPECT_EQ(playlistIds(), ids) << "the saved playlists were used";
    ASSERT_TRUE(selected(ids[0]));
    EXPECT_FALSE(app->m3u()) << "a login without an answer loads the playlist as it was saved";
    ASSERT_TRUE(contentLoaded());
    EXPECT_FALSE(app->content.state().channels.isEmpty()) << "from its saved lists";
}

TEST_F(FlowTest, ATricklingBackendDoesNotHoldTheSplashForEver)
{
    // A byte every 100 ms: no idle timeout ever fires, the backend call's deadline does.
    sim.fault("authenticate", "trickle", -1, 100);
    startProcess("dev-trickle");
    playlists()->backend().limits = net::Limits{1000ms, 1500ms, 1 << 20};
    QElapsedTimer clock;
    clock.start();
    load();
    EXPECT_LT(clock.elapsed(), 15000);
    EXPECT_EQ(sim.log("authenticate").size(), 3) << "three attempts";
    EXPECT_EQ(app->reports.noConnection, 1) << "then the no-connection dialog";
}

TEST_F(FlowTest, AnAccountWithoutExpiryLeavesTheUserStateAlone)
{
    sim.stop();
    ASSERT_TRUE(sim.start(kSmallCatalogue + QStringList{"--exp-date", "none"}));
    startProcess("dev-noexp");
    load();
    ASSERT_TRUE(selected(playlistIds().value(0)));
    EXPECT_FALSE(app->m3u()) << "the login succeeded";
    EXPECT_EQ(app->user.state().status, UserProcessStatus::INIT);
    EXPECT_TRUE(contentLoaded());
}

TEST_F(FlowTest, CredentialsWithUrlCharactersReachTheServer)
{
    sim.stop();
    ASSERT_TRUE(sim.start(kSmallCatalogue + QStringList{"--password", "p&w/x"}));
    putDevice("dev-escape", {{"Panel", sim.base() + "/get.php?username=demo&password=p%26w%2Fx&type=m3u_plus"}});
    startProcess("dev-escape");
    load();
    ASSERT_TRUE(selected(playlistIds().value(0)));
    EXPECT_EQ(app->account().password, "p&w/x");
    EXPECT_FALSE(app->m3u()) << "the login with the decoded password succeeded";
    ASSERT_TRUE(contentLoaded());
    EXPECT_FALSE(app->content.state().channels.isEmpty());

    // The provider accepts the credentials in stream and catch-up addresses (it has no
    // media files here, so an accepted request answers 404; refused ones 401).
    const PlaylistSession& session = *app->session;
    EXPECT_EQ(ProviderSim::statusOf(session.streamUrl(StreamKind::live, "1", "ts")), 404);
    ProgramModel program;
    program.startTimestamp = QString::number(QDateTime::currentSecsSinceEpoch() - 7200);
    program.stopTimestamp = QString::number(QDateTime::currentSecsSinceEpoch() - 3600);
    EXPECT_EQ(ProviderSim::statusOf(session.catchupUrl("3", program)), 404);
    PlaylistAccount wrong = session.account();
    wrong.password = "p&w";
    const PlaylistSession refused(session.playlistId(), nullptr, wrong);
    EXPECT_EQ(ProviderSim::statusOf(refused.streamUrl(StreamKind::live, "1", "ts")), 401);
}

namespace {

// The six list actions of an Xtream Codes catalogue.
const QStringList kListActions = {"get_vod_categories",  "get_series_categories",
                                  "get_live_categories", "get_vod_streams",
                                  "get_series",          "get_live_streams"};

// How many requests for each list action the provider has seen, by action.
QMap<QString, int> listRequests(ProviderSim& sim)
{
    QMap<QString, int> counts;
    for (const QString& action : kListActions) counts[action] = 0;
    for (const QJsonValue& entry : sim.log("action=")) {
        const QString target = entry.toObject()["target"].toString();
        for (const QString& action : kListActions)
            if (target.endsWith("action=" + action)) ++counts[action];
    }
    return counts;
}

// Every list action asked `n` more times between two counts.
bool eachAskedMore(const QMap<QString, int>& before, const QMap<QString, int>& after, int n)
{
    for (const QString& action : kListActions)
        if (after.value(action) - before.value(action) != n) return false;
    return true;
}

QString describe(const QMap<QString, int>& before, const QMap<QString, int>& after)
{
    QStringList parts;
    for (const QString& action : kListActions)
        parts << QStringLiteral("%1 +%2").arg(action).arg(after.value(action) - before.value(action));
    return parts.join(", ");
}

}  // namespace

TEST_F(FlowTest, EachPlaylistRefreshesAllItsListsByItsOwnDate)
{
    // Two Xtream Codes playlists of the same panel (each has its own data box).
    putDevice("dev-refresh", {{"A", sim.base() + "/get.php?username=demo&password=demo&type=m3u_plus"},
                              {"B", sim.base() + "/get.php?username=demo&password=demo&type=m3u"}});
    startProcess("dev-refresh");
    const QString old = QDateTime::currentDateTime().addDays(-3).toString("yyyy-MM-dd HH");
    auto ctx = [&] { return app->context(); };
    auto loadPlaylist = [&](const QString& id) {
        app->playlists.selectPlayList(ctx(), id, false);
        EXPECT_TRUE(selected(id));
        EXPECT_TRUE(contentLoaded());
        EXPECT_EQ(app->content.state().status, ContentProcessStatus::LOADED);
        EXPECT_FALSE(app->content.state().movies.isEmpty());
    };
    auto dateOfActive = [&] { return app->session->getString("saved-content-update-date"); };

    load();
    const QStringList ids = playlistIds();
    ASSERT_EQ(ids.size(), 2);
    ASSERT_TRUE(selected(ids[0]));
    ASSERT_TRUE(contentLoaded());
    EXPECT_TRUE(eachAskedMore({}, listRequests(sim), 1)) << "first start of A: every list fetched once";
    EXPECT_FALSE(dateOfActive().isEmpty()) << "A keeps its own date";
    loadPlaylist(ids[1]);
    EXPECT_TRUE(eachAskedMore({}, listRequests(sim), 2)) << "first start of B: every list fetched";

    // B's period has run out (its date three days old); A's has not.
    ASSERT_TRUE(app->session->putString("saved-content-update-date", old));
    QMap<QString, int> before = listRequests(sim);
    loadPlaylist(ids[0]);
    QMap<QString, int> after = listRequests(sim);
    EXPECT_TRUE(eachAskedMore(before, after, 0))
        << "A is not judged by B's date: " << describe(before, after).toStdString();

    // Now A's period has run out too; B, loaded, fetches all six of its lists, and only once.
    ASSERT_TRUE(app->session->putString("saved-content-update-date", old));
    before = after;
    loadPlaylist(ids[1]);
    after = listRequests(sim);
    EXPECT_TRUE(eachAskedMore(before, after, 1)) << "B refreshed: " << describe(before, after).toStdString();
    EXPECT_NE(dateOfActive(), old) << "B's period starts again";

    before = after;
    loadPlaylist(ids[0]);
    after = listRequests(sim);
    EXPECT_TRUE(eachAskedMore(before, after, 1)) << "A refreshed: " << describe(before, after).toStdString();

    // Both fresh now: loading either fetches nothing.
    before = after;
    loadPlaylist(ids[1]);
    loadPlaylist(ids[0]);
    after = listRequests(sim);
    EXPECT_TRUE(eachAskedMore(before, after, 0)) << describe(before, after).toStdString();

    // A box written before each playlist kept its own date follows the core's.
    ASSERT_TRUE(app->session->putString("saved-content-update-date", ""));
    storage()->saveCoreData("saved-content-update-date", old);
    before = after;
    loadPlaylist(ids[1]);
    loadPlaylist(ids[0]);
    after = listRequests(sim);
    EXPECT_TRUE(eachAskedMore(before, after, 1))
        << "A by the core's old date: " << describe(before, after).toStdString();
}

TEST_F(FlowTest, AReloadWithTheProviderDownKeepsTheSavedCatalogue)
{
    startProcess("dev-reload");
    load();
    const QStringList ids = playlistIds();
    ASSERT_TRUE(selected(ids.value(0)));
    ASSERT_TRUE(contentLoaded());
    const qsizetype movies = app->content.state().movies.size();
    const qsizetype channels = app->content.state().channels.size();
    ASSERT_GT(movies, 0);

    // The home screen's reload with every list request failing: each list is asked for
    // afresh, none arrives, and the saved ones are shown, with the notice.
    sim.fault("action=get_", "status", -1, 0, 503);
    const QMap<QString, int> before = listRequests(sim);
    service<ContentRepository>()->requestRefresh();
    app->content.loadContents();
    ASSERT_TRUE(contentLoaded());
    EXPECT_TRUE(eachAskedMore(before, listRequests(sim), 1)) << describe(before, listRequests(sim)).toStdString();
    EXPECT_EQ(app->content.state().movies.size(), movies);
    EXPECT_EQ(app->content.state().channels.size(), channels);
    EXPECT_EQ(app->content.state().problem, CatalogProblem::None);
    EXPECT_TRUE(app->content.state().showingSavedCatalogue);

    // The provider gone altogether: the same lists and the same notice.
    sim.stop();
    service<ContentRepository>()->requestRefresh();
    app->content.loadContents();
    ASSERT_TRUE(contentLoaded());
    EXPECT_EQ(app->content.state().movies.size(), movies);
    EXPECT_EQ(app->content.state().channels.size(), channels);
    EXPECT_TRUE(app->content.state().showingSavedCatalogue);
    EXPECT_EQ(savedCatalogueNoticeText(), "Could not reach the provider; showing the saved catalogue");
    // The saved copies are all still there for the next start.
    const SessionPtr session = app->session;
    for (const char* key : {"saved-movie-categories", "saved-series-categories", "saved-channel-categories",
                            "saved-movies", "saved-series", "saved-channels"})
        EXPECT_GT(savedListSize(session->dataBox(), key), 0) << key;
}

TEST_F(FlowTest, AnEmptyCatalogueSaysWhy)
{
    // Each playlist is the device's only one; the content state says why it is empty.
    struct Case {
        const char* name;
        QString url;
        CatalogProblem problem;
    };
    ProviderSim empty;
    ASSERT_TRUE(empty.start({"--channels", "0", "--movies", "0", "--series", "0"}));
    const QString base = sim.base();
    const Case cases[] = {
        {"wrong password", base + "/get.php?username=demo&password=wrong&type=m3u_plus", CatalogProblem::LoginRefused},
        {"an HTML page", base + "/no-such-page.m3u", CatalogProblem::NotAPlaylist},
        {"an empty playlist", empty.base() + "/m3u/demo/demo/tv.m3u", CatalogProblem::None},
        {"nothing listening", "http://127.0.0.1:9/get.php?username=demo&password=demo", CatalogProblem::Unreachable},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A device of its own on a data folder of its own (the device id is kept there).
        const QString device = QStringLiteral("dev-why-%1").arg(++n);
        QDir(data.path()).removeRecursively();
        QDir().mkpath(data.path());
        putDevice(device, {{"Only", c.url}});
        startProcess(device.toUtf8());
        playlists()->loginLimits = net::Limits{1000ms, 3000ms, 1 << 20};
        load();
        ASSERT_TRUE(selected(playlistIds().value(0)));
        ASSERT_TRUE(contentLoaded());
        EXPECT_TRUE(app->content.state().movies.isEmpty() && app->content.state().channels.isEmpty());
        EXPECT_EQ(int(app->content.state().problem), int(c.problem))
            << "url " << app->playlists.currentPlaylists().value(0)->url.toStdString() << " m3u " << app->m3u()
            << " server " << app->account().serverUrl.toStdString();
        EXPECT_EQ(noContentTextFor(c.problem).isEmpty(), false);
        endProcess();
    }
    EXPECT_NE(noContentTextFor(CatalogProblem::None), noContentTextFor(CatalogProblem::Unreachable));
}

TEST_F(FlowTest, TheStoredPlaylistListFollowsEveryEdit)
{
    putDevice("dev-stored", {});
    startProcess("dev-stored");
    load();
    EXPECT_EQ(storage()->getCoreData("playlists"), "[]");
    auto ctx = app->context();
    const QString m3u = sim.base() + "/m3u/demo/demo/tv.m3u";
    ASSERT_TRUE(QCoro::waitFor(playlists()->editPlaylist(ctx, "", "First", m3u, "general")));
    ASSERT_TRUE(QCoro::waitFor(playlists()->editPlaylist(ctx, "", "Second", m3u, "general")));
    const QStringList ids = playlistIds();
    ASSERT_EQ(ids.size(), 2);
    ASSERT_TRUE(QCoro::waitFor(playlists()->editPlaylist(ctx, ids[1], "Renamed", m3u, "general")));
    ASSERT_TRUE(selected(ids[0]));
    ASSERT_TRUE(contentLoaded());
    auto stored = [&] {
        QStringList out;
        for (const QJsonValue& v : QJsonDocument::fromJson(storage()->getCoreData("playlists").toUtf8()).array())
            out << v.toObject()["id"].toVariant().toString() + "=" + v.toObject()["name"].toString();
        return out;
    };
    EXPECT_EQ(stored(), (QStringList{ids[0] + "=First", ids[1] + "=Renamed"}));
    ASSERT_TRUE(QCoro::waitFor(playlists()->deletePlaylist(ctx, ids[0])));
    EXPECT_EQ(stored(), QStringList{ids[1] + "=Renamed"});
    endProcess();

    // Offline start: the list as it is now, not as the last authentication gave it.
    sim.fault("authenticate", "status", -1, 0, 503);
    startProcess("dev-stored");
    load();
    EXPECT_EQ(playlistIds(), QStringList{ids[1]});
    EXPECT_EQ(app->playlists.currentPlaylists().value(0)->title, "Renamed");
}

int main(int argc, char** argv)
{
    // The program's clock in UTC; the simulated panel runs two hours ahead.
    setenv("TZ", "UTC", 1);
    tzset();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
