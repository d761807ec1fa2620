// The content state: its equality rules, the status pairs of every handler, the marks it
// writes and reads back through a fresh load, and clearing history.
#include "blocs/content/content_bloc.h"

#include <QCoroTimer>
#include <QTest>

#include <functional>

#include "blocs/content/tests/bloc_test_support.h"
#include "repositories/tests/box_faults.h"
#include "repositories/content/content_repository.h"
#include "repositories/player_repository.h"

using S = ContentProcessStatus;

namespace {

// A record whose id and title are both `id`. The slow repository below uses the playlist URL as
// the id, so a test can tell which load wrote the state.
ContentPtr movie(const QString& id)
{
    auto m = std::make_shared<ContentModel>();
    m->id = id;
    m->title = id;
    return m;
}

// A loaded state used as the base of the equality table: one "ALL" category per section, movies
// "1" and "2", series "3" and one channel. Each case changes a copy of it.
ContentState sampleState()
{
    ContentState s;
    s.status = S::LOADED;
    s.movieCategories = {CategoryModel::make("all", "ALL")};
    s.seriesCategories = {CategoryModel::make("all", "ALL")};
    s.channelCategories = {CategoryModel::make("all", "ALL")};
    s.movies = {movie("1"), movie("2")};
    s.series = {movie("3")};
    s.channels = {std::make_shared<ChannelModel>()};
    return s;
}

// Adds the saved catalogue and a fresh reload to the temporary storage. The `repo` and `player`
// members serve every bloc a test builds directly.
class ContentBlocTest : public TempStorage {
protected:
    // Seeds the session with one category per section, movies 7, 8 and 9 in category "5", series 3
    // and 4 in "6", and channels 11 and 12 in "1". Only the first key goes through saveFresh,
    // which also sets the update date an hour back so the whole saved catalogue is read without a
    // request. The load test expects four categories per section from the one saved here.
    void saveCatalogue()
    {
        saveFresh("saved-movie-categories", R"([{"category_id":"5","category_name":"Drama"}])");
        session->saveString("saved-series-categories", R"([{"category_id":"6","category_name":"Kids"}])");
        session->saveString("saved-channel-categories", R"([{"category_id":"1","category_name":"News"}])");
        session->saveString("saved-movies", R"([{"stream_id":7,"name":"Seven","category_id":"5"},
                                                   {"stream_id":8,"name":"Eight","category_id":"5"},
                                                   {"stream_id":9,"name":"Nine","category_id":"5"}])");
        session->saveString("saved-series", R"([{"series_id":3,"name":"Show","category_id":"6"},
                                                   {"series_id":4,"name":"Other","category_id":"6"}])");
        session->saveString("saved-channels", R"([{"stream_id":11,"name":"One","category_id":"1"},
                                                     {"stream_id":12,"name":"Two","category_id":"1"}])");
    }

    // A new container and service over the same storage, as after a restart.
    ContentState freshLoad()
    {
        // Builds its own repository, player and bloc, so anything it finds (marks, cleared
        // history) can only have come from the shared storage and session. It uses EXPECT rather
        // than ASSERT because gtest's ASSERT macros return void and this function returns a state.
        ContentRepository repo(&storage);
        PlayerRepository player;
        ContentBloc bloc(&repo, &player, &storage);
        bloc.setSession(session);
        bloc.loadContents();
        EXPECT_TRUE(waitIdle(bloc));
        return bloc.state();
    }

    // A default member initializer, so the repository is built over the fixture's storage member,
    // which is declared before it in TempStorage.
    ContentRepository repo{&storage};
    PlayerRepository player;
};

// Returns the first record whose id matches, or a default-constructed (null) pointer. Callers
// dereference the result at once, so an id missing from the list ends the test with a crash rather
// than a failed expectation.
template <class List>
auto byId(const List& list, const QString& id)
{
    for (const auto& r : list)
        if (r->id == id) return r;
    return typename List::value_type();
}

}  // namespace

