// The on-demand view-models without a window: the detail screen's reading of the
// provider's details and its cast row, the season screen's keys over the episode state,
// the search screen's rows and keys, and the filmography's loading and "Find Movie".
#include <QCoroTimer>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>

#include "blocs/content/content_bloc.h"
#include "blocs/content/tests/bloc_test_support.h"
#include "blocs/episodes/episodes_bloc.h"
#include "repositories/content/content_repository.h"
#include "repositories/player_repository.h"
#include "repositories/util_repository.h"
#include "ui/app_navigator.h"
#include "ui/detail/cast_movies_screen.h"
#include "ui/detail/content_detail_screen.h"
#include "ui/detail/search_screen.h"
#include "ui/detail/series_season_screen.h"
#include "ui/dialog_service.h"
#include "ui/pin_code_view_model.h"

using namespace std::chrono_literals;

namespace {

// Tests drive the detail, season, search and filmography view-models directly, through their key
// handlers, loaders and click methods. A fake repository supplies the answers and their delays for
// each test. Two bloc subclasses let a test place a state without running a load. The navigator's
// factory records each pushed route instead of building the real screen, so checks read the route
// name and its arguments. DetailTest wires these together in SetUp and records toasts and opened
// addresses, and each subclass adds a helper that opens its screen. Answers arrive through
// coroutines and bloc work, so the tests wait with QTest::qWaitFor, settle or waitIdle before
// checking.
struct TestContentBloc : ContentBloc {
    using ContentBloc::ContentBloc;
    // Calls the protected emitState directly, so a test can start from a LOADED state with chosen
    // lists and never runs a load through the repository.
    void set(ContentState s) { emitState(std::move(s)); }
};

struct TestEpisodesBloc : EpisodesBloc {
    using EpisodesBloc::EpisodesBloc;
    // Same shortcut for the episode state. SeasonTest fills seasons and episodes this way without
    // any details reply.
    void set(EpisodesState s) { emitState(std::move(s)); }
};

// The provider and the movie database as the screens meet them: set answers, optionally
// late.
class FakeRepository : public ContentRepository {
public:
    using ContentRepository::ContentRepository;
    // The raw bytes getDetails returns. An empty array stands for a failed request, and the screen
    // reads it as the "empty" outcome with a failure toast.
    QByteArray details;
    CastList casts;
    CastMovieList movies;
    // Zero means getCasts returns without sleeping. A positive delay holds the cast answer back
    // while the details, which wait only 1 ms, arrive first.
    std::chrono::milliseconds castDelay{0};
    std::chrono::milliseconds moviesDelay{0};
    // Each call appends the id it was given. Tests can then check exactly what was asked, or that
    // nothing was asked for an m3u item or a movie without tmdb.
    QStringList detailAsks, castAsks, movieAsks;

    QCoro::Task<QByteArray> getDetails(ContentsType, QString id, SessionPtr) override
    {
        detailAsks << id;
        // Because of this wait, openDetail returns while isLoading() is still true, which the
        // shape test checks before settling.
        co_await QCoro::sleepFor(1ms);  // an answer comes later, as from the network
        co_return details;
    }
    QCoro::Task<CastList> getCasts(QString tmdb) override
    {
        castAsks << tmdb;
        // The sleep is skipped when the delay is zero or negative.
        if (castDelay > 0ms) co_await QCoro::sleepFor(castDelay);
        co_return casts;
    }
    QCoro::Task<CastMovieList> getMoviesOfCast(QString castId) override
    {
        movieAsks << castId;
        // AHangingCastLookup's counterpart for the filmography: a delay longer than the screen's
        // lookupDeadline makes the screen give up first, and the answer lands later.
        if (moviesDelay > 0ms) co_await QCoro::sleepFor(moviesDelay);
        co_return movies;
    }
};

// The default category "1" is "Drama" in SearchTest's catalogue, and "2" is "Adult Movies", which
// triggers the PIN prompt. A rating of "7.4" reads as 3.7 stars.
ContentPtr item(const QString& id, const QString& title, const QString& category = "1")
{
    auto c = std::make_shared<ContentModel>();
    c->id = id;
    c->title = title;
    c->categoryId = category;
    c->rating = "7.4";
    return c;
}

ChannelPtr channel(const QString& id, const QString& title, const QString& category)
{
    auto c = std::make_shared<ChannelModel>();
    c->id = id;
    c->title = title;
    c->categoryId = category;
    return c;
}

CastPtr cast(const QString& id, const QString& name)
{
    auto c = std::make_shared<CastModel>();
    c->id = id;
    c->name = name;
    return c;
}

// A voteAverage of "8.0" gives the 4.0 stars checked in the filmography test. A non-empty key is
// what makes hasTrailer() true there.
CastMoviePtr castMovie(const QString& id, const QString& title, const QString& key = {})
{
    auto m = std::make_shared<CastMovieModel>();
    m->id = id;
    m->title = title;
    m->key = key;
    m->voteAverage = "8.0";
    return m;
}

// The season screen matches seasonNumber against each episode's season field to decide which
// episodes it shows.
SeasonPtr season(const QString& number)
{
    auto s = std::make_shared<SeasonModel>();
    s->title = "Season " + number;
    s->seasonNumber = number;
    return s;
}

// seriesId "7" matches the id of item("7", "Show") used by the season tests.
EpisodePtr episode(const QString& id, const QString& seasonNumber)
{
    auto e = std::make_shared<EpisodeModel>();
    e->id = id;
    e->seriesId = "7";
    e->title = "Episode " + id;
    e->season = seasonNumber;
    return e;
}

// Routes pushed through the navigator (each answered with a plain screen), in order.
struct Pushed {
    QString screen;
    // The arguments the screen passed with the route, such as contentType, id or castId.
    QVariantMap args;
};

class DetailTest : public TempStorage {
protected:
    // Builds the repositories and blocs over storage, gives both blocs the same session, and
    // records toasts and routes. "home" is pushed last, so it is the bottom screen every test
    // returns to.
    void SetUp() override
    {
        // The base SetUp runs first because the util repository, the blocs and the fake repository
        // below all use storage.
        TempStorage::SetUp();
        util = std::make_unique<UtilRepository>(&storage);
        player = std::make_unique<PlayerRepository>();
        content = std::make_unique<TestContentBloc>(&repository, player.get(), &storage);
        episodes = std::make_unique<TestEpisodesBloc>(player.get(), &storage);
        content->setSession(session);
        episodes->setSession(session);
        dialogs = std::make_unique<DialogService>(util.get());
        // Toasts close after 10 ms. Tests read the recorded descriptions rather than the open
        // dialogs, so the short duration only keeps the stack small.
        dialogs->toastDuration = 10ms;
        // Only toasts are recorded. Other dialogs, such as the PIN prompt, stay on the dialog
        // stack, and a test reaches them through dialogs->top().
        QObject::connect(dialogs.get(), &DialogService::opened, dialogs.get(), [this](DialogModel* d) {
            if (d->kind == "toast") toasts << d->description;
        });
        // Every route a screen pushes becomes a plain ScreenViewModel named after the route, and
        // no real screen is built. The route name and its arguments are appended to pushed in push
        // order.
        navigator.setFactory([this](const QString& screen, const QVariantMap& args) -> ScreenViewModel* {
            pushed.push_back({screen, args});
            return new ScreenViewModel(screen, "x");
        });
        // Gives goBack and Escape a screen to return to. Tests then check that currentScreen() is
        // "home".
        navigator.push(new ScreenViewModel("home", "x"));
    }

