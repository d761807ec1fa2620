// The catalogue against the local provider: the real ContentRepository, ContentBloc and
// EpisodesBloc over HTTP — categories, lists and their saved copies, details and episodes,
// the programme guide, the M3U export, the movie-database lookups — and every fault mode
// of the provider answered with an empty result, bounded in time and without a crash.
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QSignalSpy>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

#include "blocs/content/content_bloc.h"
#include "blocs/episodes/episodes_bloc.h"
#include "box_store/box_store.h"
#include "core/app_settings.h"
#include "core/globals.h"
#include "provider_sim.h"
#include "repositories/content/content_repository.h"
#include "repositories/player_repository.h"
#include "repositories/storage_repository.h"

using namespace std::chrono_literals;
using S = ContentProcessStatus;

namespace {

// Runs a task to its end, or gives up after `ms` (the task is then left running).
template <class T>
QCoro::Task<void> into(QCoro::Task<T> task, std::optional<T>* out)
{
    *out = co_await std::move(task);
}

// Wraps the task in a coroutine that writes its result into a shared optional, then spins the
// event loop until that optional is filled or `ms` pass. Completion is judged by has_value, so a
// task that answers with an empty list still counts as finished.
template <class T>
std::optional<T> within(QCoro::Task<T> task, int ms = 60000)
{
    auto result = std::make_shared<std::optional<T>>();
    auto* runner = new QCoro::Task<void>(into(std::move(task), result.get()));
    // qWaitFor processes events while it polls, which is what lets the replies arrive and the
    // coroutine resume on this thread.
    const bool done = QTest::qWaitFor([&] { return result->has_value(); }, ms);
    if (!done) return std::nullopt;  // the runner is leaked on purpose: it may still resume
    delete runner;
    return *result;
}

// A bloc is idle when none of its handlers is running. Returning false on time-out lets the
// caller's ASSERT stop the test before it reads a half-updated state.
bool waitIdle(BlocBase& bloc, int ms = 60000)
{
    return QTest::qWaitFor([&] { return bloc.runningHandlers() == 0; }, ms);
}

// The session keys of the six saved lists, in the same order as the provider actions that fill
// them below.
const char* kSavedKeys[] = {
    "saved-movie-categories", "saved-series-categories", "saved-channel-categories", "saved-movies",
    "saved-series",           "saved-channels"};
const char* kActions[] = {"get_vod_categories", "get_series_categories", "get_live_categories", "get_vod_streams",
                          "get_series",         "get_live_streams"};

// All tests share one provider process, started once with 40 movies, 12 series and 30 channels.
// Each test gets its own temporary directory, storage, session and repository.
class ContentSimTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sim = new ProviderSim;
        // The counts checked throughout the tests (40, 12, 30) come from these arguments.
        ASSERT_TRUE(sim->start({"--movies", "40", "--series", "12", "--channels", "30"}))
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
        resetGlobals();
        // Globals are reset first, then the data path points at this test's temporary directory,
        // so the boxes opened next are created there.
        localDataPath = dir.path();
        ASSERT_TRUE(QCoro::waitFor(storage.initCoreStorage()));
        // The playlist's session with the account login settles.
        session = QCoro::waitFor(storage.initDataStorage("1", loginAsPlaylistLoadingDoes()));
        ASSERT_TRUE(session);
        // Movie-database calls go to the provider's /tmdb and /tmdb-img paths, so they are served
        // locally too.
        AppSettings::instance().tmdbApiBase = sim->base() + "/tmdb";
        AppSettings::instance().tmdbImageBase = sim->base() + "/tmdb-img";
        tmdbApiKey = "sim-tmdb-key";
        // The hang fault holds a reply for 60000 ms, longer than both limits, and within() waits
        // only 30000 ms there. The repository's own limit is therefore what ends a hung request.
        repo.setTimeouts(1500ms, 20000ms);
    }
    void TearDown() override
    {
        sim->reset();
        // Closing every box lets the next test open fresh files in its own directory.
        boxstore::BoxStore::instance().closeAll();
    }

    // The account login settles: the server, the player API and the server's clock offset.
    PlaylistAccount loginAsPlaylistLoadingDoes()
    {
        // Builds the same account a playlist load would produce from the provider's server_info.
        PlaylistAccount account;
        account.serverUrl = sim->base();
        account.username = "demo";
        account.password = "demo";
        account.playerApiUrl = sim->playerApi();
        const QJsonObject server =
            sim->get("/player_api.php?username=demo&password=demo").object()["server_info"].toObject();
        // With no zone given, the text is read as this machine's local time.
        const QDateTime local = QDateTime::fromString(server["time_now"].toString(), "yyyy-MM-dd HH:mm:ss");
        // The offset is the server's epoch time minus its local clock text read here. For example,
        // if time_now reads 7200 s later than timestamp_now's instant in this zone, the offset is
        // -7200.
        account.serverTimeOffset = server["timestamp_now"].toVariant().toLongLong() - local.toSecsSinceEpoch();
        return account;
    }

    int requests(const QString& match) { return int(sim->log(match).size()); }
    // Requests for exactly this player API action ("get_series" but not "get_series_info").
    int actionRequests(const QString& action)
    {
        // The log match "action=get_series" also hits get_series_info and get_series_categories.
        // The endsWith check counts only targets ending in exactly this action.
        int n = 0;
        for (const auto& entry : sim->log("action=" + action))
            if (entry.toObject()["target"].toString().endsWith("action=" + action)) ++n;
        return n;
    }

    QJsonArray rawList(const QString& action)
    {
        return sim->get("/player_api.php?username=demo&password=demo&action=" + action).array();
    }

    static ProviderSim* sim;
    QTemporaryDir dir;
    StorageRepository storage;
    SessionPtr session;  // the playlist's, as its selection hands it on
    // storage is declared before repo, so it is constructed before the repository receives its
    // address.
    ContentRepository repo{&storage};
    PlayerRepository player;
};

