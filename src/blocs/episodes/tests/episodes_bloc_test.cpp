// The episodes state: seasons and episodes from both shapes of the provider's details, the
// failures that end a load, the marks of an episode and of its series, and the selection pair.
#include "blocs/episodes/episodes_bloc.h"

#include "blocs/content/content_bloc.h"
#include "blocs/content/tests/bloc_test_support.h"
#include "repositories/content/content_repository.h"
#include "repositories/player_repository.h"

using E = EpisodesProcessStatus;

namespace {

// Each call builds a fresh record, so loads in one test share no ContentModel. The expected ids
// "3-…", the untitled "Show-3" and the fallback "icon.png" all come from these three fields.
ContentPtr show()
{
    auto s = std::make_shared<ContentModel>();
    s->id = "3";
    s->title = "Show";
    s->icon = "icon.png";
    return s;
}

// Season titles in state order, so an assertion checks the order the reader produced.
QStringList titles(const SeasonList& seasons)
{
    QStringList out;
    for (const auto& s : seasons) out << s->title;
    return out;
}

// Episode ids in state order; every season's episodes sit in one list, so this order also shows
// the season order.
QStringList ids(const EpisodeList& episodes)
{
    QStringList out;
    for (const auto& e : episodes) out << e->id;
    return out;
}

// Seasons listed by the provider: three, of which only two have episodes.
const char* kObjectShape = R"({
  "seasons": [{"name":"First","season_number":1,"cover":"c1.png"},
              {"name":"Second","season_number":2,"cover":"c2.png"},
              {"name":"Third","season_number":3,"cover":"c3.png"}],
  "info": {"name":"Show"},
  "episodes": {
    "2": [{"id":"201","episode_num":1,"season":2,"title":"Return","info":{"overview":"back","movie_image":"e201.png"}}],
    "1": [{"id":"101","episode_num":1,"season":1,"title":"Pilot","container_extension":"mkv"},
          {"id":"102","episode_num":3,"season":"1","title":""}]
  }})";

// Each group's season comes from its first episode. "3", given as text, matches the listed season
// Third; 5 is not listed, so it becomes "Season 5" with the series' icon. Episode 501's numeric
// overview checks that a non-text value reads as empty.
const char* kListShape = R"({
  "seasons": [{"name":"Third","season_number":3,"cover":"c3.png"}],
  "episodes": [[{"id":"301","season":"3","episode_num":1}],
               [{"id":"501","season":5,"episode_num":1,"info":{"overview":7,"movie_image":"e501.png"}}]]})";

// The tests use the storage, session and saveFresh the fixture base provides. The player is a real
// PlayerRepository, so marks end up in the session and can be read back with getString.
class EpisodesTest : public TempStorage {
protected:
    PlayerRepository player;
};

}  // namespace

// Changing only the two selections keeps the states equal. A different searchTitle breaks
// equality, and so does a new, default-built EpisodeModel in place of the old one, because records
// compare by pointer.
TEST(EpisodesState, EqualityLeavesOutTheSelections)
{
    EpisodesState a;
    a.status = E::LOADED;
    a.episodes = {std::make_shared<EpisodeModel>()};
    EpisodesState b = a;
    b.selectedSeasonIndex = 4;
    b.selectedEpisodeIndex = 2;
    EXPECT_TRUE(a == b);
    b.searchTitle = "x";
    EXPECT_FALSE(a == b);
    b = a;
    b.episodes = {std::make_shared<EpisodeModel>()};
    EXPECT_FALSE(a == b) << "records compare by identity";
    EXPECT_EQ(a.toString(), "state is {EpisodsProcessStatus.LOADED}");
}

