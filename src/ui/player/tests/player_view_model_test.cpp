// The player screens without a window or engine: the control bar's key map and volume
// bounds, closing, picture-in-picture, the track picker's list, the resume question,
// the progress-saving range and skipping within a category, season or folder.
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "blocs/content/content_bloc.h"
#include "blocs/episodes/episodes_bloc.h"
#include "box_store/box_store.h"
#include "core/globals.h"
#include "repositories/player_repository.h"
#include "repositories/storage_repository.h"
#include "ui/app_navigator.h"
#include "ui/dialog_service.h"
#include "ui/player/playback_engine.h"
#include "ui/player/player_control_bar.h"
#include "ui/player/player_screen.h"
#include "ui/player/player_window.h"
#include "ui/player/subtitle_picker.h"
#include "ui/player/tests/fake_engine.h"

using namespace std::chrono_literals;

namespace {

// Records each window call as text so a test can compare the whole sequence. The title bar is
// fixed at 30, and full screen is left to PlayerWindow's own flag.
class FakeWindow : public PlayerWindow {
public:
    QStringList calls;
    int titleBarHeight() const override { return 30; }
    void setSize(QSize s) override { calls << QString("size %1x%2").arg(s.width()).arg(s.height()); }
    void moveToCorner(int c) override { calls << QString("corner %1").arg(c); }
    void setTitleBarHidden(bool h) override { calls << QString("titleBarHidden %1").arg(h); }
    void setAlwaysOnTop(bool t) override { calls << QString("onTop %1").arg(t); }
    void center() override { calls << "center"; }
};

// Lets a test set the state containers' lists directly.
struct TestContentBloc : ContentBloc {
    using ContentBloc::ContentBloc;
    // Publishes the given state as the container's current state, so a test skips any loading.
    void set(ContentState s) { emitState(std::move(s)); }
};
struct TestEpisodesBloc : EpisodesBloc {
    using EpisodesBloc::EpisodesBloc;
    void set(EpisodesState s) { emitState(std::move(s)); }
};

// A film record with the given id and category, titled "Movie <id>" with extension mp4; progress
// is the fraction already watched.
ContentPtr movie(const QString& id, const QString& category, double progress = 0)
{
    auto m = std::make_shared<ContentModel>();
    m->id = id;
    m->title = "Movie " + id;
    m->categoryId = category;
    m->extension = "mp4";
    m->progress = progress;
    return m;
}

// Every episode belongs to series "77", which shows up in the stored entry "77:9" further down.
EpisodePtr episode(const QString& id, const QString& season)
{
    auto e = std::make_shared<EpisodeModel>();
    e->id = id;
    e->seriesId = "77";
    e->title = "Episode " + id;
    e->season = season;
    return e;
}

// An M3U list's session: its records carry their own addresses.
SessionPtr m3uSession()
{
    PlaylistAccount account;
    account.isM3u = true;
    return std::make_shared<PlaylistSession>(QStringLiteral("1"), nullptr, account);
}

// Holds the fakes that each bar receives by pointer, so a bar made here must not outlive its
// fixture. closes counts onClose calls, and skips records each skip's direction, with true meaning
// next.
struct BarFixture {
    FakeEngine engine;
    FakeWindow window;
    DialogService dialogs;
    PlayerRepository player;
    int closes = 0;
    QList<bool> skips;