ProviderSim* ContentSimTest::sim = nullptr;

}  // namespace

TEST_F(ContentSimTest, XtreamCatalogueIsFetchedOnceThenServedFromItsSavedCopiesUntilCleared)
{
    ContentBloc bloc(&repo, &player, &storage);
    bloc.setSession(session);
    bloc.loadContents();
    ASSERT_TRUE(waitIdle(bloc));
    const ContentState& s = bloc.state();
    ASSERT_EQ(s.status, S::LOADED);

    const QJsonArray movieCategories = rawList("get_vod_categories");
    // The catalogue adds three categories of its own ahead of the provider's, so the provider's
    // first category sits at index 3.
    ASSERT_EQ(s.movieCategories.size(), movieCategories.size() + 3);
    EXPECT_EQ(s.movieCategories[0]->id, "continue-watching");
    EXPECT_EQ(s.seriesCategories[0]->id, "recent");
    EXPECT_EQ(s.channelCategories[1]->id, "all");
    EXPECT_EQ(s.movieCategories[3]->id, movieCategories[0].toObject()["category_id"].toVariant().toString());
    EXPECT_EQ(s.movies.size(), rawList("get_vod_streams").size());
    EXPECT_EQ(s.series.size(), rawList("get_series").size());
    EXPECT_EQ(s.channels.size(), rawList("get_live_streams").size());
    EXPECT_EQ(s.movies.size(), 40);
    EXPECT_EQ(s.series.size(), 12);
    EXPECT_EQ(s.channels.size(), 30);
    // After the first load, each of the six lists has a saved copy in the session.
    for (const char* key : kSavedKeys) EXPECT_FALSE(session->getString(key).isEmpty()) << key;

    // Within the period a new load asks nothing.
    std::map<QString, int> before;
    // The counts are taken before a second bloc loads through the same repository and session.
    for (const char* action : kActions) before[action] = actionRequests(action);
    ContentBloc again(&repo, &player, &storage);
    again.setSession(session);
    again.loadContents();
    ASSERT_TRUE(waitIdle(again));
    EXPECT_EQ(again.state().movies.size(), 40);
    for (const char* action : kActions) EXPECT_EQ(actionRequests(action), before[action]) << action;

    // After clearing, everything is fetched again.
    repo.clearLocalContentsData(session);
    again.loadContents();
    ASSERT_TRUE(waitIdle(again));
    EXPECT_EQ(again.state().channels.size(), 30);
    for (const char* action : kActions) EXPECT_EQ(actionRequests(action), before[action] + 1) << action;
}