// The table shows that lists compare by the records they point to. A copy of a list holding the
// same pointers is equal, but a new record with the same id and title is not. secondSearchTitle,
// programs and selectedProgramIndex make no difference to equality.
TEST(ContentState, EqualityLeavesOutTheSecondSearchTheProgrammesAndTheirSelection)
{
    const ContentState base = sampleState();
    struct Case {
        const char* change;
        std::function<void(ContentState&)> apply;
        bool equal;
    };
    const Case cases[] = {
        {"nothing", [](ContentState&) {}, true},
        {"a copy of a list with the same records", [](ContentState& s) { s.movies = ContentList(s.movies); }, true},
        {"secondSearchTitle", [](ContentState& s) { s.secondSearchTitle = "x"; }, true},
        {"programs", [](ContentState& s) { s.programs = ProgramList{std::make_shared<ProgramModel>()}; }, true},
        {"selectedProgramIndex", [](ContentState& s) { s.selectedProgramIndex = 3; }, true},
        {"status", [](ContentState& s) { s.status = S::SEARCHED; }, false},
        {"searchTitle", [](ContentState& s) { s.searchTitle = "x"; }, false},
        {"selectedChannelCategoryIndex", [](ContentState& s) { s.selectedChannelCategoryIndex = 0; }, false},
        {"selectedChannelIndex", [](ContentState& s) { s.selectedChannelIndex = 0; }, false},
        {"an equal-looking but different record", [](ContentState& s) { s.movies[0] = movie("1"); }, false},
        {"movieCategories", [](ContentState& s) { s.movieCategories.append(CategoryModel::make("5", "5")); }, false},
        {"seriesCategories", [](ContentState& s) { s.seriesCategories.clear(); }, false},
        {"channelCategories", [](ContentState& s) { s.channelCategories.clear(); }, false},
        {"series", [](ContentState& s) { s.series.append(movie("4")); }, false},
        {"channels", [](ContentState& s) { s.channels.clear(); }, false},
    };
    // Each case starts from its own copy of `base`, so no change carries over into the next case.
    for (const Case& c : cases) {
        ContentState changed = base;
        c.apply(changed);
        EXPECT_EQ(changed == base, c.equal) << c.change;
    }
    // The text names only the status, in the form "state is {ContentProcessStatus.<status>}".
    EXPECT_EQ(base.toString(), "state is {ContentProcessStatus.LOADED}");
}

TEST_F(ContentBlocTest, LoadsTheSixListsInOrderAndResetsTheSectionSearch)
{
    saveCatalogue();
    ContentBloc bloc(&repo, &player, &storage);
    bloc.setSession(session);
    // A section search is set before loading, so the test can check that the load resets it to "".
    bloc.searchTitle(true, "old");
    ASSERT_TRUE(waitIdle(bloc));
    // The recorder is made after the search has finished, so only the load's two states are
    // recorded.
    StateRecorder<ContentBloc, ContentState> rec(bloc);
    bloc.loadContents();
    ASSERT_TRUE(waitIdle(bloc));

    EXPECT_EQ(rec.statuses<S>(), (std::vector<S>{S::LOADING, S::LOADED}));
    // The LOADING state already has empty lists; the catalogue arrives only with LOADED.
    EXPECT_TRUE(rec.states[0].movies.isEmpty());
    const ContentState& s = bloc.state();
    EXPECT_EQ(s.searchTitle, "");
    EXPECT_EQ(s.movieCategories.size(), 4);
    EXPECT_EQ(s.seriesCategories.size(), 4);
    EXPECT_EQ(s.channelCategories.size(), 4);
    EXPECT_EQ(s.movies.size(), 3);
    EXPECT_EQ(s.series.size(), 2);
    EXPECT_EQ(s.channels.size(), 2);
}

// A playlist file that cannot be read still ends in LOADED, with all six lists empty, not in a
// failure status.
TEST_F(ContentBlocTest, AnM3uPlaylistThatCannotBeReadLoadsSixEmptyLists)
{
    ContentBloc bloc(&repo, &player, &storage);
    bloc.setSession(session);
    bloc.loadContents("file:///no/such/playlist.m3u");
    ASSERT_TRUE(waitIdle(bloc));
    const ContentState& s = bloc.state();
    EXPECT_EQ(s.status, S::LOADED);
    EXPECT_TRUE(s.movieCategories.isEmpty() && s.seriesCategories.isEmpty() && s.channelCategories.isEmpty());
    EXPECT_TRUE(s.movies.isEmpty() && s.series.isEmpty() && s.channels.isEmpty());
}