    std::unique_ptr<PlayerControlBar> make(ContentsType type)
    {
        ControlBarServices services;
        services.player = &player;
        services.dialogs = &dialogs;
        services.window = &window;
        auto bar =
            std::make_unique<PlayerControlBar>(&engine, type, ControlBarItem{"7", "", "Seven", "", nullptr}, services);
        // Both callbacks capture the fixture, so they count for every bar made from it.
        bar->setOnClose([this] { ++closes; });
        bar->setOnSkip([this](bool next) { skips << next; });
        return bar;
    }
};

// Per the cases below, volume moves in steps of 10 within 0 and 200, and the arrows seek by 30 s,
// clamped to 0 and the duration. The case at 195 ends at 205, so the bound is checked before the
// step, not after.
TEST(PlayerControlBar, KeyMapAndVolumeBounds)
{
    struct Case {
        int key;
        double volumeBefore;
        qint64 positionBefore;
        double volumeAfter;
        qint64 positionAfter;
        QString logged;
    };
    // A 10-minute film at 2:00 unless stated.
    const Case cases[] = {
        {Qt::Key_Up, 100, 120, 110, 120, ""},
        {Qt::Key_Up, 195, 120, 205, 120, ""},  // below 200: one more step
        {Qt::Key_Up, 200, 120, 200, 120, ""},  // at the bound: nothing
        {Qt::Key_Down, 100, 120, 90, 120, ""},
        {Qt::Key_Down, 0, 120, 0, 120, ""},  // at the bound: nothing
        {Qt::Key_Right, 100, 120, 100, 150, "seek 150"},
        {Qt::Key_Right, 100, 590, 100, 600, "seek 600"},  // not past the end
        {Qt::Key_Left, 100, 120, 100, 90, "seek 90"},
        {Qt::Key_Left, 100, 20, 100, 0, "seek 0"},  // not before the start
        {Qt::Key_Space, 100, 120, 100, 120, "toggle"},
        {Qt::Key_A, 100, 120, 100, 120, ""},
    };
    // A fresh fixture per case keeps logs, volume and dialogs from carrying over between keys.
    for (const Case& c : cases) {
        BarFixture f;
        auto bar = f.make(ContentsType::movie);
        f.engine.vol = c.volumeBefore;
        f.engine.positionS = c.positionBefore;
        f.engine.durationS = 600;
        bar->handleKeyboard(c.key);
        // Comes after the key is handled; it only labels the expectations below.
        SCOPED_TRACE(QString("key %1 at volume %2").arg(c.key).arg(c.volumeBefore).toStdString());
        EXPECT_DOUBLE_EQ(f.engine.vol, c.volumeAfter);
        EXPECT_EQ(f.engine.positionS, c.positionAfter);
        EXPECT_EQ(f.engine.log.join(","), c.logged);
        // None of these keys opens a dialog.
        EXPECT_EQ(f.dialogs.count(), 0);
    }
}

// Each remote or media key must be consumed (handleKeyboard returns true) and act through the
// keyboard map. Play and pause toggle, but pause while already paused does nothing. Volume keys
// step by 10, next, previous and channel keys report a skip, and Stop opens the same question as
// Escape.
TEST(PlayerControlBar, RemoteAndMediaKeysActThroughTheSameMap)
{
    struct Case {
        int key;
        bool playing;
        QString logged;
        double volumeAfter;
        QList<bool> skips;
        int dialogs;
    };
    const Case cases[] = {
        {Qt::Key_MediaTogglePlayPause, true, "toggle", 100, {}, 0},
        {Qt::Key_MediaPlay, false, "toggle", 100, {}, 0},
        {Qt::Key_MediaPause, true, "toggle", 100, {}, 0},
        {Qt::Key_MediaPause, false, "", 100, {}, 0},  // already paused
        {Qt::Key_VolumeUp, true, "", 110, {}, 0},
        {Qt::Key_VolumeDown, true, "", 90, {}, 0},
        {Qt::Key_MediaNext, true, "", 100, {true}, 0},
        {Qt::Key_MediaPrevious, true, "", 100, {false}, 0},
        {Qt::Key_ChannelUp, true, "", 100, {true}, 0},
        {Qt::Key_MediaStop, true, "", 100, {}, 1},  // "Stop Playback?", as Escape
    };
    for (const Case& c : cases) {
        BarFixture f;
        auto bar = f.make(ContentsType::movie);
        f.engine.playingNow = c.playing;
        f.engine.positionS = 120;
        f.engine.durationS = 600;
        // The key code is printed in hexadecimal.
        SCOPED_TRACE(QString("key %1").arg(c.key, 0, 16).toStdString());
        EXPECT_TRUE(bar->handleKeyboard(c.key));
        EXPECT_EQ(f.engine.log.join(","), c.logged);
        EXPECT_DOUBLE_EQ(f.engine.vol, c.volumeAfter);
        EXPECT_EQ(f.skips, c.skips);
        EXPECT_EQ(f.dialogs.count(), c.dialogs);
    }
}

// Three cases, each with its own fixture: a movie asks first, a live channel closes at once, and
// in picture mode Escape does not close at all.
TEST(PlayerControlBar, EscapeAsksBeforeStoppingExceptForLiveChannelsAndInPictureMode)
{
    {
        BarFixture f;
        auto bar = f.make(ContentsType::movie);
        bar->handleKeyboard(Qt::Key_Escape);
        ASSERT_EQ(f.dialogs.count(), 1);
        DialogModel* question = f.dialogs.top();
        EXPECT_EQ(question->title, "Stop Playback?");
        EXPECT_EQ(question->description, "Click YES to exit the play. Click NO to cancel");
        EXPECT_EQ(question->height, 220);
        EXPECT_EQ(question->focusedButton(), "yesButton") << "asked for by Back: Back then Enter leaves";
        // NO leaves the player open; a second Escape followed by YES closes it once.
        question->no();
        EXPECT_EQ(f.closes, 0);
        bar->handleKeyboard(Qt::Key_Escape);
        f.dialogs.top()->yes();
        EXPECT_EQ(f.closes, 1);
    }
    {
        BarFixture f;
        // A channel closes without asking.
        auto bar = f.make(ContentsType::channel);
        bar->handleKeyboard(Qt::Key_Escape);
        EXPECT_EQ(f.dialogs.count(), 0);
        EXPECT_EQ(f.closes, 1);
    }
    {
        BarFixture f;
        auto bar = f.make(ContentsType::channel);
        // In picture mode Escape is swallowed and nothing closes.
        bar->setPictureMode(true);
        bar->handleKeyboard(Qt::Key_Escape);
        EXPECT_EQ(f.closes, 0);
    }
}

// Entering picture mode shrinks the window to 300 × 300 in corner 3, hides the title bar and keeps
// the window on top. A click on the video undoes these steps: back to 1280 × 720, centred, no
// longer on top, title bar shown.
TEST(PlayerControlBar, PictureInPictureMovesTheWindowAndAClickBringsItBack)
{
    BarFixture f;
    auto bar = f.make(ContentsType::movie);
    // Controls shown before picture mode are hidden on entering it.
    bar->onHover();
    ASSERT_TRUE(bar->controlsShown());
    bar->setPictureMode(true);
    EXPECT_FALSE(bar->controlsShown());
    bar->onHover();
    EXPECT_FALSE(bar->controlsShown());  // never shown in picture-in-picture mode
    bar->videoClicked();
    EXPECT_FALSE(bar->pictureMode());
    EXPECT_EQ(f.window.calls, QStringList({"size 300x300", "corner 3", "titleBarHidden 1", "onTop 1", "size 1280x720",
                                           "center", "onTop 0", "titleBarHidden 0"}));
    // "pip-position": 1 top right, 2 top left, 3 bottom left, anything else bottom right.
    const QList<QPair<int, int>> corners{{0, 3}, {1, 1}, {2, 0}, {3, 2}, {9, 3}, {-1, 3}};
    // cornerOfPosition is static, so it is checked without a bar; the corner numbers follow
    // PlayerWindow::moveToCorner.
    for (auto [position, corner] : corners) EXPECT_EQ(PlayerControlBar::cornerOfPosition(position), corner) << position;
}

// A hover shows the controls and starts a 100 ms hide timer that later hovers do not restart, and
// pointerLeft hides them at once. With widths 500 and 1280 the bar is small, and a hover then
// shows nothing.
TEST(PlayerControlBar, ControlsHideAfterTheDelayAndNeverShowWhenSmall)
{
    BarFixture f;
    auto bar = f.make(ContentsType::movie);
    bar->hideDelay = 100ms;
    bar->onHover();
    EXPECT_TRUE(bar->controlsShown());
    // At 60 ms a second hover must not push the hide to 160 ms; QTRY polls until the controls are
    // hidden or 1 s passes.
    QTest::qWait(60);
    bar->onHover();  // does not restart the wait
    QTRY_VERIFY_WITH_TIMEOUT(!bar->controlsShown(), 1000);
    bar->onHover();
    EXPECT_TRUE(bar->controlsShown());
    bar->pointerLeft();
    EXPECT_FALSE(bar->controlsShown());

    bar->setWidths(500, 1280);
    EXPECT_TRUE(bar->small());
    bar->onHover();
    EXPECT_FALSE(bar->controlsShown());
}

TEST(PlayerControlBar, StatusFollowsTheEngineStreams)
{
    BarFixture f;
    auto bar = f.make(ContentsType::movie);
    // Status starts as "none" and follows the latest engine signal: buffering on, buffering off
    // (playing), an error, then playing again, which replaces the error.
    EXPECT_EQ(bar->statusName(), "none");
    emit f.engine.bufferingChanged(true);
    EXPECT_EQ(bar->statusName(), "buffering");
    emit f.engine.bufferingChanged(false);
    EXPECT_EQ(bar->statusName(), "playing");
    emit f.engine.errorOccurred("cannot open");
    EXPECT_EQ(bar->statusName(), "error");
    emit f.engine.playingChanged(true);
    EXPECT_EQ(bar->statusName(), "playing");
    // Only a movie bar lacks the list button; the extra bars made here share the fixture's engine.
    EXPECT_FALSE(f.make(ContentsType::movie)->hasListButton());
    EXPECT_TRUE(f.make(ContentsType::episode)->hasListButton());
    EXPECT_TRUE(f.make(ContentsType::file)->hasListButton());
    EXPECT_TRUE(f.make(ContentsType::channel)->hasListButton());
}

TEST(PlayerControlBar, SubtitlePickerOffersEachLanguageOnceAndSelectsTheMarkedTrack)
{
    BarFixture f;
    auto bar = f.make(ContentsType::movie);
    // Of these five tracks, the two "eng" ones give a single label, so there are four labels and
    // the height is 200 + 4 × 50 = 400.
    f.engine.subs = {{"auto", "", ""}, {"no", "", ""}, {"1", "Full", "eng"}, {"2", "SDH", "eng"}, {"3", "", "ger"}};
    bar->setSubtitle();
    ASSERT_EQ(f.dialogs.count(), 1);
    DialogModel* dialog = f.dialogs.top();
    EXPECT_EQ(dialog->title, "Subtitle");
    EXPECT_EQ(dialog->width, 400);
    EXPECT_EQ(dialog->height, 400);
    SetSubtitleWidget* picker = bar->lastPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->labels(), QStringList({"AUTO", "OFF", "ENG", "GER"}));
    EXPECT_EQ(picker->markedIndex(), 0);  // the engine's "auto"
    // Index 3 is "GER", and OK selects the track whose id is "3".
    picker->mark(3);
    picker->ok();
    EXPECT_EQ(f.engine.subId, "3");