TEST_F(ContentSimTest, DetailsFeedTheEpisodesOfBothReplyShapes)
{
    ContentBloc content(&repo, &player, &storage);
    content.setSession(session);
    content.loadContents();
    ASSERT_TRUE(waitIdle(content));
    ASSERT_FALSE(content.state().movies.isEmpty());

    const QString movieId = content.state().movies[0]->id;
    const auto movieDetails = within(repo.getDetails(ContentsType::movie, movieId, session));
    ASSERT_TRUE(movieDetails.has_value());
    EXPECT_TRUE(movieDetails->contains("\"info\""));
    // Exactly one request, so the details call is not repeated internally.
    EXPECT_EQ(requests("action=get_vod_info&vod_id=" + movieId), 1);

    // Series 1 answers "episodes" keyed by season, series 2 as a list of lists.
    for (const QString& id : {QStringLiteral("1"), QStringLiteral("2")}) {
        ContentPtr series;
        for (const auto& s : content.state().series)
            if (s->id == id) series = s;
        ASSERT_TRUE(series) << id.toStdString();
        const auto details = within(repo.getDetails(ContentsType::series, id, session));
        ASSERT_TRUE(details.has_value() && !details->isEmpty());
        EXPECT_EQ(requests("action=get_series_info&series_id=" + id), 1);

        EpisodesBloc episodes(&player, &storage);

        episodes.setSession(session);
        // The episodes are built from the raw details bytes, whichever of the two shapes they
        // have.
        episodes.loadEpisodes(series, *details);
        ASSERT_TRUE(waitIdle(episodes));
        EXPECT_EQ(episodes.state().status, EpisodesProcessStatus::LOADED) << id.toStdString();
        EXPECT_FALSE(episodes.state().seasons.isEmpty());
        ASSERT_FALSE(episodes.state().episodes.isEmpty());
        for (const auto& e : episodes.state().episodes) EXPECT_EQ(e->seriesId, id);

        // Watching its first episode marks the series in the content state.
        const UiContext context{nullptr, nullptr, &content, nullptr};
        // The episode is named by the series id, a hyphen and the episode's id.
        episodes.watched(context, id + "-" + episodes.state().episodes[0]->id);
        // Both blocs are awaited because the watched mark reaches the content bloc through the
        // context.
        ASSERT_TRUE(waitIdle(episodes) && waitIdle(content));
        // (in its changed copy of the record)
        bool marked = false;
        for (const auto& s : content.state().series)
            if (s->id == id) marked = s->watched;
        EXPECT_TRUE(marked);
        EXPECT_TRUE(episodes.state().episodes[0]->watched);
    }
}

TEST_F(ContentSimTest, TheGuideTurnsThePanelsLocalTimesIntoUnixTimesAndFindsTheProgrammeOnAir)
{
    const QJsonArray channels = rawList("get_live_streams");
    int checked = 0;
    // Channels whose guide is empty are skipped without counting, so three channels with
    // programmes must be found.
    for (int i = 0; i < channels.size() && checked < 3; ++i) {
        const QString id = channels[i].toObject()["stream_id"].toVariant().toString();
        const QJsonArray raw = sim->get(
                                      "/player_api.php?username=demo&password=demo&action=get_simple_data_table"
                                      "&stream_id=" +
                                      id)
                                   .object()["epg_listings"]
                                   .toArray();
        const auto guide = within(repo.getPrograms(id, session));
        ASSERT_TRUE(guide.has_value());
        ASSERT_TRUE(guide->programs.has_value()) << "channel " << id.toStdString();
        ASSERT_EQ(guide->programs->size(), raw.size());
        if (raw.isEmpty()) {
            EXPECT_FALSE(guide->currentProgram);
            continue;
        }
        for (int p = 0; p < raw.size(); ++p) {
            // Timestamps are passed through as the provider's strings, unchanged.
            EXPECT_EQ(guide->programs->at(p)->startTimestamp,
                      raw[p].toObject()["start_timestamp"].toVariant().toString());
            EXPECT_EQ(guide->programs->at(p)->stopTimestamp,
                      raw[p].toObject()["stop_timestamp"].toVariant().toString());
        }
        ASSERT_TRUE(guide->currentProgram) << "a guide around now has a programme on air";
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // The programme on air satisfies start ≤ now ≤ stop.
        EXPECT_LE(guide->currentProgram->startTimestamp.toLongLong(), now);
        EXPECT_GE(guide->currentProgram->stopTimestamp.toLongLong(), now);
        ++checked;
    }
    EXPECT_EQ(checked, 3);
}