// The details list the "2" group before "1", and the seasons come out Second then First. Third is
// listed with no episodes and does not appear at all.
TEST_F(EpisodesTest, EpisodesKeyedBySeasonGiveTheirSeasonsInKeyOrder)
{
    EpisodesBloc bloc(&player, &storage);
    bloc.setSession(session);
    StateRecorder<EpisodesBloc, EpisodesState> rec(bloc);
    bloc.loadEpisodes(show(), kObjectShape);
    ASSERT_TRUE(waitIdle(bloc));
    // The recorder is attached before the load, so it sees both the LOADING and the LOADED state.
    EXPECT_EQ(rec.statuses<E>(), (std::vector<E>{E::LOADING, E::LOADED}));

    const EpisodesState& s = bloc.state();
    EXPECT_EQ(titles(s.seasons), (QStringList{"Second", "First"})) << "the groups' order, not the listed seasons'";
    EXPECT_EQ(ids(s.episodes), (QStringList{"201", "101", "102"}));
    ASSERT_EQ(s.episodes.size(), 3);
    EXPECT_EQ(s.episodes[0]->overview, "back");
    EXPECT_EQ(s.episodes[0]->icon, "e201.png");
    EXPECT_EQ(s.episodes[0]->seriesId, "3");
    // Without "info" the picture is the cover of the season named by the same text; a
    // number never matches, so the series' icon is used.
    EXPECT_EQ(s.episodes[1]->icon, "icon.png");
    EXPECT_EQ(s.episodes[1]->extension, "mkv");
    EXPECT_EQ(s.episodes[1]->title, "Pilot");
    // Episode 102 gives its season as the text "1", which matches season 1 and takes cover c1.png.
    // Its empty title becomes series title, "-", episode_num 3, and with no container_extension
    // the extension is mp4.
    EXPECT_EQ(s.episodes[2]->icon, "c1.png");
    EXPECT_EQ(s.episodes[2]->title, "Show-3") << "untitled: the series' title, \"-\" and the episode number";
    EXPECT_EQ(s.episodes[2]->extension, "mp4");
}

TEST_F(EpisodesTest, AListOfListsIsGroupedByEachFirstEpisodesSeason)
{
    EpisodesBloc bloc(&player, &storage);
    bloc.setSession(session);
    bloc.loadEpisodes(show(), kListShape);
    ASSERT_TRUE(waitIdle(bloc));
    const EpisodesState& s = bloc.state();
    ASSERT_EQ(s.status, E::LOADED);
    EXPECT_EQ(titles(s.seasons), (QStringList{"Third", "Season 5"}));
    EXPECT_EQ(s.seasons[1]->cover, "icon.png") << "a season the provider does not list takes the series' icon";
    EXPECT_EQ(s.seasons[1]->seasonNumber, "5");
    EXPECT_EQ(ids(s.episodes), (QStringList{"301", "501"}));
    EXPECT_EQ(s.episodes[0]->icon, "c3.png");
    EXPECT_EQ(s.episodes[1]->overview, "") << "an overview that is not text reads as empty";
    EXPECT_EQ(s.episodes[1]->icon, "e501.png");
}

TEST_F(EpisodesTest, DetailsThatCannotBeReadEndInFailedWithEmptyLists)
{
    // The two last cases show that one rejected record, such as a numeric container_extension, or
    // one empty group fails the whole load, not just that entry.
    const char* cases[] = {
        "",
        "[1,2]",
        R"({"episodes":{"1":[{"id":"1"}]}})",                                       // no "seasons"
        R"({"seasons":{},"episodes":{"1":[{"id":"1"}]}})",                          // "seasons" not a list
        R"({"seasons":[]})",                                                        // no "episodes"
        R"({"seasons":[],"episodes":"none"})",                                      // neither shape
        R"({"seasons":[],"episodes":{"one":[{"id":"1"}]}})",                        // a key that is not a number
        R"({"seasons":[],"episodes":{"1":[{"id":"1","container_extension":5}]}})",  // a rejected record
        R"({"seasons":[],"episodes":[[]]})",                                        // a group without a first episode
    };
    EpisodesBloc bloc(&player, &storage);
    bloc.setSession(session);
    // Each bad case follows a good load, so FAILED with empty lists also proves the previous
    // series is dropped.
    for (const char* details : cases) {
        bloc.loadEpisodes(show(), kObjectShape);
        ASSERT_TRUE(waitIdle(bloc));
        ASSERT_EQ(bloc.state().status, E::LOADED);
        bloc.loadEpisodes(show(), details);
        ASSERT_TRUE(waitIdle(bloc));
        EXPECT_EQ(bloc.state().status, E::FAILED) << details;
        EXPECT_TRUE(bloc.state().seasons.isEmpty());
        EXPECT_TRUE(bloc.state().episodes.isEmpty());
    }
}