    // OK with nothing marked only closes.
    f.engine.audios = {{"auto", "", ""}, {"no", "", ""}, {"1", "", "eng"}};
    // An id that is not in the list leaves nothing marked (-1), so OK must not call
    // selectAudioTrack.
    f.engine.audioId = "9";
    bar->setAudioTrack();
    picker = bar->lastPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(f.dialogs.top()->title, "Audio Track");
    // Three labels: 200 + 3 × 50 = 350.
    EXPECT_EQ(f.dialogs.top()->height, 350);
    EXPECT_EQ(picker->markedIndex(), -1);
    picker->ok();
    EXPECT_EQ(f.engine.audioId, "9");
    EXPECT_FALSE(f.engine.log.contains("aid 9"));

    // Eight languages: the dialog stops growing at 600.
    for (int i = 2; i <= 8; ++i) f.engine.audios.append({QString::number(i), "", QStringLiteral("l%1").arg(i)});
    // With seven more languages there are ten labels, which would need 700 and are capped at 600.
    bar->setAudioTrack();
    EXPECT_EQ(f.dialogs.top()->height, 600);
}

// Only "auto" and "no" are offered, which counts as none of the media's own tracks, so a toast
// replaces the picker and lastPicker stays null.
TEST(PlayerControlBar, PickerWithoutOwnTracksShowsANotice)
{
    BarFixture f;
    auto bar = f.make(ContentsType::movie);
    f.engine.subs = {{"auto", "", ""}, {"no", "", ""}};
    bar->setSubtitle();
    ASSERT_EQ(f.dialogs.dialogs().size(), 1);
    auto* notice = qobject_cast<DialogModel*>(f.dialogs.dialogs().first());
    EXPECT_EQ(notice->kind, "toast");
    EXPECT_EQ(notice->description, "No subtitle or not loading yet");
    EXPECT_EQ(bar->lastPicker(), nullptr);
}