    // Gathers the fixture's objects into the detail screen's services. Tests that need a different
    // setting, such as m3uPlaylist or another trailer base, copy the result and change one field.
    DetailServices detailServices()
    {
        DetailServices s;
        s.content = content.get();
        s.episodes = episodes.get();
        s.repository = &repository;
        s.dialogs = dialogs.get();
        s.navigator = &navigator;
        // Records each address instead of opening it, and reports success to the screen.
        s.openUrl = [this](const QUrl& url) {
            opened << url;
            return true;
        };
        s.trailerBaseUrl = "https://video.example";
        s.session = session;
        return s;
    }

    // The screen pushed on the navigator (which owns it), its details asked for.
    ContentDetailScreen* openDetail(ContentsType type, ContentPtr record)
    {
        // Once pushed, the navigator owns the screen. The returned pointer is valid only until
        // that screen is popped.
        auto* screen = new ContentDetailScreen(type, std::move(record), detailServices());
        navigator.push(screen);
        screen->loadDetails();
        return screen;
    }

    // qWaitFor keeps the event loop running so the coroutines and bloc work can resume. It returns
    // false after ms milliseconds, and the callers' ASSERT_TRUE turns that into a stop.
    bool settle(const std::function<bool()>& done, int ms = 2000) { return QTest::qWaitFor(done, ms); }