TEST_F(ContentSimTest, AnM3uExportLoadsTheSixListsAndKeepsItsText)
{
    PlaylistAccount m3u;
    m3u.isM3u = true;
    // Replaces the fixture's session with one of the same id that is marked as M3U and has no
    // server, so the URL is passed to the load.
    session = QCoro::waitFor(storage.initDataStorage("1", m3u));  // a session loaded as M3U
    ASSERT_TRUE(session);
    const QString url = sim->base() + "/get.php?username=demo&password=demo&type=m3u_plus&output=ts";
    ContentBloc bloc(&repo, &player, &storage);
    bloc.setSession(session);
    bloc.loadContents(url);
    ASSERT_TRUE(waitIdle(bloc));
    const ContentState& s = bloc.state();
    ASSERT_EQ(s.status, S::LOADED);
    EXPECT_EQ(s.channels.size(), 30);
    EXPECT_EQ(s.movies.size(), 40);
    EXPECT_EQ(s.series.size(), 12);
    EXPECT_EQ(s.movieCategories[0]->id, "continue-watching");
    EXPECT_EQ(s.seriesCategories[0]->id, "recent");
    EXPECT_EQ(s.channelCategories[0]->id, "recent");
    // The saved value begins with a quote before #EXTM3U, and a single /get.php request was made.
    EXPECT_TRUE(session->getString("saved-m3u-data").startsWith("\"#EXTM3U"));
    EXPECT_EQ(requests("/get.php"), 1);

    // A series of the export brings its own seasons and episodes.
    EpisodesBloc episodes(&player, &storage);
    episodes.setSession(session);
    // Empty details are passed because an M3U series already carries its seasons and episodes.
    episodes.loadEpisodes(s.series[0], QByteArray());
    ASSERT_TRUE(waitIdle(episodes));
    EXPECT_EQ(episodes.state().status, EpisodesProcessStatus::LOADED);
    EXPECT_FALSE(episodes.state().episodes.isEmpty());

    ContentBloc again(&repo, &player, &storage);

    again.setSession(session);
    again.loadContents(url);
    ASSERT_TRUE(waitIdle(again));
    EXPECT_EQ(again.state().channels.size(), 30);
    // The second load reads the saved text, so the request count stays at 1.
    EXPECT_EQ(requests("/get.php"), 1) << "served from the saved copy";
}

TEST_F(ContentSimTest, CastsAndFilmographiesComeFromTheMovieDatabase)
{
    const ContentList movies = *within(repo.getContents(ContentsType::movie, session));
    ContentPtr withTmdb;
    for (const auto& m : movies)
        if (!m->tmdb.isEmpty()) withTmdb = m;
    ASSERT_TRUE(withTmdb);

    const CastList cast = *within(repo.getCasts(withTmdb->tmdb));
    ASSERT_FALSE(cast.isEmpty());
    // Image URLs are built from the tmdbImageBase set in SetUp.
    EXPECT_TRUE(cast[0]->image.startsWith(sim->base() + "/tmdb-img/t/p/w220_and_h330_face"));
    EXPECT_EQ(requests("/tmdb/3/movie/" + withTmdb->tmdb + "/credits?api_key=sim-tmdb-key&language=en-US"), 1);

    const CastMovieList films = *within(repo.getMoviesOfCast(cast[0]->id));
    ASSERT_FALSE(films.isEmpty());
    bool found = false;
    for (const auto& f : films) found = found || f->id == withTmdb->tmdb;
    EXPECT_TRUE(found) << "the person's filmography holds the movie";

    // A 404 for an unknown id and a 401 for a refused key both give an empty cast list.
    EXPECT_TRUE(within(repo.getCasts("999999999"))->isEmpty()) << "unknown id (404)";
    tmdbApiKey = "wrong";
    EXPECT_TRUE(within(repo.getCasts(withTmdb->tmdb))->isEmpty()) << "refused key (401)";
}