TEST(PlayerScreen, ResumeTimeTextAndSavedRange)
{
    const QList<QPair<qint64, QString>> times{
        {0, "00:00"}, {725, "12:05"}, {2520, "42:00"}, {3723, "01:02:03"}, {36000, "10:00:00"}};
    // Below an hour times read mm:ss (725 s is 12:05); from an hour on they read hh:mm:ss (3723 s
    // is 01:02:03).
    for (auto [seconds, text] : times) EXPECT_EQ(PlayerScreen::resumeTimeText(seconds), text) << seconds;
    const QList<QPair<double, bool>> fractions{{0.0, false}, {0.02, false}, {0.05, false}, {0.051, true},
                                               {0.42, true}, {0.989, true}, {0.99, false}, {0.995, false}};
    // A fraction is saved only when strictly above 0.05 and strictly below 0.99.
    for (auto [fraction, saved] : fractions) EXPECT_EQ(PlayerScreen::isSavedFraction(fraction), saved) << fraction;
}

struct ScreenFixture {
    AppNavigator navigator;
    DialogService dialogs;
    PlayerRepository player;
    TestContentBloc content{nullptr, &player};
    TestEpisodesBloc episodes;
    FakeEngine* engine = nullptr;
    PlayerScreen* screen = nullptr;