    // Built with the fixture, before SetUp runs, so the content bloc created in SetUp can take its
    // address.
    FakeRepository repository{&storage};
    std::unique_ptr<UtilRepository> util;
    std::unique_ptr<PlayerRepository> player;
    std::unique_ptr<TestContentBloc> content;
    std::unique_ptr<TestEpisodesBloc> episodes;
    std::unique_ptr<DialogService> dialogs;
    // Members are destroyed in reverse order, so the navigator and the screens it owns go before
    // the dialog service and the blocs those screens hold pointers to.
    AppNavigator navigator;
    std::vector<Pushed> pushed;
    QStringList toasts;
    QList<QUrl> opened;
};

// --- detail: the provider's details --------------------------------------------------------

TEST_F(DetailTest, DetailsRepliesOfEveryShape)
{
    // One reply and what the screen should make of it: the outcome, the texts read, the trailer
    // kept, and whether the failure toast appears.
    struct Case {
        const char* name;
        ContentsType kind;
        QByteArray reply;
        DetailsReading::Outcome outcome;
        QString plot, backdrop, release, trailer;
        bool toast;
    };
    using O = DetailsReading::Outcome;
    // Holds both cover_big and cover. The cases show a movie takes cover_big as its backdrop and a
    // series takes cover.
    const QByteArray full =
        R"({"info":{"description":"A plot","youtube_trailer":"tr1","cover_big":"http://img/big.png",)"
        R"("cover":"http://img/cover.png","releasedate":"2020-01-02"},"movie_data":{}})";
    // Wherever a reply has no trailer, the expected trailer is "rec", the value placed on the
    // record at 235. Only the empty reply and the three unreadable replies expect the toast; "{}"
    // and a list-valued "info" count as noInfo without one.
    const std::vector<Case> cases{
        {"a movie's details", ContentsType::movie, full, O::Info, "A plot", "http://img/big.png", "2020-01-02", "tr1",
         false},
        {"a series takes \"cover\"", ContentsType::series, full, O::Info, "A plot", "http://img/cover.png",
         "2020-01-02", "tr1", false},
        {"no reply (request failed)", ContentsType::movie, "", O::Empty, "", "", "", "rec", true},
        {"{}", ContentsType::movie, "{}", O::NoInfo, "", "", "", "rec", false},
        {"an unknown id: \"info\" is a list", ContentsType::movie, R"({"info":[],"movie_data":[]})", O::NoInfo, "", "",
         "", "rec", false},
        {"null and missing texts read as empty", ContentsType::movie,
         R"({"info":{"description":null,"youtube_trailer":""}})", O::Info, "", "", "", "rec", false},
        {"a text of the wrong type", ContentsType::movie, R"({"info":{"description":5,"releasedate":"x"}})",
         O::Unreadable, "", "", "", "rec", true},
        {"a list where an object belongs", ContentsType::series, "[1,2]", O::Unreadable, "", "", "", "rec", true},
        {"half a reply", ContentsType::movie, R"({"info":{"description":"A pl)", O::Unreadable, "", "", "", "rec",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared each case, because toasts from earlier cases would otherwise satisfy the
        // contains check.
        toasts.clear();
        repository.details = c.reply;
        auto record = item("5", "Film");
        record->trailer = "rec";
        ContentDetailScreen* screen = openDetail(c.kind, record);
        EXPECT_TRUE(screen->isLoading());
        ASSERT_TRUE(settle([&] { return !screen->isLoading(); }));
        // The outcome is compared by name through the enum's order. For example, O::Info is value
        // 2, which picks "info" from the list.
        EXPECT_EQ(screen->detailsOutcome(), QStringList({"empty", "noInfo", "info", "unreadable"}).at(int(c.outcome)));
        EXPECT_EQ(screen->plot(), c.plot);
        EXPECT_EQ(screen->backdrop(), c.backdrop);
        EXPECT_EQ(screen->releaseDate(), c.release);
        EXPECT_EQ(screen->trailer(), c.trailer) << "a reply without a trailer keeps the record's";
        EXPECT_EQ(toasts.contains("Failed to load the details"), c.toast);
        // The screen stays usable: Enter still watches.
        pushed.clear();
        // Whatever the reply, Enter still pushes exactly one route: "player" for a movie and
        // "season" for a series.
        EXPECT_TRUE(screen->handleKey(Qt::Key_Return));
        ASSERT_EQ(pushed.size(), 1u);
        EXPECT_EQ(pushed[0].screen, c.kind == ContentsType::movie ? "player" : "season");
        // Both pops return the stack to "home" for the next case.
        navigator.pop();  // the pushed screen
        navigator.pop();  // the detail screen
        // Leaving a series detail empties the episode state (see the next test). Waiting here
        // keeps that work from running into the next case's load.
        ASSERT_TRUE(waitIdle(*episodes));
    }
}

TEST_F(DetailTest, ASeriesHandsItsDetailsToTheEpisodeStateAndEmptiesItOnLeaving)
{
    // One episode listed under the key "1". The screen passes the whole reply to the episode bloc,
    // which reaches LOADED with that single episode.
    repository.details = R"({"seasons":[],"info":{},"episodes":{"1":[{"id":"11","episode_num":1,"season":1}]}})";
    ContentDetailScreen* screen = openDetail(ContentsType::series, item("7", "Show"));
    ASSERT_TRUE(settle([&] { return episodes->state().status == EpisodesProcessStatus::LOADED; }));
    EXPECT_EQ(episodes->state().episodes.size(), 1);
    EXPECT_TRUE(repository.castAsks.isEmpty()) << "series have no cast row";
    // Keys a series does not use.
    EXPECT_FALSE(screen->handleKey(Qt::Key_Down));
    EXPECT_FALSE(screen->handleKey(Qt::Key_Tab));
    // goBack both pops the screen and returns the episode state to INIT with no episodes, so the
    // next series starts clean.
    screen->goBack();
    ASSERT_TRUE(waitIdle(*episodes));
    EXPECT_EQ(episodes->state().status, EpisodesProcessStatus::INIT);
    EXPECT_TRUE(episodes->state().episodes.isEmpty());
    EXPECT_EQ(navigator.currentScreen(), "home");
}

TEST_F(DetailTest, AnM3uItemAsksForNothingAndItsSeriesBringsItsOwnEpisodes)
{
    auto series = item("7", "Show");
    series->seasons = {season("1")};
    series->episodes = {episode("11", "1")};
    DetailServices services = detailServices();
    // An m3u playlist needs both this service flag and an m3u session on the episode bloc.
    services.m3uPlaylist = true;
    PlaylistAccount m3u;
    m3u.isM3u = true;
    episodes->setSession(std::make_shared<PlaylistSession>(QStringLiteral("1"), nullptr, m3u));
    // Kept on the test's stack and never pushed, so it is destroyed when the test ends.
    ContentDetailScreen screen(ContentsType::series, series, services);
    screen.loadDetails();
    // Loading ends within loadDetails itself, because no request is made.
    EXPECT_FALSE(screen.isLoading());
    ASSERT_TRUE(waitIdle(*episodes));
    EXPECT_TRUE(repository.detailAsks.isEmpty());
    // The episode state is filled from the record's own seasons and episodes instead of from a
    // reply.
    EXPECT_EQ(episodes->state().episodes.size(), 1) << "reached from the search screen, the seasons are there too";
}

// --- detail: the cast row -------------------------------------------------------------------

TEST_F(DetailTest, AHangingCastLookupNeverHoldsUpTheDetails)
{
    repository.details = R"({"info":{"description":"A plot"}})";
    repository.casts = {cast("31", "Ann Actor"), cast("32", "Bob Player")};
    // Far longer than the details' 1 ms wait, so the plot arrives while castLoading() is still
    // true and the cast row is empty.
    repository.castDelay = 400ms;
    auto movie = item("5", "Film");
    movie->tmdb = "550";
    ContentDetailScreen* screen = openDetail(ContentsType::movie, movie);
    ASSERT_TRUE(settle([&] { return !screen->isLoading(); }));
    EXPECT_EQ(screen->plot(), "A plot");
    EXPECT_TRUE(screen->castLoading());
    EXPECT_EQ(screen->casts()->count(), 0);
    // Without a cast row Down does nothing and Enter watches.
    screen->handleKey(Qt::Key_Down);
    EXPECT_FALSE(screen->isCastFocus());
    // The late answer fills the row.
    ASSERT_TRUE(settle([&] { return screen->casts()->count() == 2; }));
    EXPECT_FALSE(screen->castLoading());
    // The cast is asked for once, by the record's tmdb value, not by its id "5".
    EXPECT_EQ(repository.castAsks, QStringList{"550"});
}

TEST_F(DetailTest, CastRowKeys)
{
    repository.casts = {cast("31", "Ann"), cast("32", "Bob"), cast("33", "Cy")};
    auto movie = item("5", "Film");
    movie->tmdb = "550";
    ContentDetailScreen* screen = openDetail(ContentsType::movie, movie);
    ASSERT_TRUE(settle([&] { return screen->casts()->count() == 3 && !screen->isLoading(); }));
    // Records each castFocusRequested emission and its index argument.
    QSignalSpy focus(screen, &ContentDetailScreen::castFocusRequested);

    struct Step {
        int key;
        int index;
        bool castFocus;
    };
    // Three members, so the last index is 2. Down enters the row at 0. Right moves to 1 and 2,
    // then stays at 2. Left moves back to 1. Up leaves the row and clears the index to -1. Tab
    // toggles into the row at 0, out again, and back in.
    const std::vector<Step> steps{
        {Qt::Key_Down, 0, true},
        {Qt::Key_Right, 1, true},
        {Qt::Key_Right, 2, true},
        {Qt::Key_Right, 2, true},
        {Qt::Key_Left, 1, true},
        {Qt::Key_Up, -1, false},
        {Qt::Key_Left, -1, false},  // off the row, Left walks the
                                    // buttons instead
        {Qt::Key_Tab, 0, true},
        {Qt::Key_Tab, -1, false},
        {Qt::Key_Tab, 0, true},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        screen->handleKey(steps[i].key);
        EXPECT_EQ(screen->selectedCastIndex(), steps[i].index);
        EXPECT_EQ(screen->isCastFocus(), steps[i].castFocus);
    }
    // QSignalSpy::wait succeeds only on an emission after the call, so the focus request follows
    // the key later rather than inside handleKey. The last emission carries 0, the index the final
    // Tab chose.
    ASSERT_TRUE(focus.wait(500));
    EXPECT_EQ(focus.last().at(0).toInt(), 0);

    // Enter on a member opens the filmography, once however fast the keys come.
    screen->handleKey(Qt::Key_Return);
    screen->handleKey(Qt::Key_Return);
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0].screen, "castMovies");
    EXPECT_EQ(pushed[0].args.value("castId").toString(), "31");
    EXPECT_FALSE(screen->canNavigate());
    // Popping the pushed screen makes canNavigate() true again.
    navigator.pop();
    EXPECT_TRUE(screen->canNavigate());
    // Off the row, Enter plays the movie.
    screen->handleKey(Qt::Key_Up);
    screen->handleKey(Qt::Key_Return);
    ASSERT_EQ(pushed.size(), 2u);
    EXPECT_EQ(pushed[1].screen, "player");
    EXPECT_EQ(pushed[1].args.value("contentType").toString(), "movie");
    EXPECT_EQ(pushed[1].args.value("id").toString(), "5");
}