namespace {

// One catalogue operation reduced to "did it answer empty?".
struct Operation {
    const char* name;
    const char* match;  // what the fault matches
    // Runs one repository call and reports whether its answer came back empty.
    std::function<QCoro::Task<bool>(ContentRepository&)> isEmpty;
    // A playlist is plain text: half of one is still a playlist, read as far as it goes.
    bool text = false;
};

template <class List>
QCoro::Task<bool> emptyList(QCoro::Task<List> task)
{
    const List list = co_await std::move(task);
    co_return list.isEmpty();
}

QCoro::Task<bool> emptyGuide(QCoro::Task<ProgramsResult> task)
{
    const ProgramsResult r = co_await std::move(task);
    co_return r.isEmpty();
}

QCoro::Task<bool> emptyDetails(QCoro::Task<QByteArray> task)
{
    const QByteArray r = co_await std::move(task);
    co_return r.isEmpty();
}

QCoro::Task<bool> emptyM3u(QCoro::Task<M3uContents> task)
{
    const M3uContents r = co_await std::move(task);
    const CatalogLists& l = r.lists;
    // An M3U answer counts as empty when parsing failed or when all six lists are empty.
    co_return !r.ok || (l.movieCategories.isEmpty() && l.seriesCategories.isEmpty() && l.channelCategories.isEmpty() &&
                        l.movies.isEmpty() && l.series.isEmpty() && l.channels.isEmpty());
}

}  // namespace

TEST_F(ContentSimTest, EveryFaultOfTheProviderGivesTheEmptyAnswerAndKeepsNothing)
{
    const QString m3uUrl = sim->base() + "/get.php?username=demo&password=demo&type=m3u_plus&output=ts";
    QString personId;
    // A person id is found before any fault is set: the first cast member of the first movie that
    // has a nonzero movie-database id and a non-empty cast.
    for (const auto& movie : rawList("get_vod_streams")) {
        const QString tmdb = movie.toObject()["tmdb"].toVariant().toString();
        if (tmdb.isEmpty() || tmdb == "0") continue;
        const CastList cast = *within(repo.getCasts(tmdb));
        if (!cast.isEmpty()) {
            personId = cast[0]->id;
            break;
        }
    }
    ASSERT_FALSE(personId.isEmpty());
    // Seven operations, each run under seven fault modes, plus one clean run each: 56 calls in
    // all.
    const Operation operations[] = {
        {"categories", "action=get_live_categories",
         [this](ContentRepository& r) { return emptyList(r.getCategories(ContentsType::channel, session)); }},
        {"movies", "action=get_vod_streams",
         [this](ContentRepository& r) { return emptyList(r.getContents(ContentsType::movie, session)); }},
        {"channels", "action=get_live_streams",
         [this](ContentRepository& r) { return emptyList(r.getChannels(session)); }},
        {"guide", "action=get_simple_data_table",
         [this](ContentRepository& r) { return emptyGuide(r.getPrograms("3", session)); }},
        {"details", "action=get_series_info",
         [this](ContentRepository& r) { return emptyDetails(r.getDetails(ContentsType::series, "1", session)); }},
        {"m3u", "/get.php", [this, m3uUrl](ContentRepository& r) { return emptyM3u(r.parseM3U(m3uUrl, session)); },
         true},
        {"casts", "/tmdb/3/person/",
         [personId](ContentRepository& r) { return emptyList(r.getMoviesOfCast(personId)); }},
    };
    // hang: held far beyond the transfer time-out, which ends the request.
    const char* modes[] = {"hang", "status", "malformed", "truncated", "cut", "wrong-shape", "empty"};

    for (const Operation& op : operations) {
        for (const char* mode : modes) {
            SCOPED_TRACE(testing::Message() << op.name << " / " << mode);
            // Saved copies are cleared before each run so that a cached list cannot answer in
            // place of the faulted request.
            repo.clearLocalContentsData(session);
            sim->reset();
            // Only the hang mode gets 60000 as its last argument; all other modes get 0.
            sim->fault(op.match, mode, 1, QString(mode) == "hang" ? 60000 : 0);
            const auto empty = within(op.isEmpty(repo), 30000);
            ASSERT_TRUE(empty.has_value()) << "the operation did not finish";
            // Malformed or truncated M3U text still parses into partial lists, so for the M3U
            // operation these modes are not checked for emptiness.
            const bool partialText = op.text && (QString(mode) == "malformed" || QString(mode) == "truncated");
            if (partialText) continue;
            EXPECT_TRUE(*empty);
            // A faulted answer leaves no saved copy behind.
            for (const char* key : kSavedKeys) EXPECT_EQ(session->getString(key), "") << key;
            EXPECT_EQ(session->getString("saved-m3u-data"), "");
        }
        // Without the fault the same call answers.
        sim->reset();
        // The clean run must answer non-empty, which shows the empty answers above came from the
        // faults.
        const auto empty = within(op.isEmpty(repo), 30000);
        ASSERT_TRUE(empty.has_value());
        EXPECT_FALSE(*empty) << op.name << " recovers";
    }
}

