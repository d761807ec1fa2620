/*
 * Tests PlayerRepository against a FakeEngine that records seeks and volume and serves fixed track
 * lists, and against real storage set up for each test in a temporary folder. Tests without the
 * fixture cover seek bounds, volume steps and which tracks are offered. Fixture tests trace the
 * comma-joined history lists (resume, watched, favourite) through the session's data box, the
 * answers when no list or box exists, and what a save reports when the disk refuses writes.
 */
#include "repositories/player_repository.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

#include "box_store/box_store.h"
#include "core/globals.h"
#include "models/player_engine_port.h"
#include "repositories/storage_repository.h"
#include "repositories/tests/box_faults.h"
#include "repositories/util_repository.h"

using namespace std::chrono_literals;

namespace {

// Every getter answers a public field set by the test, and seek only records its target so the
// test can read where the repository sought.
class FakeEngine : public PlayerEnginePort {
public:
    std::chrono::microseconds pos{0}, dur{0};
    std::optional<std::chrono::microseconds> seekedTo;
    double vol = 100.0;
    QList<EngineTrack> subs, audio;
    EngineTrack selectedSub, selectedAudio;

    std::chrono::microseconds position() const override { return pos; }
    std::chrono::microseconds duration() const override { return dur; }
    void seek(std::chrono::microseconds to) override { seekedTo = to; }
    double volume() const override { return vol; }
    void setVolume(double v) override { vol = v; }
    QList<EngineTrack> subtitleTracks() const override { return subs; }
    QList<EngineTrack> audioTracks() const override { return audio; }
    EngineTrack selectedSubtitleTrack() const override { return selectedSub; }
    EngineTrack selectedAudioTrack() const override { return selectedAudio; }
};

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Globals are reset and localDataPath points at the fresh temporary folder before any box
        // opens, so each test starts with empty core and data boxes for playlist "1".
        resetGlobals();
        localDataPath = dir.path();
        ASSERT_TRUE(QCoro::waitFor(storage.initCoreStorage()));
        session = QCoro::waitFor(storage.initDataStorage("1"));
        ASSERT_TRUE(session);
    }
    // Closes every box opened through the box store, so none stays open from one test into the
    // next.
    void TearDown() override { boxstore::BoxStore::instance().closeAll(); }

    QTemporaryDir dir;
    StorageRepository storage;
    SessionPtr session;
    UtilRepository util{&storage};
    PlayerRepository player;
};

}  // namespace

TEST(PlayerCommands, SeekStaysWithinTheMediaAndVolumeStepsByTen)
{
    PlayerRepository player;
    struct Case {
        bool forward;
        std::chrono::microseconds position, duration, expected;
    };
    // A back seek goes 30 s back and stops at 0; a forward seek goes 30 s on and stops at the
    // duration. For example, 95 s back gives 65 s, 60 s forward gives 90 s, and 2 h 10 s forward
    // in a 2 h 30 s media stops at 2 h 30 s.
    const Case cases[] = {
        {false, 20s, 2h, 0us},
        {false, 30s, 2h, 0us},
        {false, 29'999'999us, 2h, 0us},
        {false, 95s, 2h, 65s},
        {true, 2h + 10s, 2h + 30s, 2h + 30s},
        {true, 2h, 2h + 30s, 2h + 30s},
        {true, 60s, 2h, 90s},
    };
    for (const Case& c : cases) {
        FakeEngine engine;
        engine.pos = c.position;
        engine.dur = c.duration;
        // seekPreview is the backward seek here.
        c.forward ? player.seekForward(engine) : player.seekPreview(engine);
        ASSERT_TRUE(engine.seekedTo);
        EXPECT_EQ(engine.seekedTo->count(), c.expected.count()) << c.position.count();
    }
    FakeEngine engine;
    engine.vol = 5.0;
    player.volumeDown(engine);
    // Volume 5 stepped down by ten gives -5, and two steps up then give 15.
    EXPECT_EQ(engine.vol, -5.0) << "no bound is applied here";
    player.volumeUp(engine);
    player.volumeUp(engine);
    EXPECT_EQ(engine.vol, 15.0);
}