TEST_F(EpisodesTest, StoredEpisodeMarksAreReadIntoTheRecords)
{
    // Marks use "series-episode" and resume entries use "series:episode-progress". The leading and
    // trailing commas show that empty entries are skipped.
    session->saveString("favorite-episods", ",3-102");
    session->saveString("watched-episods", "3-201,");
    session->saveString("continue-watch-episods", "4:101-0.90,3:101-0.25");
    EpisodesBloc bloc(&player, &storage);
    bloc.setSession(session);
    bloc.loadEpisodes(show(), kObjectShape);
    ASSERT_TRUE(waitIdle(bloc));
    const EpisodeList& e = bloc.state().episodes;
    ASSERT_EQ(e.size(), 3);
    EXPECT_TRUE(e[0]->watched);
    EXPECT_FALSE(e[0]->liked);
    // Of the two resume entries for episode 101, only the one of series 3 applies, giving 0.25;
    // the 0.90 belongs to series 4.
    EXPECT_DOUBLE_EQ(e[1]->progress, 0.25);
    EXPECT_TRUE(e[2]->liked);
    EXPECT_DOUBLE_EQ(e[2]->progress, 0.0);
}

TEST_F(EpisodesTest, AnM3uSeriesBringsItsOwnSeasonsAndEpisodes)
{
    auto series = show();
    series->seasons = {std::make_shared<SeasonModel>()};
    series->episodes = {std::make_shared<EpisodeModel>(), std::make_shared<EpisodeModel>()};
    EpisodesBloc bloc(&player, &storage);
    PlaylistAccount m3u;
    m3u.isM3u = true;
    // An M3U session over no storage: the empty details are never read and the series' own lists
    // are taken.
    bloc.setSession(std::make_shared<PlaylistSession>(QStringLiteral("1"), nullptr, m3u));
    bloc.loadEpisodes(series, QByteArray());
    ASSERT_TRUE(waitIdle(bloc));
    EXPECT_EQ(bloc.state().status, E::LOADED);
    // The lists compare their pointers, so equality means the very same records were taken over.
    EXPECT_EQ(bloc.state().seasons, series->seasons);
    EXPECT_EQ(bloc.state().episodes, series->episodes);
}