// The steps run in order on one bloc. Each step's expected indices come from the steps before it.
// For example, after category 2 and item 4, choosing category 3 gives (3, -1).
TEST_F(ContentBlocTest, SelectionsEmitOnlyWhenTheIndexChangesAndACategoryResetsTheItem)
{
    ContentBloc bloc(&repo, &player, &storage);
    bloc.setSession(session);
    struct Step {
        bool isCategory;
        int index;
        bool emits;
        S status;
        int category, item;
    };
    const Step steps[] = {
        {true, 2, true, S::SELECTED_CATEGORY, 2, -1},   {false, 4, true, S::SELECTED_CONTENT, 2, 4},
        {false, 4, false, S::SELECTED_CONTENT, 2, 4},  // the same item: nothing
        {true, 2, false, S::SELECTED_CONTENT, 2, 4},   // the same category: nothing
        {true, 3, true, S::SELECTED_CATEGORY, 3, -1},  // another category drops the item
        {true, -1, true, S::SELECTED_CATEGORY, -1, -1},
    };
    // A new recorder per step, so `emits` counts only the states of that step. A step that emits
    // nothing leaves the status of the step before it.
    for (const Step& step : steps) {
        StateRecorder<ContentBloc, ContentState> rec(bloc);
        bloc.selectChannel(step.isCategory, step.index);
        ASSERT_TRUE(waitIdle(bloc));
        SCOPED_TRACE(testing::Message() << (step.isCategory ? "category " : "item ") << step.index);
        EXPECT_EQ(rec.states.size(), step.emits ? 1u : 0u);
        EXPECT_EQ(bloc.state().status, step.status);
        EXPECT_EQ(bloc.state().selectedChannelCategoryIndex, step.category);
        EXPECT_EQ(bloc.state().selectedChannelIndex, step.item);
    }
}

TEST_F(ContentBlocTest, SearchesPassThroughSearchAndClearingTheSectionSearchDropsTheSelections)
{
    ContentBloc bloc(&repo, &player, &storage);
    bloc.setSession(session);
    StateRecorder<ContentBloc, ContentState> rec(bloc);
    // `true` is the section search, which writes searchTitle; `false` is the second search, which
    // writes secondSearchTitle.
    bloc.searchTitle(true, "abc");
    ASSERT_TRUE(waitIdle(bloc));
    EXPECT_EQ(rec.statuses<S>(), (std::vector<S>{S::SEARCH, S::SEARCHED}));
    EXPECT_EQ(bloc.state().searchTitle, "abc");

    bloc.searchTitle(false, "cast title");
    ASSERT_TRUE(waitIdle(bloc));
    EXPECT_EQ(bloc.state().secondSearchTitle, "cast title");
    EXPECT_EQ(bloc.state().searchTitle, "abc");

    // The two selections and the clearing are queued without waiting between them; the handlers
    // run them in the order they were added.
    bloc.selectChannel(true, 2);
    bloc.selectChannel(false, 5);
    bloc.clearSearch(false);  // leaving the search screen keeps the selections
    ASSERT_TRUE(waitIdle(bloc));
    EXPECT_EQ(bloc.state().secondSearchTitle, "");
    EXPECT_EQ(bloc.state().searchTitle, "abc");
    EXPECT_EQ(bloc.state().selectedChannelCategoryIndex, 2);
    EXPECT_EQ(bloc.state().selectedChannelIndex, 5);

    bloc.searchTitle(false, "again");
    ASSERT_TRUE(waitIdle(bloc));
    // The recorder is emptied after the second search so that only the states of clearSearch(true)
    // are compared.
    rec.clear();
    bloc.clearSearch(true);  // leaving a section screen
    ASSERT_TRUE(waitIdle(bloc));
    EXPECT_EQ(rec.statuses<S>(), (std::vector<S>{S::SEARCH, S::SEARCHED}));
    EXPECT_EQ(bloc.state().searchTitle, "");
    EXPECT_EQ(bloc.state().secondSearchTitle, "again");
    // Clearing the section search also resets both channel selections to -1, but it keeps the
    // second search's text.
    EXPECT_EQ(bloc.state().selectedChannelCategoryIndex, -1);
    EXPECT_EQ(bloc.state().selectedChannelIndex, -1);
}