TEST_F(DetailTest, ButtonRowByKeys)
{
    repository.details = R"({"info":{"youtube_trailer":"tr1"}})";
    repository.casts = {cast("31", "Ann")};
    // The movie is placed in a LOADED content state so the favourite toggle finds a record to
    // mark.
    ContentState s;
    s.status = ContentProcessStatus::LOADED;
    auto movie = item("5", "Film");
    movie->tmdb = "550";
    s.movies = {movie};
    content->set(s);
    ContentDetailScreen* screen = openDetail(ContentsType::movie, movie);
    ASSERT_TRUE(settle([&] { return screen->casts()->count() == 1 && !screen->isLoading(); }));
    ASSERT_TRUE(screen->hasTrailer());
    // The trailer from the reply makes Trailer a stop between Watch and Favorite.
    EXPECT_EQ(screen->buttonIndex(), ContentDetailScreen::WatchButton);  // Watch has the keys at first

    struct Step {
        int key;
        int button;
        bool castFocus;
    };
    // Left on Watch stays put. Right moves to Trailer, then Favorite, then stays on Favorite. Down
    // to the cast keeps the button index. Right inside the row moves the cast selection, not the
    // button. Up comes back to Favorite, and Left goes to Trailer.
    const Step steps[] = {
        {Qt::Key_Left, ContentDetailScreen::WatchButton, false},  // the first button
        {Qt::Key_Right, ContentDetailScreen::TrailerButton, false},
        {Qt::Key_Right, ContentDetailScreen::FavoriteButton, false},
        {Qt::Key_Right, ContentDetailScreen::FavoriteButton, false},  // the last button
        {Qt::Key_Down, ContentDetailScreen::FavoriteButton, true},    // down to the cast
        {Qt::Key_Right, ContentDetailScreen::FavoriteButton, true},   // the cast row's own keys
        {Qt::Key_Up, ContentDetailScreen::FavoriteButton, false},     // back on the button it left
        {Qt::Key_Left, ContentDetailScreen::TrailerButton, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.key);
        screen->handleKey(step.key);
        EXPECT_EQ(screen->buttonIndex(), step.button);
        EXPECT_EQ(screen->isCastFocus(), step.castFocus);
    }
    // Enter presses the button that has the keys.
    screen->handleKey(Qt::Key_Return);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toString(), "https://video.example/watch?v=tr1");
    // Favorite has the keys now. Its Return likes the movie without pushing anything.
    screen->handleKey(Qt::Key_Right);
    screen->handleKey(Qt::Key_Return);
    ASSERT_TRUE(waitIdle(*content));
    EXPECT_TRUE(screen->liked());
    EXPECT_TRUE(pushed.empty());
    // Two Lefts go from Favorite through Trailer to Watch, whose Return pushes "player".
    screen->handleKey(Qt::Key_Left);
    screen->handleKey(Qt::Key_Left);
    screen->handleKey(Qt::Key_Return);
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0].screen, "player");

    // Without a trailer the walk steps over it; a series has the same row.
    navigator.pop();
    // The reply has no youtube_trailer, and the record has none, so hasTrailer() is false.
    repository.details = R"({"info":{"plot":"p"}})";
    ContentDetailScreen* series = openDetail(ContentsType::series, item("7", "Show"));
    ASSERT_TRUE(settle([&] { return !series->isLoading(); }));
    ASSERT_FALSE(series->hasTrailer());
    // With no trailer, one Right goes from Watch straight to Favorite, and one Left goes back.
    series->handleKey(Qt::Key_Right);
    EXPECT_EQ(series->buttonIndex(), ContentDetailScreen::FavoriteButton);
    series->handleKey(Qt::Key_Left);
    EXPECT_EQ(series->buttonIndex(), ContentDetailScreen::WatchButton);
    series->goBack();
    // goBack on a series starts the episode reset, and the like above ran through the content
    // bloc. Both are waited out before the fixture is torn down.
    ASSERT_TRUE(waitIdle(*episodes));
    ASSERT_TRUE(waitIdle(*content));
}

TEST_F(DetailTest, AMovieWithoutDatabaseIdAsksForNoCast)
{
    // item() sets no tmdb, so the screen makes no cast request and never shows the cast as
    // loading.
    ContentDetailScreen* screen = openDetail(ContentsType::movie, item("5", "Film"));
    ASSERT_TRUE(settle([&] { return !screen->isLoading(); }));
    EXPECT_TRUE(repository.castAsks.isEmpty());
    EXPECT_FALSE(screen->castLoading());
}

// --- detail: favourite, trailer, rating -------------------------------------------------------

TEST_F(DetailTest, FavouriteTwiceTellsBothWaysAndEndsAsItBegan)
{
    // A LOADED state holding the same record pointer that the screen opens, so the test can check
    // the like on the state's copy.
    ContentState s;
    s.status = ContentProcessStatus::LOADED;
    auto movie = item("5", "Film");
    s.movies = {movie};
    content->set(s);
    repository.details = R"({"info":{"plot":"p"}})";
    ContentDetailScreen* screen = openDetail(ContentsType::movie, movie);
    // The details arrive first, so their own notice cannot land between the two below.
    ASSERT_TRUE(settle([&] { return !screen->isLoading(); }));
    screen->onLike();
    ASSERT_TRUE(waitIdle(*content));
    EXPECT_TRUE(screen->liked());
    // The toggle marks the record inside the content state, not only the screen's flag.
    EXPECT_TRUE(content->state().movies[0]->liked) << "the state's copy of the record";
    screen->onLike();
    ASSERT_TRUE(waitIdle(*content));
    EXPECT_FALSE(screen->liked());
    EXPECT_FALSE(content->state().movies[0]->liked);
    // The last two toasts report the two toggles in order.
    EXPECT_EQ(toasts.mid(toasts.size() - 2), (QStringList{"Added to favorite", "Removed from favorite"}));
    // After liking and unliking, the session's stored favourite ids no longer hold "5".
    EXPECT_FALSE(session->favouriteIds(ContentsType::movie).contains("5"));
}