TEST(PlayerTracks, EachLanguageIsOfferedOnceAfterThePseudoTracks)
{
    // Of these seven entries, only auto, no, 1 and 3 are offered, in that order; the second auto
    // and the second "eng" track are among those left out.
    const QList<EngineTrack> tracks = {
        {"auto", "", ""},        {"no", "", ""},          {"1", "English SDH", "eng"},
        {"2", "English", "eng"}, {"3", "Deutsch", "ger"}, {"4", "Unnamed", ""},
        {"auto", "", ""},
    };
    auto offered = PlayerRepository::offeredTracks(tracks, EngineTrack{"3", "Deutsch", "ger"});
    ASSERT_EQ(offered.tracks.size(), 4);
    EXPECT_EQ(offered.tracks[0].id, "auto");
    EXPECT_EQ(offered.tracks[1].id, "no");
    EXPECT_EQ(offered.tracks[2].id, "1");
    EXPECT_EQ(offered.tracks[3].id, "3");
    // Deutsch sits at index 3. English track 2 is not offered, so selecting it gives -1.
    EXPECT_EQ(offered.selectedIndex, 3);
    EXPECT_EQ(PlayerRepository::offeredTracks(tracks, EngineTrack{"2", "English", "eng"}).selectedIndex, -1);

    // The engine's own lists go through the same rule; the audio list is read independently.
    FakeEngine engine;
    engine.subs = tracks;
    // Subtitle track 1 is the third offered entry, so the selected index is 2.
    engine.selectedSub = tracks[2];
    engine.audio = {{"auto", "", ""}, {"no", "", ""}};
    // Eight tracks with distinct languages l0 to l7, so all ten audio entries are kept and the
    // last one, which is selected, sits at index 9.
    for (int i = 0; i < 8; ++i) engine.audio.append({QString::number(i + 1), "", QStringLiteral("l%1").arg(i)});
    engine.selectedAudio = engine.audio[9];
    PlayerRepository player;
    const auto subtitles = player.subtitleChoices(engine);
    ASSERT_TRUE(subtitles);
    EXPECT_EQ(subtitles->tracks, offered.tracks);
    EXPECT_EQ(subtitles->selectedIndex, 2);
    const auto audio = player.audioChoices(engine);
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->tracks.size(), 10);
    EXPECT_EQ(audio->selectedIndex, 9);
}

TEST(PlayerTracks, OnlyPseudoTracksOfferNothing)
{
    FakeEngine engine;
    engine.subs = {{"auto", "", ""}, {"no", "", ""}};
    // Lists made only of pseudo tracks make both choice calls answer nothing.
    engine.audio = {{"no", "", ""}};
    PlayerRepository player;
    EXPECT_FALSE(player.subtitleChoices(engine));
    EXPECT_FALSE(player.audioChoices(engine));
    engine.subs.append({"7", "", ""});
    EXPECT_TRUE(player.subtitleChoices(engine)) << "a track without a language is still the media's own";
}

TEST_F(PlayerTest, HistoryListsKeepTheirCommaQuirks)
{
    using CT = ContentsType;
    enum Op { Continue, Watched, Liked };
    struct Case {
        const char* name;
        Op op;
        CT type;
        const char* id;
        double progress;
        const char* key;
        const char* before;
        const char* after;
    };
    // A resume entry is id-fraction with two decimals (0.256 gives 0.26) and moves to the front. A
    // watched mark goes first with a trailing comma. A favourite is appended after a leading
    // comma, and liking an id already present removes its first occurrence.
    const Case cases[] = {
        {"resume moves to the front with the new fraction", Continue, CT::movie, "7", 0.4, "continue-watch-movies",
         "7-0.10,9-0.50", "7-0.40,9-0.50"},
        {"first resume entry keeps the empty element", Continue, CT::movie, "7", 0.42, "continue-watch-movies", "",
         "7-0.42,"},
        {"episode resume entries have their own list", Continue, CT::episode, "12:99", 0.256, "continue-watch-episods",
         "12:98-0.50,", "12:99-0.26,12:98-0.50,"},
        {"other kinds resume in the movie list", Continue, CT::channel, "3", 0.5, "continue-watch-movies", "4-0.10",
         "3-0.50,4-0.10"},
        {"only the id before the first dash is matched", Continue, CT::movie, "7", 0.9, "continue-watch-movies",
         "77-0.10,7-0.20,7-0.30", "7-0.90,77-0.10,7-0.30"},
        {"first watched mark ends with a comma", Watched, CT::movie, "5", 0, "watched-movies", "", "5,"},
        {"watched marks go to the front", Watched, CT::channel, "8", 0, "watched-channels", "5,", "8,5,"},
        {"an id already watched is not written again", Watched, CT::series, "5", 0, "watched-series", "8,5,", "8,5,"},
        {"episode marks", Watched, CT::episode, "3-44", 0, "watched-episods", "", "3-44,"},
        {"first favourite starts with a comma", Liked, CT::movie, "5", 0, "favorite-movies", "", ",5"},
        {"favourites are appended", Liked, CT::channel, "9", 0, "favorite-channels", ",5", ",5,9"},
        {"liking a favourite removes it", Liked, CT::series, "5", 0, "favorite-series", ",5,9,5", ",9,5"},
        {"removing the last favourite leaves the empty text", Liked, CT::episode, "5", 0, "favorite-episods", ",5", ""},
    };
    for (const Case& c : cases) {
        // Not awaited: the put reaches memory at once, so the operation below reads the before
        // text.
        session->saveString(c.key, c.before);
        bool ok = false;
        switch (c.op) {
            case Continue:
                ok = QCoro::waitFor(player.saveToContinueWatching(c.type, c.id, c.progress, session)).ok;
                break;
            case Watched:
                ok = QCoro::waitFor(player.watched(c.type, c.id, session)).ok;
                break;
            case Liked:
                ok = QCoro::waitFor(player.liked(c.type, c.id, session)).ok;
                break;
        }
        EXPECT_TRUE(ok) << c.name;
        EXPECT_EQ(session->getString(c.key), c.after) << c.name;
    }
}