TEST_F(ContentSimTest, ARefusedListLeavesOnlyThatListEmpty)
{
    sim->fault("action=get_series", "status", -1);
    ContentBloc bloc(&repo, &player, &storage);
    bloc.setSession(session);
    bloc.loadContents();
    ASSERT_TRUE(waitIdle(bloc));
    const ContentState& s = bloc.state();
    EXPECT_EQ(s.status, S::LOADED);
    EXPECT_TRUE(s.series.isEmpty());
    EXPECT_TRUE(s.seriesCategories.isEmpty()) << "get_series_categories matches the fault too";
    EXPECT_EQ(s.movies.size(), 40);
    EXPECT_EQ(s.channels.size(), 30);
    // The refused list is not saved, while the others are.
    EXPECT_EQ(session->getString("saved-series"), "");

    // The next start within the period fetches the missing lists only.
    sim->reset();
    const int movieRequests = requests("action=get_vod_streams");
    bloc.loadContents();
    ASSERT_TRUE(waitIdle(bloc));
    EXPECT_EQ(bloc.state().series.size(), 12);
    // The second load fetches the missing series but not the movies, so the movie request count is
    // unchanged.
    EXPECT_EQ(requests("action=get_vod_streams"), movieRequests);
}

TEST_F(ContentSimTest, AReplyBeyondTheSizeLimitIsDropped)
{
    // A 2000-byte cap is smaller than the 40-movie reply, so that reply is dropped and not saved.
    repo.setMaxReplyBytes(2000);
    EXPECT_TRUE(within(repo.getContents(ContentsType::movie, session))->isEmpty());
    EXPECT_EQ(session->getString("saved-movies"), "");
    // 64 << 20 is 67108864 bytes (64 MiB), enough for the full list again.
    repo.setMaxReplyBytes(qint64(64) << 20);
    EXPECT_EQ(within(repo.getContents(ContentsType::movie, session))->size(), 40);
}