TEST_F(EpisodesTest, TheFirstWatchedOrLikedEpisodeMarksItsSeriesOnce)
{
    // Seeds two series, so the content bloc's first series is Show (id 3) and the second is id 4.
    saveFresh("saved-series", R"([{"series_id":3,"name":"Show"},{"series_id":4,"name":"Other"}])");
    ContentRepository repo(&storage);
    ContentBloc content(&repo, &player, &storage);
    content.setSession(session);
    content.loadContents();
    ASSERT_TRUE(waitIdle(content));
    // Only the content slot is filled, so the events reach the content bloc but have no dialogs
    // for a notice.
    const UiContext context{nullptr, nullptr, &content, nullptr};

    EpisodesBloc bloc(&player, &storage);

    bloc.setSession(session);
    bloc.loadEpisodes(show(), kObjectShape);
    ASSERT_TRUE(waitIdle(bloc));

    StateRecorder<ContentBloc, ContentState> contentStates(content);
    StateRecorder<EpisodesBloc, EpisodesState> rec(bloc);
    bloc.watched(context, "3-101");
    ASSERT_TRUE(waitIdle(bloc) && waitIdle(content));
    EXPECT_EQ(rec.statuses<E>(), (std::vector<E>{E::WATCH, E::WATCHED}));
    EXPECT_TRUE(bloc.state().episodes[1]->watched);
    EXPECT_EQ(contentStates.statuses<ContentProcessStatus>(),
              (std::vector<ContentProcessStatus>{ContentProcessStatus::WATCH, ContentProcessStatus::WATCHED}));
    EXPECT_TRUE(content.state().series[0]->watched);
    // New entries go in front, each followed by a comma, as the second watched episode shows
    // below: "3-102,3-101,".
    EXPECT_EQ(session->getString("watched-series"), "3,");
    EXPECT_EQ(session->getString("watched-episods"), "3-101,");

    contentStates.clear();
    bloc.watched(context, "3-102");
    ASSERT_TRUE(waitIdle(bloc) && waitIdle(content));
    // The watched entry "3-101" already names series 3, so the content bloc gets no event.
    EXPECT_TRUE(contentStates.states.empty()) << "the series was already watched";
    EXPECT_EQ(session->getString("watched-episods"), "3-102,3-101,");

    rec.clear();
    bloc.liked(context, "3-101", true);
    ASSERT_TRUE(waitIdle(bloc) && waitIdle(content));
    EXPECT_EQ(rec.statuses<E>(), (std::vector<E>{E::LIKE, E::LIKED}));
    EXPECT_TRUE(bloc.state().episodes[1]->liked);
    EXPECT_TRUE(content.state().series[0]->liked);
    // The favourites list is written with a leading comma, unlike the watched list.
    EXPECT_EQ(session->getString("favorite-series"), ",3");
    EXPECT_EQ(session->getString("favorite-episods"), ",3-101");

    contentStates.clear();
    bloc.liked(context, "3-101", false);  // the last favourite episode goes; the series stays
    ASSERT_TRUE(waitIdle(bloc) && waitIdle(content));
    EXPECT_TRUE(contentStates.states.empty());
    EXPECT_FALSE(bloc.state().episodes[1]->liked);
    // Removing the only favourite episode leaves the empty string, and the series keeps its ",3"
    // entry.
    EXPECT_EQ(session->getString("favorite-episods"), "");
    EXPECT_EQ(session->getString("favorite-series"), ",3");

    // A series already among the favourites is not sent again for its first liked episode.
    session->saveString("favorite-series", "4");
    // Episode 9 is not loaded, so only storage changes. Series 4 is already in the favourites, so
    // it is not sent again.
    bloc.liked(context, "4-9", true);
    ASSERT_TRUE(waitIdle(bloc) && waitIdle(content));
    EXPECT_TRUE(contentStates.states.empty());
    EXPECT_EQ(session->getString("favorite-series"), "4");
}

TEST_F(EpisodesTest, ResumePositionsGoToStorageAndTheEpisode)
{
    EpisodesBloc bloc(&player, &storage);
    bloc.setSession(session);
    bloc.loadEpisodes(show(), kObjectShape);
    ASSERT_TRUE(waitIdle(bloc));
    StateRecorder<EpisodesBloc, EpisodesState> rec(bloc);
    // Resume ids use ":". The progress 0.5 is stored with two decimals and passes through the
    // WATCH and WATCHED pair.
    bloc.addToContinueEpisodes("3:102", 0.5);
    ASSERT_TRUE(waitIdle(bloc));
    EXPECT_EQ(rec.statuses<E>(), (std::vector<E>{E::WATCH, E::WATCHED}));
    EXPECT_DOUBLE_EQ(bloc.state().episodes[2]->progress, 0.5);
    EXPECT_EQ(session->getString("continue-watch-episods"), "3:102-0.50,");

    // A second bloc over the same session reads the saved position back at load, which proves it
    // was written and not only set on the record.
    EpisodesBloc reopened(&player, &storage);

    reopened.setSession(session);
    reopened.loadEpisodes(show(), kObjectShape);
    ASSERT_TRUE(waitIdle(reopened));
    EXPECT_DOUBLE_EQ(reopened.state().episodes[2]->progress, 0.5);
}