TEST_F(ContentBlocTest, KeysFasterThanTheSearchPauseEndWithTheLastText)
{
    ContentBloc bloc(&repo, &player, &storage);
    bloc.setSession(session);
    QStringList seen;
    QObject::connect(&bloc, &BlocBase::stateChanged, &bloc, [&] { seen << bloc.state().secondSearchTitle; });
    // Three texts queued in a row with no wait between them. Only the last text has to reach the
    // state and the listeners.
    for (const char* text : {"n", "ni", "nig"}) bloc.searchTitle(false, text);
    ASSERT_TRUE(waitIdle(bloc));
    EXPECT_EQ(bloc.state().secondSearchTitle, "nig");
    EXPECT_EQ(seen.last(), "nig") << "listeners are told of the last text";
    // A text followed at once by a clearing must not come back after the clearing: the final text
    // is "".
    bloc.searchTitle(false, "ni");
    bloc.clearSearch(false);
    ASSERT_TRUE(waitIdle(bloc));
    EXPECT_EQ(bloc.state().secondSearchTitle, "");
    EXPECT_EQ(seen.last(), "");
}

TEST_F(ContentBlocTest, MarksReplaceTheRecordsWithCopiesAndComeBackWithAFreshLoad)
{
    saveCatalogue();
    ContentBloc bloc(&repo, &player, &storage);
    bloc.setSession(session);
    bloc.loadContents();
    ASSERT_TRUE(waitIdle(bloc));
    const ContentState loaded = bloc.state();

    // The marks are queued together. Each one passes a LIKE/LIKED or WATCH/WATCHED pair, and the
    // resume position uses the WATCH pair.
    StateRecorder<ContentBloc, ContentState> rec(bloc);
    bloc.liked(ContentsType::movie, "7", true);
    bloc.liked(ContentsType::series, "4", true);
    bloc.liked(ContentsType::channel, "12", true);
    bloc.watched(ContentsType::movie, "8");
    bloc.watched(ContentsType::channel, "11");
    bloc.addToContinueMovies("9", 0.4);
    ASSERT_TRUE(waitIdle(bloc));
    EXPECT_EQ(rec.statuses<S>(), (std::vector<S>{S::LIKE, S::LIKED, S::LIKE, S::LIKED, S::LIKE, S::LIKED, S::WATCH,
                                                 S::WATCHED, S::WATCH, S::WATCHED, S::WATCH, S::WATCHED}));

    // The state holds changed copies; the records of the state before the marks (which a
    // worker may still be reading) are as they were.
    EXPECT_TRUE(byId(bloc.state().movies, "7")->liked);
    // `loaded` holds the pointers of the state before the marks. The new flags show only through
    // the current state.
    EXPECT_TRUE(byId(bloc.state().movies, "8")->watched);
    EXPECT_DOUBLE_EQ(byId(bloc.state().movies, "9")->progress, 0.4);
    EXPECT_FALSE(byId(loaded.movies, "7")->liked);
    EXPECT_FALSE(byId(loaded.movies, "8")->watched);
    EXPECT_DOUBLE_EQ(byId(loaded.movies, "9")->progress, 0.0);
    // The stored formats as written here. A favourite is added as "," plus the id, and a watched
    // mark as the id plus ",". A resume entry is the id, "-", the progress with two decimals, then
    // ",". So movie 9 at 0.4 is stored as "9-0.40,".
    EXPECT_EQ(session->getString("favorite-movies"), ",7");
    EXPECT_EQ(session->getString("watched-movies"), "8,");
    EXPECT_EQ(session->getString("continue-watch-movies"), "9-0.40,");

    // A bloc built from scratch reads each mark back from the session. Movie 8 shows that the
    // flags do not leak into one another: it is watched, not liked.
    const ContentState again = freshLoad();
    EXPECT_TRUE(byId(again.movies, "7")->liked);
    EXPECT_FALSE(byId(again.movies, "8")->liked);
    EXPECT_TRUE(byId(again.movies, "8")->watched);
    EXPECT_DOUBLE_EQ(byId(again.movies, "9")->progress, 0.4);
    EXPECT_TRUE(byId(again.series, "4")->liked);
    EXPECT_TRUE(byId(again.channels, "12")->liked);
    EXPECT_TRUE(byId(again.channels, "11")->watched);
    EXPECT_FALSE(byId(again.channels, "12")->watched);

    // A mark a record already has (a channel played again, a favourite set twice, the same
    // resume position) leaves the list as it is: no copy of the whole list for nothing.
    // The mark is still stored, as a channel played again moves up the recent list.
    const ContentState marked = bloc.state();
    // Marks the records already carry: channel 11 watched, channel 12 liked, movie 9 at 0.4.
    bloc.watched(ContentsType::channel, "11");
    bloc.liked(ContentsType::channel, "12", true);
    bloc.addToContinueMovies("9", 0.4);
    ASSERT_TRUE(waitIdle(bloc));
    // constData compares the lists' shared buffers. Equal pointers mean the list was not copied at
    // all, not merely that it holds equal records.
    EXPECT_EQ(bloc.state().channels.constData(), marked.channels.constData());
    EXPECT_EQ(bloc.state().movies.constData(), marked.movies.constData());
    // watched-channels is still "11,": the repeated watched mark was written again without adding
    // a second entry.
    EXPECT_EQ(session->getString("watched-channels"), "11,");
}