    // The navigator starts with a home screen, so depth is 1 before open and 2 while the player is
    // shown; a closed player shows as depth 1 again.
    ScreenFixture() { navigator.replaceAll(new ScreenViewModel("home", "HomeScreen")); }

    void open(ContentsType type, PlayerItem item)
    {
        // A new engine for each open; the fixture keeps a pointer so the test can read and drive
        // it.
        engine = new FakeEngine;
        PlayerScreenServices services;
        services.player = &player;
        services.dialogs = &dialogs;
        services.navigator = &navigator;
        services.content = &content;
        services.episodes = &episodes;
        services.session = m3uSession();
        // No window, util or context service is set, so the screen runs without them.
        screen = new PlayerScreen(type, std::move(item), engine, services);
        navigator.push(screen);
    }
};

// Progress 0.42 of a 100-minute film resumes at 0.42 × 6000 = 2520 s, shown as 42:00.
TEST(PlayerScreen, AsksToResumeOnceBeyondOneSecondAndJumpsThere)
{
    ScreenFixture f;
    ContentPtr film = movie("5", "c", 0.42);
    film->m3uUrl = "http://host/movie/5.mp4";
    f.open(ContentsType::movie, {film, nullptr, {}});
    // Opening loads the record's m3uUrl and then sets subtitles to "auto".
    EXPECT_EQ(f.engine->log, QStringList({"open http://host/movie/5.mp4", "sid auto"}));
    f.engine->durationS = 100 * 60;
    // The signal carries microseconds, and the question waits until more than one whole second has
    // played.
    emit f.engine->positionChanged(1'500'000);  // 1 s in whole seconds: not yet
    EXPECT_EQ(f.dialogs.count(), 0);
    emit f.engine->positionChanged(2'000'000);
    ASSERT_EQ(f.dialogs.count(), 1);
    DialogModel* question = f.dialogs.top();
    EXPECT_EQ(question->title, "Resume");
    EXPECT_EQ(question->height, 270);
    EXPECT_EQ(question->description, "Resume playback from last position?\n42:00");
    EXPECT_EQ(question->focusedButton(), "yesButton") << "Enter resumes";
    emit f.engine->positionChanged(3'000'000);
    EXPECT_EQ(f.dialogs.count(), 1);  // asked once
    // YES seeks to the saved position.
    question->yes();
    EXPECT_EQ(f.engine->positionS, 2520);
}

TEST(PlayerScreen, SavesProgressOnlyWithinTheRangeAndClosesWithTheEngine)
{
    struct Case {
        qint64 position, duration;
        double expected;  // the record's progress afterwards
    };
    // 120/6000 is 0.02 and 5970/6000 is 0.995, both outside the range and left at 0; 3000/6000
    // gives 0.5; a zero duration writes nothing.
    const Case cases[] = {{120, 6000, 0.0}, {5970, 6000, 0.0}, {3000, 6000, 0.5}, {300, 0, 0.0}};
    for (const Case& c : cases) {
        ScreenFixture f;
        ContentPtr film = movie("5", "c");
        f.open(ContentsType::movie, {film, nullptr, {}});
        f.engine->positionS = c.position;
        f.engine->durationS = c.duration;
        // The record has to be in the content state for its progress to be updated there.
        f.content.set([&] {
            ContentState s;
            s.status = ContentProcessStatus::LOADED;
            s.movies = {film};
            return s;
        }());
        // Going back asks first; YES pops the player and disposes the engine.
        f.screen->controlBar()->goBack();
        f.dialogs.top()->yes();
        EXPECT_EQ(f.navigator.depth(), 1);
        EXPECT_TRUE(f.engine->log.contains("dispose"));
        // Gives the state update time to land before it is read.
        QTest::qWait(20);
        // The state holds the changed copy of the record.
        EXPECT_DOUBLE_EQ(f.content.state().movies[0]->progress, c.expected) << c.position << "/" << c.duration;
    }
}