TEST(DetailReading, TrailerAddresses)
{
    struct Case {
        QString base, trailer, expected;
    };
    // A trailing slash on the base and spaces around the id are dropped. "&", "=" and "#" in an id
    // are percent-encoded into the single v value. A trailer that is itself an http(s) address is
    // used unchanged. An empty trailer, a base that is not http(s), or an address without a host
    // all give an empty URL.
    const std::vector<Case> cases{
        {"https://video.example", "abc123", "https://video.example/watch?v=abc123"},
        {"https://video.example/", " abc123 ", "https://video.example/watch?v=abc123"},
        {"https://video.example", "a&list=1#t", "https://video.example/watch?v=a%26list%3D1%23t"},
        {"https://video.example", "https://other.example/watch?v=x", "https://other.example/watch?v=x"},
        {"https://video.example", "", ""},
        {"file:///home/user", "abc", ""},
        {"javascript:alert(1)", "abc", ""},
        {"https://video.example", "http:///nohost", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.base + " | " + c.trailer).toStdString());
        // Compared in FullyEncoded form, so the expected %26, %3D and %23 appear as written.
        EXPECT_EQ(ContentDetailScreen::trailerUrl(c.base, c.trailer).toString(QUrl::FullyEncoded), c.expected);
    }
}

TEST(DetailReading, StarRatingsOnAFiveStarScale)
{
    // The rating is halved and clamped to 0–5. "7.4" gives 3.7, "25" gives 12.5 clamped to 5, and
    // "-3" gives 0. Text that does not read as a number, including "nan", gives 0.
    const std::vector<std::pair<QString, double>> cases{
        {"", 0.0}, {"7.4", 3.7}, {"10", 5.0}, {"0", 0.0}, {"25", 5.0}, {"-3", 0.0}, {"n/a", 0.0}, {"nan", 0.0},
    };
    for (const auto& [rating, stars] : cases)
        EXPECT_DOUBLE_EQ(ContentDetailScreen::starRatingOf(rating), stars) << rating.toStdString();
    // An empty or non-numeric value gives no text. For a numeric value, only the "Date Added "
    // prefix is checked.
    EXPECT_EQ(ContentDetailScreen::dateAddedOf(""), "");
    EXPECT_EQ(ContentDetailScreen::dateAddedOf("yesterday"), "");
    EXPECT_TRUE(ContentDetailScreen::dateAddedOf("1600000000").startsWith("Date Added "));
}

TEST_F(DetailTest, TheTrailerOpensOnlyAWebAddress)
{
    // Trailer id "tr1" comes from the reply, not from the record.
    repository.details = R"({"info":{"youtube_trailer":"tr1"}})";
    ContentDetailScreen* screen = openDetail(ContentsType::movie, item("5", "Film"));
    ASSERT_TRUE(settle([&] { return !screen->isLoading(); }));
    EXPECT_TRUE(screen->hasTrailer());
    screen->openYoutubeTrailer();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toString(), "https://video.example/watch?v=tr1");

    DetailServices services = detailServices();
    // A file address as the trailer base.
    services.trailerBaseUrl = "file:///etc";
    auto record = item("6", "Other");
    record->trailer = "tr2";
    // Not loaded and not pushed. Its trailer "tr2" comes from the record alone.
    ContentDetailScreen other(ContentsType::movie, record, services);
    // trailerUrl rejects the file base, so the count stays at the one address opened above.
    other.openYoutubeTrailer();
    EXPECT_EQ(opened.size(), 1) << "a setting that is no web address opens nothing";
}

// --- season screen ------------------------------------------------------------------------------

class SeasonTest : public DetailTest {
protected:
    // Seasons 1, 2 and 3 (3 without episodes); season 1 has two episodes, season 2 one.
    void loadSeries(SeasonList seasons = {season("1"), season("2"), season("3")})
    {
        // Episodes are listed out of season order (11, 21, 12), which tests that the screen groups
        // them by season number while keeping list order.
        EpisodesState s;
        s.status = EpisodesProcessStatus::LOADED;
        s.seasons = std::move(seasons);
        s.episodes = {episode("11", "1"), episode("21", "2"), episode("12", "1")};
        episodes->set(s);
    }
    SeriesSeasonScreen* open()
    {
        SeasonServices services;
        services.episodes = episodes.get();
        services.navigator = &navigator;
        // Opened over the already-filled episode state, as happens when the detail screen's
        // request has finished.
        auto* screen = new SeriesSeasonScreen(item("7", "Show"), services);
        navigator.push(screen);
        return screen;
    }
    QStringList shownIds(SeriesSeasonScreen* screen)
    {
        QStringList ids;
        for (int i = 0; i < screen->episodes()->count(); ++i) ids << screen->episodes()->at(i)->id;
        return ids;
    }
    // Every key waits for the episode bloc, because the season and episode selections live in the
    // episode state and change asynchronously.
    void key(SeriesSeasonScreen* screen, int key)
    {
        screen->handleKey(key);
        ASSERT_TRUE(waitIdle(*episodes));
    }
};

TEST_F(SeasonTest, KeysWalkSeasonsAndEpisodesThroughTheEpisodeState)
{
    loadSeries();
    SeriesSeasonScreen* screen = open();
    EXPECT_EQ(screen->seasonIndex(), 0);
    EXPECT_EQ(shownIds(screen), (QStringList{"11", "12"})) << "matched by season number, in list order";
    // Focus starts on the season list whenever there are seasons.
    EXPECT_TRUE(screen->isSeasonFocus());

    key(screen, Qt::Key_Down);  // a fresh state is on season 0: Down moves to season 1
    EXPECT_EQ(screen->seasonIndex(), 1);
    EXPECT_EQ(shownIds(screen), QStringList{"21"});
    key(screen, Qt::Key_Down);
    EXPECT_EQ(screen->seasonIndex(), 2);
    EXPECT_TRUE(shownIds(screen).isEmpty());
    key(screen, Qt::Key_Right);  // a season without episodes: Right does nothing
    EXPECT_TRUE(screen->isSeasonFocus());
    key(screen, Qt::Key_Down);  // past the last season
    EXPECT_EQ(screen->seasonIndex(), 2);
    key(screen, Qt::Key_Up);
    key(screen, Qt::Key_Up);
    EXPECT_EQ(screen->seasonIndex(), 0);
    key(screen, Qt::Key_Return);  // no episode selected in the season: nothing
    EXPECT_TRUE(pushed.empty());

    // Right moves into the episodes of season 0 and selects the first one.
    key(screen, Qt::Key_Right);
    EXPECT_FALSE(screen->isSeasonFocus());
    EXPECT_EQ(screen->episodeIndex(), 0);
    key(screen, Qt::Key_Down);
    EXPECT_EQ(screen->episodeIndex(), 1);
    key(screen, Qt::Key_Down);  // past the last episode
    EXPECT_EQ(screen->episodeIndex(), 1);
    key(screen, Qt::Key_Tab);  // back to the seasons, the episode stays selected
    EXPECT_TRUE(screen->isSeasonFocus());
    EXPECT_EQ(screen->episodeIndex(), 1);
    // Enter on the season list plays the selected episode, the second in season 0, "12". The id
    // and contentType come from that episode.
    key(screen, Qt::Key_Return);  // Enter on the season list plays the selected episode
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0].screen, "player");
    EXPECT_EQ(pushed[0].args.value("contentType").toString(), "episod");
    EXPECT_EQ(pushed[0].args.value("id").toString(), "12");
    // The player is still on top, so the second Return pushes nothing.
    key(screen, Qt::Key_Return);
    EXPECT_EQ(pushed.size(), 1u) << "one player however fast the keys come";
    navigator.pop();
    EXPECT_EQ(screen->episodeIndex(), 1) << "the selection survives the player";

    key(screen, Qt::Key_Down);  // to season 1: the episode selection is cleared
    EXPECT_EQ(screen->episodeIndex(), -1);
    // Escape pops the screen and sets the season selection back to 0 in the shared state.
    key(screen, Qt::Key_Escape);
    EXPECT_EQ(episodes->state().selectedSeasonIndex, 0) << "leaving goes back to the first season";
    EXPECT_EQ(navigator.currentScreen(), "home");
}