namespace {
// Collects every toast message, so the test can count the notices.
class FakeDialogs : public DialogPort {
public:
    QStringList toasts;
    void showToast(const QString& message) override { toasts << message; }
};
}  // namespace

// A mark or a history change the disk refuses is in force for this run, and the user is
// told; one the disk takes says nothing.
TEST_F(ContentBlocTest, AChangeTheDiskRefusesShowsTheNotice)
{
    saveCatalogue();
    ContentBloc bloc(&repo, &player, &storage);
    bloc.setSession(session);
    FakeDialogs dialogs;
    // The bloc gets its own dialog sink here, which is where the save-failure notice is sent.
    bloc.setDialogs(&dialogs);
    bloc.loadContents();
    ASSERT_TRUE(waitIdle(bloc));
    struct Case {
        const char* name;
        std::function<void()> change;
        const char* key;
        const char* stored;  // in memory, written or not
    };
    const Case cases[] = {
        {"favourite", [&] { bloc.liked(ContentsType::movie, "7", true); }, "favorite-movies", ",7"},
        {"watched", [&] { bloc.watched(ContentsType::channel, "11"); }, "watched-channels", "11,"},
        {"resume position", [&] { bloc.addToContinueMovies("9", 0.4); }, "continue-watch-movies", "9-0.40,"},
        {"history cleared", [&] { bloc.clearLocalContent(ContentsType::movie, {"9"}); }, nullptr, nullptr},
    };
    // The cases run one after another on the same loaded bloc. Each waits for its own notice
    // before the faults are lifted at the end of the inner block.
    for (const Case& c : cases) {
        dialogs.toasts.clear();
        {
            // While this object lives, box writes fail. A change made in this scope therefore gets
            // a refused save.
            BoxFaults faults({boxstore::FileOp::Write});
            c.change();
            ASSERT_TRUE(waitIdle(bloc)) << c.name;
            // waitIdle is not enough here: the save's answer, and so the toast, can arrive after
            // the handlers have finished. The test polls the toast list for up to 5 seconds.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.toasts.isEmpty(); }, 5000)) << c.name;
        }
        EXPECT_EQ(dialogs.toasts, QStringList{"Could not save the change"}) << c.name;
        if (c.key) {
            // The session still holds the new value after the refused write, so the change stays
            // in force for this run. The history case has no key to check, so it is skipped here.
            EXPECT_EQ(session->getString(c.key), c.stored) << c.name;
        }
    }
    dialogs.toasts.clear();
    // With the faults gone, this like is stored and appended after 7, giving ",7,8".
    bloc.liked(ContentsType::movie, "8", true);
    ASSERT_TRUE(waitIdle(bloc));
    storage.flush();  // the writer has reported the last one (the refused ones stay missing)
    // A short extra wait gives a late toast the chance to arrive before the test checks that there
    // is none.
    QTest::qWait(50);
    EXPECT_TRUE(dialogs.toasts.isEmpty());
    EXPECT_EQ(session->getString("favorite-movies"), ",7,8");
}