// For both a movie and a local file, reaching the end pops the player and disposes the engine. A
// resume question still open is closed along with it.
TEST(PlayerScreen, TheEndOfTheItemLeavesThePlayer)
{
    for (ContentsType type : {ContentsType::movie, ContentsType::file}) {
        ScreenFixture f;
        ContentPtr film = movie("5", "c", 0.5);
        film->m3uUrl = "http://host/movie/5.mp4";
        f.open(type,
               type == ContentsType::movie ? PlayerItem{film, nullptr, {}} : PlayerItem{nullptr, nullptr, "/x/a.mp4"});
        ASSERT_EQ(f.navigator.depth(), 2);
        f.engine->durationS = 600;
        f.engine->positionS = 600;
        if (type == ContentsType::movie) {
            emit f.engine->positionChanged(2'000'000);  // the resume question is open at the end
            ASSERT_EQ(f.dialogs.count(), 1);
        }
        emit f.engine->endReached();
        EXPECT_EQ(f.navigator.depth(), 1);
        EXPECT_EQ(f.dialogs.count(), 0);
        EXPECT_TRUE(f.engine->log.contains("dispose"));
    }
}

TEST(PlayerScreen, EnterShowsTheStripOfEpisodesAndFiles)
{
    ScreenFixture f;
    ContentPtr film = movie("5", "c");
    f.open(ContentsType::movie, {film, nullptr, {}});
    // Return shows the strip only when there is one, and a movie has none, so the key is not
    // consumed.
    EXPECT_FALSE(f.screen->handleKey(Qt::Key_Return));  // a movie has no strip
    EXPECT_FALSE(f.screen->listShown());

    QTemporaryDir dir;
    // Three videos listed in name order, so the playing b.webm is at index 1.
    for (const char* name : {"a.mp4", "b.webm", "c.ts"}) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ScreenFixture g;
    g.open(ContentsType::file, {nullptr, nullptr, dir.filePath("b.webm")});
    EXPECT_TRUE(g.screen->handleKey(Qt::Key_Return));
    ASSERT_TRUE(g.screen->listShown());
    EXPECT_EQ(g.screen->stripIndex(), 1);  // on the file playing
    // Right moves to c.ts; Return plays it and closes the strip.
    g.screen->handleKey(Qt::Key_Right);
    g.screen->handleKey(Qt::Key_Return);
    EXPECT_FALSE(g.screen->listShown());
    EXPECT_EQ(g.screen->currentId(), dir.filePath("c.ts"));
    EXPECT_TRUE(g.screen->handleKey(Qt::Key_Tab));  // Tab shows it too
    EXPECT_TRUE(g.screen->listShown());
    // Escape hides the strip without changing what plays.
    g.screen->handleKey(Qt::Key_Escape);
    EXPECT_FALSE(g.screen->listShown());
}