TEST_F(SeasonTest, EpisodesWithoutSeasonsShowInOneList)
{
    // With no seasons, every episode shows in list order and focus starts in the episode list.
    loadSeries({});
    SeriesSeasonScreen* screen = open();
    EXPECT_EQ(screen->seasonIndex(), -1);
    EXPECT_EQ(shownIds(screen), (QStringList{"11", "21", "12"}));
    EXPECT_FALSE(screen->isSeasonFocus());
    // The first Down selects episode 0 and the second selects episode 1, "21".
    key(screen, Qt::Key_Down);
    key(screen, Qt::Key_Down);
    EXPECT_EQ(screen->episodeIndex(), 1);
    // With no season list, Left keeps focus on the episodes.
    key(screen, Qt::Key_Left);  // no seasons to go to
    EXPECT_FALSE(screen->isSeasonFocus());
    key(screen, Qt::Key_Return);
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0].args.value("id").toString(), "21");
}

TEST_F(SeasonTest, ShowsLoadingUntilTheEpisodeStateIsFilledAndFailureAsEmpty)
{
    // Nothing has filled the episode state yet, so the screen shows loading.
    SeriesSeasonScreen* screen = open();
    EXPECT_TRUE(screen->loading()) << "the detail screen's request is still under way";
    // A reply that is not JSON leaves the bloc failed. The screen shows failure with an empty
    // list, and Right and Return push nothing.
    episodes->loadEpisodes(item("7", "Show"), "not json");
    ASSERT_TRUE(waitIdle(*episodes));
    EXPECT_FALSE(screen->loading());
    EXPECT_TRUE(screen->failed());
    EXPECT_EQ(screen->episodes()->count(), 0);
    screen->handleKey(Qt::Key_Right);
    screen->handleKey(Qt::Key_Return);
    EXPECT_TRUE(pushed.empty());
}

// --- search -----------------------------------------------------------------------------------

class SearchTest : public DetailTest {
protected:
    void loadCatalogue()
    {
        ContentState s;
        s.status = ContentProcessStatus::LOADED;
        // The first three are special categories. News (10), Sports (20) and Adult XXX (30) hold
        // the channels by categoryId. The channel test relies on this order to find the category
        // index after News is hidden.
        s.channelCategories = {CategoryModel::make("recent", "Recent"),       CategoryModel::make("all", "All"),
                               CategoryModel::make("favorites", "Favorites"), CategoryModel::make("10", "News"),
                               CategoryModel::make("20", "Sports"),           CategoryModel::make("30", "Adult XXX")};
        // Category "2", "Adult Movies", holds "Ocean Night", whose opening asks for the PIN.
        s.movieCategories = {CategoryModel::make("all", "All"), CategoryModel::make("1", "Drama"),
                             CategoryModel::make("2", "Adult Movies")};
        s.seriesCategories = {CategoryModel::make("all", "All"), CategoryModel::make("1", "Shows")};
        s.channels = {channel("1", "BBC News", "10"), channel("2", "Sky Sports", "20"), channel("3", "bbc two", "10"),
                      channel("4", "Night Heat", "30"), channel("5", "Eurosport", "20")};
        s.movies = {item("41", "The Night Watch"), item("42", "Amélie"), item("43", "Ocean Night", "2"),
                    item("44", "Sunrise")};
        s.series = {item("1", "Night Shift"), item("2", "Breaking Point")};
        content->set(s);
    }
    SearchScreen* open()
    {
        SearchServices services;
        services.content = content.get();
        services.storage = &storage;
        services.session = session;
        services.dialogs = dialogs.get();
        services.navigator = &navigator;
        auto* screen = new SearchScreen(services);
        navigator.push(screen);
        return screen;
    }
    // Waits for the content bloc first, then for the screen's own searching flag, which can stay
    // set longer when the search runs off the main thread.
    void type(SearchScreen* screen, const QString& text)
    {
        screen->search(text);
        ASSERT_TRUE(waitIdle(*content));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->searching(); }, 5000));
    }
    // One helper per list model type, both reading titles in row order.
    static QStringList titles(ContentListModel* model)
    {
        QStringList out;
        for (int i = 0; i < model->count(); ++i) out << model->at(i)->title;
        return out;
    }
    static QStringList titles(ChannelListModel* model)
    {
        QStringList out;
        for (int i = 0; i < model->count(); ++i) out << model->at(i)->title;
        return out;
    }
};