TEST_F(ContentBlocTest, LikingTwiceTogglesTheStoredFavouriteAndKeepsTheFlagAsSent)
{
    saveCatalogue();
    ContentBloc bloc(&repo, &player, &storage);
    bloc.setSession(session);
    bloc.loadContents();
    ASSERT_TRUE(waitIdle(bloc));
    bloc.liked(ContentsType::movie, "7", true);
    ASSERT_TRUE(waitIdle(bloc));
    bloc.liked(ContentsType::movie, "7", true);
    ASSERT_TRUE(waitIdle(bloc));
    // The second like with `true` removes the stored favourite, but the record's flag keeps the
    // value that was sent.
    EXPECT_EQ(session->getString("favorite-movies"), "");
    EXPECT_TRUE(byId(bloc.state().movies, "7")->liked);

    // A kind without a list in the state passes LIKE and stops there.
    StateRecorder<ContentBloc, ContentState> rec(bloc);
    // Episodes have no list in this state. The stored id has the "series-episode" form, and only
    // LIKE is emitted.
    bloc.liked(ContentsType::episode, "3-31", true);
    ASSERT_TRUE(waitIdle(bloc));
    EXPECT_EQ(rec.statuses<S>(), (std::vector<S>{S::LIKE}));
}

TEST_F(ContentBlocTest, ClearingHistoryRemovesWatchedMarksAndResumePositions)
{
    saveCatalogue();
    // Seeded history: watched ids, resume entries in the form "id-progress", episode entries in
    // the form "series-episode", and an episode resume entry in the form
    // "series:episode-progress".
    session->saveString("watched-movies", "7,8,9");
    session->saveString("continue-watch-movies", "7-0.40,9-0.50,8-0.20");
    session->saveString("watched-series", "3,4");
    session->saveString("watched-episods", "3-31,4-41,3-32");
    session->saveString("continue-watch-episods", "3:31-0.50");
    session->saveString("watched-channels", "11,12");

    ContentBloc bloc(&repo, &player, &storage);

    bloc.setSession(session);
    bloc.loadContents();
    ASSERT_TRUE(waitIdle(bloc));
    ASSERT_DOUBLE_EQ(byId(bloc.state().movies, "7")->progress, 0.4);

    StateRecorder<ContentBloc, ContentState> rec(bloc);
    // Clearing movies 7 and 8 turns "7,8,9" into "9", and drops the resume entries of 7 and 8.
    // Clearing series 3 drops 3 from watched-series and every "3-…" entry from watched-episods,
    // but the episode resume entry "3:31-0.50" stays.
    bloc.clearLocalContent(ContentsType::movie, {"7", "8"});
    bloc.clearLocalContent(ContentsType::series, {"3"});
    bloc.clearLocalContent(ContentsType::channel, {"11"});
    ASSERT_TRUE(waitIdle(bloc));
    EXPECT_EQ(rec.statuses<S>(), (std::vector<S>{S::CLEAR, S::CLEARED, S::CLEAR, S::CLEARED, S::CLEAR, S::CLEARED}));

    EXPECT_EQ(session->getString("watched-movies"), "9");
    EXPECT_EQ(session->getString("continue-watch-movies"), "9-0.50");
    EXPECT_EQ(session->getString("watched-series"), "4");
    EXPECT_EQ(session->getString("watched-episods"), "4-41");
    EXPECT_EQ(session->getString("continue-watch-episods"), "3:31-0.50") << "episode resume entries stay";
    EXPECT_EQ(session->getString("watched-channels"), "12");

    const ContentState& s = bloc.state();
    // The state's records follow the stored change: 7 loses both its mark and its position, while
    // 9 keeps its own.
    EXPECT_FALSE(byId(s.movies, "7")->watched);
    EXPECT_DOUBLE_EQ(byId(s.movies, "7")->progress, 0.0);
    EXPECT_TRUE(byId(s.movies, "9")->watched);
    EXPECT_DOUBLE_EQ(byId(s.movies, "9")->progress, 0.5);
    EXPECT_FALSE(byId(s.series, "3")->watched);
    EXPECT_TRUE(byId(s.series, "4")->watched);
    EXPECT_FALSE(byId(s.channels, "11")->watched);

    const ContentState again = freshLoad();
    EXPECT_FALSE(byId(again.movies, "8")->watched);
    EXPECT_DOUBLE_EQ(byId(again.movies, "7")->progress, 0.0);
    EXPECT_FALSE(byId(again.series, "3")->watched);

    // Nothing selected: nothing removed.
    bloc.clearLocalContent(ContentsType::movie, {});
    ASSERT_TRUE(waitIdle(bloc));
    EXPECT_EQ(session->getString("watched-movies"), "9");
}