TEST(PlayerScreen, WritesThePositionWhilePlayingAndWhenTheProgramEnds)
{
    // Uses real storage in a temporary folder: the globals are reset and pointed there, and the
    // M3U session's box keeps the continue-watching strings.
    QTemporaryDir dir;
    resetGlobals();
    localDataPath = dir.path();
    StorageRepository storage;
    ASSERT_TRUE(QCoro::waitFor(storage.initCoreStorage()));
    // An M3U list's session over its box, which keeps the positions.
    PlaylistAccount m3u;
    m3u.isM3u = true;
    const SessionPtr session = QCoro::waitFor(storage.initDataStorage("1", m3u));
    ASSERT_TRUE(session);
    {
        AppNavigator navigator;
        navigator.replaceAll(new ScreenViewModel("home", "HomeScreen"));
        DialogService dialogs;
        PlayerRepository player;
        TestContentBloc content{nullptr, &player, &storage};
        TestEpisodesBloc episodes;
        auto open = [&](ContentsType type, PlayerItem item) {
            auto* engine = new FakeEngine;
            engine->durationS = 600;
            PlayerScreenServices services;
            services.player = &player;
            services.dialogs = &dialogs;
            services.navigator = &navigator;
            services.content = &content;
            services.episodes = &episodes;
            services.session = session;
            auto* screen = new PlayerScreen(type, std::move(item), engine, services);
            // A 30 ms save interval lets the waits below see several timer ticks.
            screen->setPositionSaveInterval(30ms);
            navigator.push(screen);
            return std::make_pair(screen, engine);
        };
        // Reads back what the session stored under a key.
        auto stored = [&](const char* key) { return session->getString(key); };

        auto [screen, engine] = open(ContentsType::movie, {movie("5", "c"), nullptr, {}});
        // Playing: the timer writes the position.
        engine->positionS = 120;
        engine->playingNow = true;
        // 120 of 600 s is 0.20, stored as "<id>-<fraction>," with two decimals.
        EXPECT_TRUE(QTest::qWaitFor([&] { return stored("continue-watch-movies") == "5-0.20,"; }, 2000));
        // Paused: nothing more is written.
        engine->playingNow = false;
        engine->positionS = 240;
        // About four save intervals pass while paused, and the stored value must not change.
        QTest::qWait(120);
        EXPECT_EQ(stored("continue-watch-movies"), "5-0.20,");
        // The program ends with the player open (exit question, window close, …).
        engine->positionS = 300;
        // Saving through the navigator writes at once: 300/600 gives 0.50.
        navigator.saveBeforeExit();
        EXPECT_EQ(stored("continue-watch-movies"), "5-0.50,") << "written at once, before the boxes close";
        // Outside the saved range nothing is written.
        auto [early, earlyEngine] = open(ContentsType::movie, {movie("6", "c"), nullptr, {}});
        // 12/600 is below the saved range, so neither the timer nor saveBeforeExit writes film 6.
        earlyEngine->positionS = 12;  // 2 %
        earlyEngine->playingNow = true;
        QTest::qWait(120);
        early->saveBeforeExit();
        EXPECT_FALSE(stored("continue-watch-movies").contains("6-"));

        // An episode: "series:episode", in the episodes' list.
        auto [show, showEngine] = open(ContentsType::episode, {nullptr, episode("9", "1"), {}});
        showEngine->positionS = 450;
        showEngine->playingNow = true;
        // 450/600 is 0.75, stored under "<series>:<episode>" in the episodes' own key.
        EXPECT_TRUE(QTest::qWaitFor([&] { return stored("continue-watch-episods") == "77:9-0.75,"; }, 2000));
        Q_UNUSED(show);
    }
    // Closes the boxes only after the block has destroyed the screens and repositories that used
    // them.
    boxstore::BoxStore::instance().closeAll();
}

// Films 1, 3 and 4 are in category a and film 2 in b. Skips move only among a's films and stop at
// either end, so there are three opens in all: 1, 3 and 4.
TEST(PlayerScreen, SkipsWithinTheCategoryAndNotPastEitherEnd)
{
    ScreenFixture f;
    QList<ContentPtr> films{movie("1", "a"), movie("2", "b"), movie("3", "a", 0.3), movie("4", "a")};
    for (auto& m : films) m->m3uUrl = "http://host/" + m->id;
    ContentState s;
    s.status = ContentProcessStatus::LOADED;
    s.movies = films;
    f.content.set(s);
    f.open(ContentsType::movie, {films[0], nullptr, {}});
    f.screen->onSkip(false);  // first of its category
    EXPECT_EQ(f.screen->currentId(), "1");
    f.screen->onSkip(true);  // skips the other category's film
    EXPECT_EQ(f.screen->currentId(), "3");
    EXPECT_EQ(f.screen->controlBar()->title(), "Movie 3");
    // The new film's own progress, 0.3, becomes the screen's.
    EXPECT_DOUBLE_EQ(f.screen->progress(), 0.3);
    f.screen->onSkip(true);
    EXPECT_EQ(f.screen->currentId(), "4");
    f.screen->onSkip(true);  // last of its category
    EXPECT_EQ(f.screen->currentId(), "4");
    EXPECT_EQ(f.engine->log.filter("open").size(), 3);
}