int main(int argc, char** argv)
{
    // The application object provides the event loop that qWaitFor and the network replies need.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#ifndef _WIN32
// A disk that fills up while the catalogue is saved: the box files may not grow past a
// size limit (RLIMIT_FSIZE, a real failing write: "File too large"). The catalogue lists
// that do not fit are dropped and reported once; the program goes on with the lists in
// memory; a favourite added afterwards reaches the disk; and after a restart with room
// again everything written before is there, and the catalogue is fetched anew.
TEST_F(ContentSimTest, ADiskThatFillsWhileTheCatalogueIsSavedLosesNothingElse)
{
    // Waits for a save to finish and returns its result.
    auto saved = [](QCoro::Task<SaveResult> save) { return QCoro::waitFor(std::move(save)); };
    const QString playlists = QStringLiteral(R"([{"id":"1","name":"sim","url":"http://sim/get.php"}])");
    ASSERT_TRUE(saved(storage.saveCoreData("playlists", playlists)));
    ASSERT_TRUE(saved(storage.saveCoreData("lock-code", "2468")));
    ASSERT_TRUE(saved(session->saveString("favorite-movies", ",7")));
    ASSERT_TRUE(saved(session->saveString("continue-watch-movies", "7-0.42")));
    // The box sizes are recorded after the small writes, to serve as the base of the cap.
    const qint64 coreSize = QFileInfo(dir.path() + "/tavlo-core-box.box").size();
    const qint64 dataSize = QFileInfo(dir.path() + "/tavlo-1.box").size();

    // Room for a few small lists at most: the movie list (tens of kilobytes) does not fit.
    signal(SIGXFSZ, SIG_IGN);
    // The original limits are kept so they can be restored for the restart.
    rlimit original{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &original), 0);
    // Lowers only the soft limit; the hard limit stays as it was.
    auto limitTo = [&](qint64 bytes) {
        rlimit capped = original;
        capped.rlim_cur = rlim_t(bytes);
        return setrlimit(RLIMIT_FSIZE, &capped) == 0;
    };
    // For example, if the larger box is 10000 bytes, files may grow to 12048 bytes.
    ASSERT_TRUE(limitTo(std::max(coreSize, dataSize) + 2048));

    QSignalSpy notices(repo.catalogueSaveEvents(), &CatalogueSaveEvents::notSaved);
    ContentBloc bloc(&repo, &player, &storage);
    bloc.setSession(session);
    bloc.loadContents();
    ASSERT_TRUE(waitIdle(bloc));
    ASSERT_EQ(bloc.state().status, S::LOADED);
    EXPECT_EQ(bloc.state().movies.size(), 40) << "the lists in memory serve this run";
    ASSERT_TRUE(QTest::qWaitFor([&] { return notices.size() > 0; }, 10000));
    // The wait gives the other lists' reports time to arrive, so a second notice would be caught.
    QTest::qWait(200);  // the other lists' reports have arrived too
    EXPECT_EQ(notices.size(), 1) << "said once, not once per list";
    EXPECT_TRUE(notices.first().first().toString().contains("File too large"))
        << notices.first().first().toString().toStdString();
    // The failed write still left the copy in the session's memory.
    EXPECT_FALSE(session->getString("saved-movies").isEmpty()) << "the copy is in memory";

    // The disk is still nearly full, but a favourite fits.
    ASSERT_TRUE(limitTo(QFileInfo(dir.path() + "/tavlo-1.box").size() + 1024));
    auto liking = player.liked(ContentsType::movie, "8", session);
    EXPECT_TRUE(QCoro::waitFor(liking)) << "a small write is not held back by the failed one";
    // flush fails because the catalogue write is still pending and does not fit.
    EXPECT_FALSE(storage.flush()) << "the box's file lacks the catalogue";

    // A restart with room again.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &original), 0);
    // Restoring the default action makes a later oversize write end the process again.
    signal(SIGXFSZ, SIG_DFL);
    // Closing every box and opening a new repository over the same directory stands in for a
    // restart.
    boxstore::BoxStore::instance().closeAll();
    StorageRepository restarted;
    ASSERT_TRUE(QCoro::waitFor(restarted.initCoreStorage()));
    const SessionPtr reopened = QCoro::waitFor(restarted.initDataStorage("1"));
    ASSERT_TRUE(reopened);
    EXPECT_EQ(restarted.getCoreData("playlists"), playlists);
    EXPECT_EQ(restarted.getCoreData("lock-code"), "2468");
    // The liked movie 8 is appended to the earlier ",7", giving ",7,8".
    EXPECT_EQ(reopened->getString("favorite-movies"), ",7,8");
    EXPECT_EQ(reopened->getString("continue-watch-movies"), "7-0.42");
    EXPECT_TRUE(reopened->getString("saved-movies").isEmpty()) << "dropped: fetched again";
}
#endif