TEST_F(ContentBlocTest, ProgrammesAloneStillProduceNewStatesAndANewListDropsTheSelection)
{
    ContentBloc bloc(&repo, &player, &storage);
    bloc.setSession(session);
    const ProgramList day = {std::make_shared<ProgramModel>(), std::make_shared<ProgramModel>()};
    StateRecorder<ContentBloc, ContentState> rec(bloc);
    bloc.updatePrograms(day);
    // The selection is queued right after the update, without a wait, and is handled after it.
    bloc.selectProgram(1);
    ASSERT_TRUE(waitIdle(bloc));
    EXPECT_EQ(rec.statuses<S>(),
              (std::vector<S>{S::UPDATE_PROGRAMS, S::UPDATED_PROGRAMS, S::SELECT_PROGRAM, S::SELECTED_PROGRAM}));
    ASSERT_TRUE(bloc.state().programs.has_value());
    EXPECT_EQ(bloc.state().programs->size(), 2);
    EXPECT_EQ(bloc.state().selectedProgramIndex, 1);

    // A new programme list, even an empty one, sets the selection back to -1. `programs` then
    // holds an empty list rather than no value.
    bloc.updatePrograms({});
    ASSERT_TRUE(waitIdle(bloc));
    EXPECT_EQ(bloc.state().selectedProgramIndex, -1);
    EXPECT_TRUE(bloc.state().programs->isEmpty());
}

TEST_F(ContentBlocTest, ClearEmptiesTheListsAndKeepsSearchesAndSelections)
{
    saveCatalogue();
    ContentBloc bloc(&repo, &player, &storage);
    bloc.setSession(session);
    bloc.loadContents();
    bloc.searchTitle(true, "x");
    ASSERT_TRUE(waitIdle(bloc));
    // The selection is queued without a wait and handled before the clearing.
    bloc.selectChannel(true, 1);
    bloc.clear();
    ASSERT_TRUE(waitIdle(bloc));
    const ContentState& s = bloc.state();
    // clear() sets INIT and empties the lists, but keeps searchTitle and the channel category
    // selection.
    EXPECT_EQ(s.status, S::INIT);
    EXPECT_TRUE(s.movies.isEmpty() && s.series.isEmpty() && s.channels.isEmpty() && s.movieCategories.isEmpty());
    EXPECT_EQ(s.searchTitle, "x");
    EXPECT_EQ(s.selectedChannelCategoryIndex, 1);
}

namespace {

// Serves a named M3U "playlist" after a delay, to overtake one load with another.
class SlowRepository : public ContentRepository {
public:
    using ContentRepository::ContentRepository;
    // A URL containing "slow" waits 120 ms and any other waits 10 ms. Either way it yields one
    // movie whose id is the URL, so the test can see which load's result is in the state.
    QCoro::Task<M3uContents> parseM3U(QString url, SessionPtr) override
    {
        const bool slow = url.contains(QLatin1String("slow"));
        co_await QCoro::sleepFor(std::chrono::milliseconds(slow ? 120 : 10));
        M3uContents out;
        out.ok = true;
        out.lists.movies = {movie(url)};
        co_return out;
    }
};

}  // namespace

TEST_F(ContentBlocTest, AnOvertakenLoadDoesNotReplaceTheNewerCatalogue)
{
    SlowRepository slow(&storage);
    ContentBloc bloc(&slow, &player, &storage);
    bloc.setSession(session);
    StateRecorder<ContentBloc, ContentState> rec(bloc);
    // The slow load starts first and finishes last. Only the fast, newer load may write the
    // catalogue, and the recorder sees a single LOADING/LOADED pair.
    bloc.loadContents("http://a/slow");
    bloc.loadContents("http://b/fast");
    ASSERT_TRUE(waitIdle(bloc));
    ASSERT_EQ(bloc.state().movies.size(), 1);
    EXPECT_EQ(bloc.state().movies[0]->id, "http://b/fast");
    EXPECT_EQ(rec.statuses<S>(), (std::vector<S>{S::LOADING, S::LOADED}));

    // A playlist deleted while its catalogue loads stays empty.
    bloc.loadContents("http://a/slow");
    // The clearing comes while the slow load is still waiting. When that load finishes, it must
    // not refill the cleared state.
    bloc.clear();
    ASSERT_TRUE(waitIdle(bloc));
    EXPECT_EQ(bloc.state().status, S::INIT);
    EXPECT_TRUE(bloc.state().movies.isEmpty());
}

// Runs every test under a QCoreApplication, which the blocs' signals and timers need.
int main(int argc, char** argv)
{
    return runAllTests(argc, argv);
}