TEST(PlayerScreen, EpisodesSkipWithinTheSeasonAndTheStripChoosesAny)
{
    // Season 2 is selected and episode 23, its last, is playing; skips stay within season 2 and
    // the strip lists its three episodes.
    ScreenFixture f;
    EpisodesState s;
    s.status = EpisodesProcessStatus::LOADED;
    auto s1 = std::make_shared<SeasonModel>();
    s1->seasonNumber = "1";
    auto s2 = std::make_shared<SeasonModel>();
    s2->seasonNumber = "2";
    s.seasons = {s1, s2};
    s.episodes = {episode("11", "1"), episode("12", "1"), episode("21", "2"), episode("22", "2"), episode("23", "2")};
    for (auto& e : s.episodes) e->m3uUrl = "http://host/e" + e->id;
    s.selectedSeasonIndex = 1;
    s.selectedEpisodeIndex = 2;
    f.episodes.set(s);
    f.open(ContentsType::episode, {nullptr, s.episodes[4], {}});
    f.screen->onSkip(true);  // last of the season
    EXPECT_EQ(f.screen->currentId(), "23");
    f.screen->onSkip(false);
    EXPECT_EQ(f.screen->currentId(), "22");

    f.screen->showList();
    ASSERT_TRUE(f.screen->listShown());
    EXPECT_EQ(f.screen->stripEntries().size(), 3);
    // From 22 at index 1, three Lefts stop at the first entry.
    f.screen->handleKey(Qt::Key_Left);
    f.screen->handleKey(Qt::Key_Left);
    f.screen->handleKey(Qt::Key_Left);  // stays on the first
    EXPECT_EQ(f.screen->stripIndex(), 0);
    // Return plays the marked entry and closes the strip.
    f.screen->handleKey(Qt::Key_Return);
    EXPECT_FALSE(f.screen->listShown());
    EXPECT_EQ(f.screen->currentId(), "21");
    EXPECT_EQ(f.engine->log.last(), "open http://host/e21");
    f.screen->showList();
    // Escape hides the strip and keeps episode 21 playing.
    f.screen->handleKey(Qt::Key_Escape);
    EXPECT_FALSE(f.screen->listShown());
    EXPECT_EQ(f.screen->currentId(), "21");
}

TEST(PlayerScreen, FilesSkipWithinTheFolder)
{
    QTemporaryDir dir;
    for (const char* name : {"a.mp4", "b.txt", "c.mkv", "d.avi", "e.MP4"}) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QDir(dir.path()).mkdir("sub.mp4");
    // Only video extensions are kept, in any case (e.MP4). b.txt is dropped, and so is the folder
    // sub.mp4 despite its name.
    EXPECT_EQ(
        PlayerScreen::listFolderVideos(dir.filePath("a.mp4")),
        QStringList({dir.filePath("a.mp4"), dir.filePath("c.mkv"), dir.filePath("d.avi"), dir.filePath("e.MP4")}));

    ScreenFixture f;
    f.open(ContentsType::file, {nullptr, nullptr, dir.filePath("a.mp4")});
    EXPECT_EQ(f.screen->controlBar()->title(), "a.mp4");
    f.screen->onSkip(false);
    EXPECT_EQ(f.screen->currentId(), dir.filePath("a.mp4"));
    f.screen->onSkip(true);
    EXPECT_EQ(f.screen->currentId(), dir.filePath("c.mkv"));
    EXPECT_EQ(f.engine->log.last(), "open " + dir.filePath("c.mkv") + " (file)");
    // With a second argument of 2 the screen lands on d.avi, the file after c.mkv.
    f.screen->onSkip(true, 2);
    EXPECT_EQ(f.screen->currentId(), dir.filePath("d.avi"));
    f.screen->onSkip(true);
    EXPECT_EQ(f.screen->currentId(), dir.filePath("e.MP4"));
    EXPECT_EQ(f.screen->controlBar()->title(), "e.MP4");

    // A folder with one video: nothing to skip to, one strip entry.
    QTemporaryDir single;
    QFile only(single.filePath("x.mp4"));
    ASSERT_TRUE(only.open(QIODevice::WriteOnly));
    ScreenFixture g;
    g.open(ContentsType::file, {nullptr, nullptr, single.filePath("x.mp4")});
    // With a single video neither direction opens anything, so only the first open is logged.
    g.screen->onSkip(true);
    g.screen->onSkip(false);
    EXPECT_EQ(g.engine->log.filter("open").size(), 1);
    g.screen->showList();
    EXPECT_EQ(g.screen->stripEntries().size(), 1);
    EXPECT_EQ(g.screen->stripIndex(), 0);
}

}  // namespace