TEST_F(SearchTest, RowsHoldEveryTitleThatContainsTheText)
{
    loadCatalogue();
    SearchScreen* screen = open();
    struct Case {
        QString text;
        QStringList channels, movies, series;
    };
    // Matching ignores case: "BBC" finds "bbc two", and "É" finds "Amélie". Empty text shows no
    // rows. "t" finds four channels but not "BBC News", and it skips "Amélie" and "Sunrise".
    const std::vector<Case> cases{
        {"", {}, {}, {}},
        {"night", {"Night Heat"}, {"The Night Watch", "Ocean Night"}, {"Night Shift"}},
        {"BBC", {"BBC News", "bbc two"}, {}, {}},
        {"sport", {"Sky Sports", "Eurosport"}, {}, {}},
        {"É", {}, {"Amélie"}, {}},
        {"zzz", {}, {}, {}},
        {"t",
         {"bbc two", "Night Heat", "Sky Sports", "Eurosport"},
         {"The Night Watch", "Ocean Night"},
         {"Night Shift", "Breaking Point"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        type(screen, c.text);
        EXPECT_EQ(screen->searchText(), c.text);
        QStringList channels = titles(screen->channels());
        // Channels are compared as sets, so their order is not checked. Movies and series must
        // match in order.
        EXPECT_EQ(QSet<QString>(channels.begin(), channels.end()), QSet<QString>(c.channels.begin(), c.channels.end()));
        EXPECT_EQ(titles(screen->movies()), c.movies) << "in the catalogue's order";
        EXPECT_EQ(titles(screen->series()), c.series);
    }
    // Back empties the search text for the next visit.
    screen->goBack();
    ASSERT_TRUE(waitIdle(*content));
    EXPECT_EQ(content->state().secondSearchTitle, "");
    EXPECT_EQ(navigator.currentScreen(), "home");
}

TEST_F(SearchTest, ALargeCatalogueIsSearchedOnAWorkerAndOnlyTheNewestAnswerShows)
{
    ContentState s;
    s.status = ContentProcessStatus::LOADED;
    for (int i = 0; i < 15000; ++i)
        s.channels << channel(QString::number(i), QStringLiteral("Channel %1").arg(i), "10");
    for (int i = 0; i < 8000; ++i) s.movies << item(QString::number(i), QStringLiteral("Movie %1").arg(i));
    // The catalogue is larger than kInlineTitles, so the search takes the path meant for large
    // catalogues.
    ASSERT_GT(s.channels.size() + s.movies.size(), SearchScreen::kInlineTitles);
    content->set(s);
    SearchScreen* screen = open();
    // Three searches in a row. The expected counts and text belong to "123" only, so answers to
    // the earlier texts must not be the ones shown.
    screen->search("1");
    screen->search("12");
    screen->search("123");
    ASSERT_TRUE(waitIdle(*content));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->searching(); }, 5000));
    // Every number that contains "123".
    int channels = 0, movies = 0;
    // Counts by brute force over the same titles. For example, 1123 and 12300 contain "123", but
    // 1230 counts and 132 does not.
    for (int i = 0; i < 15000; ++i) channels += QString::number(i).contains("123");
    for (int i = 0; i < 8000; ++i) movies += QString::number(i).contains("123");
    EXPECT_EQ(screen->channelCount(), channels);
    EXPECT_EQ(screen->movieCount(), movies);
    EXPECT_EQ(screen->searchText(), "123");
}

TEST_F(SearchTest, KeysStartOnTheFirstRowWithResultsAndStepBetweenRows)
{
    loadCatalogue();
    SearchScreen* screen = open();
    QSignalSpy toBox(screen, &SearchScreen::searchFocusRequested);
    type(screen, "ight");  // channels: Night Heat; movies: two; series: Night Shift
    // From the search box, Down goes to the first row with results, here the channels, at index 0.
    screen->handleKey(Qt::Key_Down);
    EXPECT_EQ(screen->selectedSectionName(), "channel");
    EXPECT_EQ(screen->selectedIndex(), 0);
    // Down moves to the movies. Right selects the second of its two results and then stays at
    // index 1.
    screen->handleKey(Qt::Key_Down);
    screen->handleKey(Qt::Key_Right);
    EXPECT_EQ(screen->selectedSectionName(), "movie");
    EXPECT_EQ(screen->selectedIndex(), 1);
    screen->handleKey(Qt::Key_Right);  // past the row's end
    EXPECT_EQ(screen->selectedIndex(), 1);
    screen->handleKey(Qt::Key_Down);
    EXPECT_EQ(screen->selectedSectionName(), "series");
    EXPECT_EQ(screen->selectedIndex(), 0) << "a new row starts at its first result";
    screen->handleKey(Qt::Key_Down);  // no row below
    EXPECT_EQ(screen->selectedSectionName(), "series");
    screen->handleKey(Qt::Key_Up);
    screen->handleKey(Qt::Key_Up);
    EXPECT_EQ(screen->selectedSectionName(), "channel");
    // Up from the top row returns the keys to the box, shows the section as "none", and emits one
    // searchFocusRequested.
    screen->handleKey(Qt::Key_Up);  // from the top row to the search box
    EXPECT_EQ(screen->selectedSectionName(), "none");
    EXPECT_EQ(toBox.count(), 1);

    // Without channel results the keys start on the movies.
    type(screen, "sunrise");
    screen->handleKey(Qt::Key_Return);
    EXPECT_EQ(screen->selectedSectionName(), "movie");
    screen->handleKey(Qt::Key_Return);
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0].screen, "detail");
    EXPECT_EQ(pushed[0].args.value("contentType").toString(), "movie");
    EXPECT_EQ(pushed[0].args.value("id").toString(), "44");
}

TEST_F(SearchTest, TheBoxKeepsTheKeyboardItTookFromTheResultsAndFromThePointer)
{
    loadCatalogue();
    SearchScreen* screen = open();
    QSignalSpy toResult(screen, &SearchScreen::itemFocusRequested);
    type(screen, "ight");
    struct Case {
        const char* what;
        bool keepKeyboard;  // the box holds the keyboard
        int index;
        int focusRequests;
    };
    // With keepKeyboard true, a pointer selection moves the highlight but requests no focus. With
    // it false, one itemFocusRequested follows.
    for (const Case& c : {Case{"pointer while the box is typed in", true, 1, 0},
                          Case{"pointer while the results hold the keyboard", false, 0, 1}}) {
        toResult.clear();
        screen->selectItem("movie", c.index, false, c.keepKeyboard);
        EXPECT_EQ(screen->selectedSectionName(), "movie") << c.what;
        EXPECT_EQ(screen->selectedIndex(), c.index) << c.what;
        // Gives a deferred focus request time to arrive before counting.
        QTest::qWait(120);
        EXPECT_EQ(toResult.count(), c.focusRequests) << c.what;
    }
    // Typing right after a key chose a result: the box takes the keyboard before the
    // result's focus move is due, and that move is dropped.
    screen->searchFinished();
    toResult.clear();
    // Down chooses a result and schedules its focus move. searchFinished then runs before that
    // move is due, and the move never arrives.
    screen->handleKey(Qt::Key_Down);
    screen->searchFinished();
    QTest::qWait(120);
    EXPECT_EQ(toResult.count(), 0);
}