TEST_F(EpisodesTest, SelectionsPassThroughTheStatusPairOnlyWhenTheyChange)
{
    EpisodesBloc bloc(&player, &storage);
    bloc.setSession(session);
    // emits says whether the status pair is expected; season and episode are the indices expected
    // after the step.
    struct Step {
        bool isSeason;
        int index;
        bool emits;
        int season, episode;
    };
    // The steps run on one bloc with no load, each building on the previous step's selection,
    // starting from the defaults 0 and -1.
    const Step steps[] = {
        {true, 0, false, 0, -1},  // the season already selected
        {false, 2, true, 0, 2},
        {false, 2, false, 0, 2},
        {true, 1, true, 1, -1},  // another season drops the episode
    };
    for (const Step& step : steps) {
        StateRecorder<EpisodesBloc, EpisodesState> rec(bloc);
        bloc.selectEpisode(step.isSeason, step.index);
        ASSERT_TRUE(waitIdle(bloc));
        SCOPED_TRACE(testing::Message() << (step.isSeason ? "season " : "episode ") << step.index);
        EXPECT_EQ(rec.statuses<E>(),
                  step.emits ? (std::vector<E>{E::SELECTED_EPISODE, E::SELECTED_SEASON}) : std::vector<E>{});
        EXPECT_EQ(bloc.state().selectedSeasonIndex, step.season);
        EXPECT_EQ(bloc.state().selectedEpisodeIndex, step.episode);
    }
}

TEST_F(EpisodesTest, SearchAndClear)
{
    EpisodesBloc bloc(&player, &storage);
    bloc.setSession(session);
    bloc.loadEpisodes(show(), kObjectShape);
    bloc.selectEpisode(false, 1);
    ASSERT_TRUE(waitIdle(bloc));
    StateRecorder<EpisodesBloc, EpisodesState> rec(bloc);
    // The first "pil" changes status and title and "pilot" changes the title again, so two states
    // are recorded.
    bloc.searchTitle("pil");
    bloc.searchTitle("pil");  // equal state: nothing
    bloc.searchTitle("pilot");
    ASSERT_TRUE(waitIdle(bloc));
    EXPECT_EQ(rec.states.size(), 2u);
    EXPECT_EQ(bloc.state().searchTitle, "pilot");

    // Clear resets status, lists and search text, but the episode index 1 selected before stays.
    bloc.clear();
    ASSERT_TRUE(waitIdle(bloc));
    EXPECT_EQ(bloc.state().status, E::INIT);
    EXPECT_TRUE(bloc.state().episodes.isEmpty());
    EXPECT_EQ(bloc.state().searchTitle, "");
    EXPECT_EQ(bloc.state().selectedEpisodeIndex, 1) << "the selections stay";
}

TEST_F(EpisodesTest, ALaterLoadOrAClearWinsOverDetailsStillBeingRead)
{
    // The details are read on a worker: what was asked last is what the state ends with.
    EpisodesBloc bloc(&player, &storage);
    bloc.setSession(session);
    // Two loads queued back to back: only the later one, the list shape, may decide the final
    // seasons.
    bloc.loadEpisodes(show(), kObjectShape);
    bloc.loadEpisodes(show(), kListShape);
    ASSERT_TRUE(waitIdle(bloc));
    EXPECT_EQ(bloc.state().status, E::LOADED);
    EXPECT_EQ(titles(bloc.state().seasons), (QStringList{"Third", "Season 5"}));

    // A clear queued right behind a load must leave the empty INIT state, not the load's result.
    bloc.loadEpisodes(show(), kObjectShape);
    bloc.clear();  // the detail screen closed before its series was read
    ASSERT_TRUE(waitIdle(bloc));
    EXPECT_EQ(bloc.state().status, E::INIT);
    EXPECT_TRUE(bloc.state().seasons.isEmpty());
    EXPECT_TRUE(bloc.state().episodes.isEmpty());
}

TEST_F(EpisodesTest, ASeasonNumberListedTwiceFindsTheFirstSeason)
{
    EpisodesBloc bloc(&player, &storage);
    bloc.setSession(session);
    // Two seasons share number 1; only the first, A, is kept, and the episode takes A's cover.
    bloc.loadEpisodes(show(), R"({
      "seasons": [{"name":"A","season_number":1,"cover":"a.png"},{"name":"B","season_number":1,"cover":"b.png"}],
      "episodes": {"1": [{"id":"1","season":"1"}]}})");
    ASSERT_TRUE(waitIdle(bloc));
    ASSERT_EQ(bloc.state().status, E::LOADED);
    EXPECT_EQ(titles(bloc.state().seasons), QStringList{"A"});
    EXPECT_EQ(bloc.state().episodes.at(0)->icon, "a.png");
}

int main(int argc, char** argv)
{
    return runAllTests(argc, argv);
}