TEST_F(PlayerTest, KindsWithoutAListAndAMissingDataBoxAnswerFalse)
{
    // Programme and file kinds keep no list, so these calls answer not ok and write nothing.
    EXPECT_FALSE(QCoro::waitFor(player.watched(ContentsType::program, "1", session)));
    EXPECT_FALSE(QCoro::waitFor(player.liked(ContentsType::file, "1", session)));
    EXPECT_EQ(session->getString("watched-movies"), "");

    // Before any selection (no session), and for a playlist whose box could not be opened.
    const SessionPtr boxless = std::make_shared<PlaylistSession>(QStringLiteral("2"), nullptr, PlaylistAccount{});
    for (const SessionPtr& none : {SessionPtr(), boxless}) {
        EXPECT_FALSE(QCoro::waitFor(player.watched(ContentsType::movie, "1", none)));
        EXPECT_FALSE(QCoro::waitFor(player.liked(ContentsType::movie, "1", none)));
        EXPECT_FALSE(QCoro::waitFor(player.saveToContinueWatching(ContentsType::movie, "1", 0.5, none)));
    }
    EXPECT_EQ(session->getString("watched-movies"), "") << "nothing reaches another playlist's box";
}

TEST_F(PlayerTest, HistoryWritesAnswerWhetherTheBoxWroteThem)
{
    using CT = ContentsType;
    struct Case {
        const char* name;
        std::function<QCoro::Task<SaveResult>()> write;
        const char* key;
        const char* after;  // what memory holds, written or not
    };
    // Each case writes once while writes fail; after is the text memory holds, which the box keeps
    // although its file lacks it.
    const Case cases[] = {
        {"resume", [&] { return player.saveToContinueWatching(CT::movie, "7", 0.5, session); }, "continue-watch-movies",
         "7-0.50,"},
        {"watched", [&] { return player.watched(CT::channel, "8", session); }, "watched-channels", "8,"},
        {"favourite", [&] { return player.liked(CT::series, "5", session); }, "favorite-series", ",5"},
    };
    for (const Case& c : cases) {
        bool written = true;
        {
            // The faults last only for this block; leaving it lets the disk work again.
            BoxFaults faults({boxstore::FileOp::Write});
            written = QCoro::waitFor(c.write()).ok;
        }
        EXPECT_FALSE(written) << c.name << ": the disk refused the write";
        EXPECT_EQ(session->getString(c.key), c.after) << c.name;
        // flush reports not ok because the file is behind what the box holds.
        EXPECT_FALSE(storage.flush()) << c.name << ": the file lacks it";
        // The disk works again: the next save of the list writes it.
        ASSERT_TRUE(QCoro::waitFor(session->saveString(c.key, c.after))) << c.name;
        ASSERT_TRUE(storage.flush()) << c.name;
    }
    // Already watched: nothing to write, so nothing can fail.
    BoxFaults faults({boxstore::FileOp::Write});
    EXPECT_TRUE(QCoro::waitFor(player.watched(CT::channel, "8", session)));
}