TEST_F(SearchTest, AChannelOpensTheLiveBrowserWhereItsListShowsIt)
{
    loadCatalogue();
    // The user hid "News": the browser lists recent, all, favorites, Sports, Adult XXX and
    // orders channels Z-A.
    session->saveString("locked-channels", "10");
    // The stored channel order, read by the live browser's listing.
    storage.saveCoreData("sort-channel-type", "z-a");
    SearchScreen* screen = open();
    type(screen, "sport");                     // Sky Sports, Eurosport (both Sports)
    // Index 1 in the results is Eurosport. The pushed "contents" route arrives later, so the test
    // waits for it.
    screen->select(ContentsType::channel, 1);  // Eurosport
    screen->handleKey(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pushed.empty(); }, 2000));
    EXPECT_EQ(pushed[0].screen, "contents");
    EXPECT_EQ(pushed[0].args.value("contentType").toString(), "channel");
    EXPECT_TRUE(pushed[0].args.value("isFromSearch").toBool());
    EXPECT_EQ(content->state().selectedChannelCategoryIndex, 3) << "Sports, once News is hidden";
    EXPECT_EQ(content->state().selectedChannelIndex, 1) << "Z-A: Sky Sports, Eurosport";

    // A channel of a hidden category is found under "all".
    navigator.pop();
    // "bbc two" is in News, which is hidden, so it is placed under "all" (index 1) at its position
    // in the Z-A order over all five channels.
    type(screen, "bbc two");
    screen->select(ContentsType::channel, 0);
    screen->handleKey(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pushed.size() == 2; }, 2000));
    EXPECT_EQ(content->state().selectedChannelCategoryIndex, 1);
    EXPECT_EQ(content->state().selectedChannelIndex, 3)
        << "Z-A over every channel: Sky Sports, Night Heat, Eurosport, bbc two, BBC News";
}

TEST_F(SearchTest, AResultInAnAdultCategoryAsksForThePin)
{
    loadCatalogue();
    SearchScreen* screen = open();
    // "Ocean Night" is in category "2", and that category's name marks it as adult.
    type(screen, "ocean");  // a harmless title in "Adult Movies"
    // The click opens a PIN prompt and pushes nothing until the code is accepted.
    screen->clickItem("movie", 0);
    EXPECT_TRUE(pushed.empty());
    DialogModel* top = dialogs->top();
    ASSERT_NE(top, nullptr);
    auto* prompt = qobject_cast<PinCodeViewModel*>(top->contentModel);
    ASSERT_NE(prompt, nullptr);
    // The lock code the util repository holds. Submitting it pushes the detail at once, with id
    // 43.
    prompt->setText(util->getLockCode());
    prompt->submit();
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0].args.value("id").toString(), "43");
}

TEST_F(SearchTest, TheTextComesBackAfterASearchFurtherOnEmptiedIt)
{
    loadCatalogue();
    SearchScreen* screen = open();
    type(screen, "night");
    // Opens the detail of "Night Shift", leaving the search screen under it.
    screen->clickItem("series", 0);
    ASSERT_EQ(pushed.size(), 1u);
    // Further on (detail → cast → filmography → Find Movie) another search screen set and
    // then emptied the text.
    content->searchTitle(false, "sunrise");
    content->clearSearch(false);
    ASSERT_TRUE(waitIdle(*content));
    navigator.pop();
    ASSERT_TRUE(waitIdle(*content));
    // On coming back on top, the screen searches again with its own text, "night", and finds the
    // one series again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->searching(); }, 2000));
    EXPECT_EQ(screen->searchText(), "night");
    EXPECT_EQ(screen->seriesCount(), 1);
}

// --- filmography ------------------------------------------------------------------------------

class CastMoviesTest : public DetailTest {
protected:
    // The deadline defaults to 20 s so loads finish well before it. The hanging case passes 50 ms.
    CastMoviesScreen* open(std::chrono::milliseconds deadline = 20s)
    {
        CastMoviesServices services;
        services.content = content.get();
        services.repository = &repository;
        services.dialogs = dialogs.get();
        services.navigator = &navigator;
        services.openUrl = [this](const QUrl& url) {
            opened << url;
            return true;
        };
        services.trailerBaseUrl = "https://video.example";
        services.lookupDeadline = deadline;
        // Opens the filmography of cast member "31", and loadMovies asks the repository for that
        // id.
        auto* screen = new CastMoviesScreen("31", "Ann Actor", services);
        navigator.push(screen);
        screen->loadMovies();
        return screen;
    }
};

TEST_F(CastMoviesTest, FirstMovieHighlightedAndFindMovieSearchesItsTitle)
{
    repository.movies = {castMovie("1", "Sunrise", "k1"), castMovie("2", "Ocean Night")};
    CastMoviesScreen* screen = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading(); }, 2000));
    EXPECT_EQ(repository.movieAsks, QStringList{"31"});
    // The first movie is selected as soon as the list arrives. Its key "k1" gives a trailer, and
    // its "8.0" gives 4.0 stars.
    EXPECT_EQ(screen->selectedMovieIndex(), 0);
    EXPECT_EQ(screen->movieTitle(), "Sunrise");
    EXPECT_TRUE(screen->hasTrailer());
    EXPECT_DOUBLE_EQ(screen->starRating(), 4.0);
    screen->handleKey(Qt::Key_Right);
    EXPECT_EQ(screen->movieTitle(), "Ocean Night");
    EXPECT_FALSE(screen->hasTrailer());
    // "Ocean Night" is the last movie, so Right keeps index 1.
    screen->handleKey(Qt::Key_Right);
    EXPECT_EQ(screen->selectedMovieIndex(), 1);
    // Find Movie pushes one search route with the selected title as secondSearchTitle. The second
    // Return pushes nothing while the search screen is on top.
    screen->handleKey(Qt::Key_Return);
    screen->handleKey(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pushed.empty(); }, 2000));
    EXPECT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0].screen, "search");
    EXPECT_EQ(content->state().secondSearchTitle, "Ocean Night");
    navigator.pop();
    EXPECT_TRUE(screen->canNavigate());
}

TEST_F(CastMoviesTest, NoMoviesOrNoAnswerEndsTheLoadingWithNothingToFind)
{
    // The repository's movie list is empty, so loading ends with no selection (-1).
    CastMoviesScreen* empty = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !empty->isLoading(); }, 2000));
    EXPECT_EQ(empty->selectedMovieIndex(), -1);
    empty->handleKey(Qt::Key_Return);
    empty->handleKey(Qt::Key_Right);
    // Gives any deferred push time to arrive before checking that none came.
    QTest::qWait(80);
    EXPECT_TRUE(pushed.empty());
    navigator.pop();

    // A lookup that hangs past the deadline: the loading ends with a notice; a late
    // answer still fills the row.
    repository.movies = {castMovie("1", "Sunrise")};
    // The 300 ms answer outlasts the 50 ms deadline. Loading ends with the failure toast and an
    // empty row, and the late answer still fills the row with "Sunrise".
    repository.moviesDelay = 300ms;
    CastMoviesScreen* hanging = open(50ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hanging->isLoading(); }, 1000));
    EXPECT_EQ(hanging->movies()->count(), 0);
    EXPECT_TRUE(toasts.contains("Failed to load the details"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return hanging->movies()->count() == 1; }, 2000));
    EXPECT_EQ(hanging->movieTitle(), "Sunrise");
}

}  // namespace
