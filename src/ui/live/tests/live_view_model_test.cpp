// The live-TV view-models without a window: the channels screen's build rules and key
// map, the programme window, the catch-up day grouping, the channel player's opening and
// reconnection, and the browser frame's app bar.
#include <QDateTime>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>

#include "blocs/content/content_bloc.h"
#include "blocs/content/tests/bloc_test_support.h"
#include "repositories/content/content_repository.h"
#include "repositories/player_repository.h"
#include "repositories/util_repository.h"
#include "ui/app_navigator.h"
#include "ui/browse/contents_screen.h"
#include "ui/dialog_service.h"
#include "ui/live/catch_up_screen.h"
#include "ui/live/channel_player.h"
#include "ui/live/channels_screen.h"
#include "ui/pin_code_view_model.h"
#include "ui/player/tests/fake_engine.h"

using namespace std::chrono_literals;

namespace {

// Exposes the protected emitState, so a test can push any ContentState straight into the bloc
// without going through loading.
struct TestContentBloc : ContentBloc {
    using ContentBloc::ContentBloc;
    void set(ContentState s) { emitState(std::move(s)); }
};

// Answers every guide request with the programmes it was given.
class GuideRepository : public ContentRepository {
public:
    using ContentRepository::ContentRepository;
    // Returned as is for every stream id. Until a test sets it, it stays a default-constructed
    // result.
    ProgramsResult reply;
    // Each requested stream id, in call order. The first build expects exactly {"1"}, the first
    // channel of "all".
    QStringList asked;
    // The session argument is ignored, so the reply does not depend on which account asks.
    QCoro::Task<ProgramsResult> getPrograms(QString streamId, SessionPtr) override
    {
        asked << streamId;
        co_return reply;
    }
};

ChannelPtr channel(const QString& id, const QString& title, const QString& category, bool liked = false)
{
    auto c = std::make_shared<ChannelModel>();
    c->id = id;
    c->title = title;
    c->categoryId = category;
    c->liked = liked;
    c->containerExtension = "ts";
    return c;
}

// The title is stored base64-encoded and the timestamps as decimal seconds. The tests read the
// decoded title back, e.g. "Show 0", so the screens must decode it. Archive defaults to true, so
// only a false argument makes a programme unplayable in catch-up.
ProgramPtr program(const QString& id, qint64 start, qint64 stop, bool archive = true)
{
    auto p = std::make_shared<ProgramModel>();
    p->id = id;
    p->title = QString::fromLatin1(("Show " + id).toUtf8().toBase64());
    p->startTimestamp = QString::number(start);
    p->stopTimestamp = QString::number(stop);
    p->hasArchive = archive;
    return p;
}

// Each test gets fresh storage and session from TempStorage. Every screen and player here shares
// the one FakeEngine member, so its log and address carry over between screens within a test.
class LiveTest : public TempStorage {
protected:
    void SetUp() override
    {
        // Must run first: it creates the storage and session that everything below is built on.
        TempStorage::SetUp();
        // The playlist's Xtream Codes account, which builds the channels' addresses, over
        // the playlist's box (hidden categories, watched list).
        PlaylistAccount account;
        account.serverUrl = "http://sim";
        account.username = "u";
        account.password = "p";
        // `session->dataBox()` is read before the assignment replaces `session`. The new session
        // therefore writes watched, locked and hidden lists into the same box the old one used. It
        // must be set before content->setSession so the bloc gets the account-bearing session.
        session = std::make_shared<PlaylistSession>(QStringLiteral("1"), session->dataBox(), account);
        util = std::make_unique<UtilRepository>(&storage);
        player = std::make_unique<PlayerRepository>();
        content = std::make_unique<TestContentBloc>(&repository, player.get(), &storage);
        content->setSession(session);
        dialogs = std::make_unique<DialogService>(util.get());
        // Notices vanish after 10 ms, so a toast from one step does not stay on the dialog stack
        // for the next check.
        dialogs->toastDuration = 10ms;
    }

    // recent, all, favorites, News (BBC One, BBC Two, CNN), Sports (ESPN), Adult XXX (Hot).
    void loadCatalogue()
    {
        // A fresh ContentState each call, so fields not set here take their defaults. Any search
        // or selection from an earlier case is dropped.
        ContentState s;
        s.status = ContentProcessStatus::LOADED;
        // Order matters to the index-based tests: 0 recent, 1 all, 2 favorites, 3 News, 4 Sports,
        // 5 Adult XXX.
        s.channelCategories = {CategoryModel::make("recent", "Recent"),       CategoryModel::make("all", "All"),
                               CategoryModel::make("favorites", "Favorites"), CategoryModel::make("10", "News"),
                               CategoryModel::make("20", "Sports"),           CategoryModel::make("30", "Adult XXX")};
        // Mixed case is deliberate: the a-z case expects "BBC One", "bbc two", "cnn", so sorting
        // ignores case. Channel 4 starts liked. Channel 6 sits in Sports but has an adult title,
        // and channel 5 is in the adult category.
        s.channels = {channel("1", "BBC One", "10"),   channel("2", "cnn", "10"),
                      channel("3", "ESPN", "20"),      channel("4", "bbc two", "10", true),
                      channel("5", "Hot Night", "30"), channel("6", "XXX Premium Night", "20")};
        content->set(s);
    }

    // `grid` chooses tiles over the list, and `open` starts with a category opened in grid mode.
    // The three callbacks only record what the screen asked for, in fullScreenCalls, openCalls and
    // backCalls.
    std::unique_ptr<ChannelsScreen> makeScreen(bool grid = false, bool open = false)
    {
        ChannelsInputs inputs;
        // The screen plays on the fixture's FakeEngine, which is why tests read engine.address,
        // engine.vol and engine.log directly.
        inputs.player = &engine;
        inputs.isGridLayout = grid;
        inputs.isChannelCategoryOpen = open;
        inputs.onFullScreen = [this](bool full) { fullScreenCalls << full; };
        inputs.onCategoryOpen = [this](bool o) { openCalls << o; };
        inputs.onBack = [this] { ++backCalls; };
        ChannelsServices services;
        services.content = content.get();
        services.repository = &repository;
        services.storage = &storage;
        services.util = util.get();
        services.dialogs = dialogs.get();
        services.navigator = &navigator;
        services.player.bar.player = player.get();
        services.player.session = session;
        services.player.bar.util = util.get();
        services.player.bar.dialogs = dialogs.get();
        services.player.bar.content = content.get();
        return std::make_unique<ChannelsScreen>(std::move(inputs), std::move(services));
    }

    // Titles in the order the channel model shows them, which is what the build rules compare.
    QStringList rowTitles(ChannelsScreen& screen)
    {
        QStringList titles;
        for (int i = 0; i < screen.channels()->count(); ++i) titles << screen.channels()->at(i)->title;
        return titles;
    }
    QStringList categoryIds(ChannelsScreen& screen)
    {
        QStringList ids;
        for (int i = 0; i < screen.categories()->count(); ++i) ids << screen.categories()->at(i)->id;
        return ids;
    }
    // Answers the open PIN prompt.
    void enterPin(const QString& pin)
    {
        // A failed ASSERT here only returns from this helper. The calling test carries on, so
        // later checks on dialogs->count() report the failure.
        DialogModel* top = dialogs->top();
        ASSERT_NE(top, nullptr);
        auto* prompt = qobject_cast<PinCodeViewModel*>(top->contentModel);
        ASSERT_NE(prompt, nullptr);
        prompt->setText(pin);
        prompt->submit();
    }

    // Built after the TempStorage base, so &storage already points at live storage.
    GuideRepository repository{&storage};
    std::unique_ptr<UtilRepository> util;
    std::unique_ptr<PlayerRepository> player;
    std::unique_ptr<TestContentBloc> content;
    std::unique_ptr<DialogService> dialogs;
    AppNavigator navigator;
    // One engine for the whole fixture: a later screen or player in the same test sees the opens
    // logged by earlier ones.
    FakeEngine engine;
    QList<bool> fullScreenCalls, openCalls;
    int backCalls = 0;
};

// --- build rules ---------------------------------------------------------------------------

TEST_F(LiveTest, FirstBuildSelectsAllAndPlaysTheFirstChannel)
{
    loadCatalogue();
    auto screen = makeScreen();
    EXPECT_EQ(screen->selectedCategoryId(), "all");
    EXPECT_EQ(screen->channelCount(), 6);
    EXPECT_EQ(screen->selectedChannelName(), "BBC One");
    ASSERT_NE(screen->player(), nullptr);
    EXPECT_EQ(engine.address, "http://sim/live/u/p/1.ts");
    // Only the selected channel's programmes are requested on the first build.
    EXPECT_EQ(repository.asked, QStringList{"1"});
    // The first build has already chosen "all" for the data, yet draws no category as selected
    // (-1) until a key moves it.
    EXPECT_EQ(screen->categoryIndex(), -1);  // nothing drawn as selected until the user moves
}

TEST_F(LiveTest, BuildRules)
{
    struct Case {
        const char* name;
        bool grid;
        bool open;
        QString search;
        QString sort;
        QString locked;
        int category;
        QStringList categories;
        QStringList channels;
    };
    const QStringList allCategories{"recent", "all", "favorites", "10", "20", "30"};
    const QStringList everyChannel{"BBC One", "cnn", "ESPN", "bbc two", "Hot Night", "XXX Premium Night"};
    // Worked example for "grid filters tiles": with search "ne", only the "News" tile (id 10)
    // contains those letters. "Recent" has "en", not "ne". The last case points past the end,
    // falls back to index 0, "recent", which is empty because each case clears the watched list.
    const std::vector<Case> cases{
        {"list, no search", false, false, "", "", "", 1, allCategories, everyChannel},
        {"list filters channels, not categories",
         false,
         false,
         "bbc",
         "",
         "",
         1,
         allCategories,
         {"BBC One", "bbc two"}},
        {"grid filters tiles", true, false, "ne", "", "", -1, {"10"}, {}},
        {"grid, open category filters channels", true, true, "o", "", "", 3, allCategories, {"BBC One", "bbc two"}},
        {"locked category is gone",
         false,
         false,
         "",
         "",
         "20,30",
         1,
         {"recent", "all", "favorites", "10"},
         everyChannel},
        {"a-z", false, false, "", "a-z", "", 3, allCategories, {"BBC One", "bbc two", "cnn"}},
        {"z-a", false, false, "", "z-a", "", 3, allCategories, {"cnn", "bbc two", "BBC One"}},
        {"favorites", false, false, "", "", "", 2, allCategories, {"bbc two"}},
        {"category index beyond the end is the first", false, false, "", "", "", 9, allCategories, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's preview marks its channel watched asynchronously. Waiting keeps that
        // write from landing after the reset on the next line and filling "recent".
        ASSERT_TRUE(waitIdle(*content));  // the previous preview's watched mark
        session->saveString("watched-channels", "");
        // The locked ids are category ids. "20,30" removes Sports and Adult XXX from the
        // categories but not their channels from "all".
        session->saveString("locked-channels", c.locked);
        // The sort order lives in core storage, not in the playlist session.
        storage.saveCoreData("sort-channel-type", c.sort);
        loadCatalogue();
        // Starts from the state just loaded and only overlays the case's search and category, so
        // the channels and categories stay the same.
        ContentState s = content->state();
        s.searchTitle = c.search;
        s.selectedChannelCategoryIndex = c.category;
        content->set(s);
        auto screen = makeScreen(c.grid, c.open);
        EXPECT_EQ(categoryIds(*screen), c.categories);
        // A closed grid shows only tiles, so channel rows are checked only in list mode or with a
        // category open.
        if (!c.grid || c.open) {
            EXPECT_EQ(rowTitles(*screen), c.channels);
        }
    }
}

TEST_F(LiveTest, RecentListsWatchedChannelsInPlaylistOrder)
{
    // Watched order is 4 then 1, with a trailing comma. The rows come out in playlist order (1
    // before 4), not in watched order.
    session->saveString("watched-channels", "4,1,");
    loadCatalogue();
    ContentState s = content->state();
    s.selectedChannelCategoryIndex = 0;
    content->set(s);
    auto screen = makeScreen();
    EXPECT_EQ(rowTitles(*screen), (QStringList{"BBC One", "bbc two"}));
}

TEST_F(LiveTest, RememberedChannelBeyondTheEndFallsBackToTheFirst)
{
    loadCatalogue();
    ContentState s = content->state();
    // Sports holds ESPN and "XXX Premium Night", so channel index 7 is out of range and the first
    // channel is chosen.
    s.selectedChannelCategoryIndex = 4;  // Sports: two channels
    s.selectedChannelIndex = 7;
    content->set(s);
    auto screen = makeScreen();
    EXPECT_EQ(screen->selectedChannelName(), "ESPN");
}

TEST_F(LiveTest, AFavouriteMarkKeepsTheShownRowsAndRedrawsTheStar)
{
    loadCatalogue();
    auto screen = makeScreen();
    ASSERT_EQ(screen->selectedChannelName(), "BBC One");
    const QString addText = screen->favoriteText();
    // Counting model resets against data changes tells a full rebuild apart from an in-place
    // redraw.
    QSignalSpy resets(screen->channels(), &QAbstractItemModel::modelReset);
    QSignalSpy changes(screen->channels(), &QAbstractItemModel::dataChanged);

    // The mark replaces one record with a changed copy: the rows shown stay (no reset of
    // the view, no new choice of rows), every row redraws its star, and the favourite
    // button reads the copy.
    screen->toggleFavorite();
    // The favourite mark goes through the bloc asynchronously. The checks below need it applied.
    ASSERT_TRUE(waitIdle(*content));
    EXPECT_EQ(resets.size(), 0);
    EXPECT_GE(changes.size(), 1);
    EXPECT_EQ(rowTitles(*screen), (QStringList{"BBC One", "cnn", "ESPN", "bbc two", "Hot Night", "XXX Premium Night"}));
    EXPECT_TRUE(screen->channels()->at(0)->liked);
    EXPECT_TRUE(screen->channels()->data(screen->channels()->index(0), ChannelListModel::LikedRole).toBool());
    // The button text is taken from the replaced record, so it must change from the "add" wording
    // captured before.
    EXPECT_NE(screen->favoriteText(), addText);

    // "favorites" is chosen again from the marks.
    screen->clickCategory(2);
    // Choosing favorites rebuilds its rows from the current marks: the bbc two seeded at load plus
    // BBC One just added.
    QTRY_COMPARE_WITH_TIMEOUT(rowTitles(*screen), (QStringList{"BBC One", "bbc two"}), 2000);
    screen->toggleFavorite();  // the selected channel there: BBC One again
    ASSERT_TRUE(waitIdle(*content));
    // Unmarking BBC One while "favorites" is shown removes its row once the bloc's new state
    // arrives.
    QTRY_COMPARE_WITH_TIMEOUT(rowTitles(*screen), QStringList{"bbc two"}, 2000);
}

// --- the key map ---------------------------------------------------------------------------

TEST_F(LiveTest, ListKeys)
{
    loadCatalogue();
    auto screen = makeScreen();
    // Down from the unselected category list (−1 counts as 0) selects "all".
    screen->handleKeyboard(Qt::Key_Down);
    // Index 1 is "all": Down from -1 behaves as Down from 0.
    EXPECT_EQ(screen->categoryIndex(), 1);
    EXPECT_TRUE(screen->isCategoryFocus());
    // Right with no channel selected: the first channel, keyboard on the channels.
    screen->handleKeyboard(Qt::Key_Right);
    EXPECT_EQ(screen->channelIndex(), 0);
    EXPECT_FALSE(screen->isCategoryFocus());
    screen->handleKeyboard(Qt::Key_Down);
    screen->handleKeyboard(Qt::Key_Down);
    EXPECT_EQ(screen->channelIndex(), 2);
    EXPECT_EQ(screen->selectedChannelName(), "ESPN");
    // Left goes back to the categories; Right opens full screen on the selected channel.
    screen->handleKeyboard(Qt::Key_Left);
    EXPECT_TRUE(screen->isCategoryFocus());
    EXPECT_EQ(screen->channelIndex(), 2);
    // From the categories, Right goes to full screen only because a channel is already selected.
    // The first Right at 804 had none and just moved into the list.
    screen->handleKeyboard(Qt::Key_Right);
    EXPECT_TRUE(screen->isFullScreenPlayer());
    EXPECT_EQ(fullScreenCalls, QList<bool>{true});
    EXPECT_EQ(screen->selectedChannelName(), "ESPN");
}

TEST_F(LiveTest, GridKeysMoveByRows)
{
    loadCatalogue();
    ContentState s = content->state();
    // Keeps five tiles: recent, all, favorites, News, Sports.
    s.channelCategories = s.channelCategories.mid(0, 5);  // five tiles
    s.selectedChannelCategoryIndex = 1;
    content->set(s);
    auto screen = makeScreen(true);
    screen->handleKeyboard(Qt::Key_Down);
    // Three tiles per row, so Down from index 1 lands on 1 + 3 = 4.
    EXPECT_EQ(screen->categoryIndex(), 4);  // three columns
    screen->handleKeyboard(Qt::Key_Down);
    // Another Down would give 7, past the last tile (4), so the index stays.
    EXPECT_EQ(screen->categoryIndex(), 4);  // no row below
    screen->handleKeyboard(Qt::Key_Left);
    EXPECT_EQ(screen->categoryIndex(), 3);
    // Enter opens the category and puts the keyboard on its channels.
    screen->handleKeyboard(Qt::Key_Return);
    EXPECT_TRUE(screen->isChannelCategoryOpen());
    EXPECT_EQ(openCalls, QList<bool>{true});
    // Tile 3 is News. Its channels keep playlist order: BBC One, cnn, bbc two.
    EXPECT_EQ(rowTitles(*screen), (QStringList{"BBC One", "cnn", "bbc two"}));
    // Escape closes it; a second Escape leaves the section.
    screen->handleKeyboard(Qt::Key_Escape);
    EXPECT_FALSE(screen->isChannelCategoryOpen());
    EXPECT_EQ(backCalls, 0);
    screen->handleKeyboard(Qt::Key_Escape);
    EXPECT_EQ(backCalls, 1);
}

TEST_F(LiveTest, FullScreenKeys)
{
    loadCatalogue();
    auto screen = makeScreen();
    screen->selectChannel(0);
    // A second select of the already selected channel is the pointer's way into full screen.
    screen->selectChannel(0);  // the selected channel again: full screen
    ASSERT_TRUE(screen->isFullScreenPlayer());
    // From here the fake engine reports itself playing, as a started stream would.
    engine.playingNow = true;
    // Down and Up only change the channel, which the player opens; the volume stays.
    screen->handleKeyboard(Qt::Key_Down);
    // Volume stays at its starting 100: Down and Up in full screen change channel, not volume.
    EXPECT_EQ(engine.vol, 100.0);
    EXPECT_EQ(screen->selectedChannelName(), "cnn");
    EXPECT_EQ(engine.address, "http://sim/live/u/p/2.ts");
    screen->handleKeyboard(Qt::Key_Down);
    // Down to ESPN and straight back Up ends on cnn again.
    screen->handleKeyboard(Qt::Key_Up);
    EXPECT_EQ(engine.vol, 100.0);
    EXPECT_EQ(screen->selectedChannelName(), "cnn");
    // Left and Right seek only: the keyboard stays on the player, in full screen.
    screen->handleKeyboard(Qt::Key_Left);
    EXPECT_TRUE(screen->isFullScreenPlayer());
    EXPECT_FALSE(screen->isCategoryFocus());
    // Enter on the channel already playing does not reopen or change it.
    screen->handleKeyboard(Qt::Key_Return);  // the channel playing: nothing changes
    EXPECT_EQ(screen->selectedChannelName(), "cnn");
    // Escape leaves full screen through the player, not the section.
    screen->handleKeyboard(Qt::Key_Escape);
    EXPECT_FALSE(screen->isFullScreenPlayer());
    // Exactly one call to leave full screen is recorded after the one that entered it.
    EXPECT_EQ(fullScreenCalls, (QList<bool>{true, false}));
    EXPECT_EQ(backCalls, 0);
    screen->handleKeyboard(Qt::Key_Escape);
    EXPECT_EQ(backCalls, 1);
}

TEST_F(LiveTest, GridFirstArrowLandsOnTheFirstTile)
{
    // Every arrow, not only Down, takes the first step onto tile 0 when no tile is chosen.
    for (int key : {Qt::Key_Down, Qt::Key_Right, Qt::Key_Up, Qt::Key_Left}) {
        SCOPED_TRACE(key);
        loadCatalogue();  // no category chosen yet
        auto screen = makeScreen(true);
        ASSERT_EQ(screen->categoryIndex(), -1);
        screen->handleKeyboard(key);
        EXPECT_EQ(screen->categoryIndex(), 0);
        screen->handleKeyboard(Qt::Key_Down);  // then one row (three tiles)
        // From tile 0, one row down is 0 + 3.
        EXPECT_EQ(screen->categoryIndex(), 3);
    }
}

TEST_F(LiveTest, PreviewButtonsByKeys)
{
    int catchUps = 0;
    // Counts only "catchup" pushes, so the later check shows that Enter on the catch-up button
    // opened that screen exactly once.
    navigator.setFactory([&](const QString& name, const QVariantMap&) -> ScreenViewModel* {
        if (name == "catchup") ++catchUps;
        return new ScreenViewModel(name, "x");
    });
    // A base screen on the stack for pushes to land on.
    navigator.push(new ScreenViewModel("contents", "x"));
    loadCatalogue();
    auto screen = makeScreen();
    screen->handleKeyboard(Qt::Key_Down);   // "all"
    screen->handleKeyboard(Qt::Key_Right);  // its first channel, keyboard on the channels
    ASSERT_EQ(screen->channelIndex(), 0);
    struct Step {
        int key;
        int button;          // previewButton after the key
        bool categoryFocus;  // isCategoryFocus after the key
    };
    // The preview buttons are a row: Right walks CatchUp, Favorite, Guide and stops at Guide. Up
    // and Down leave the button as it is. Left past CatchUp, or Escape, returns the keys to the
    // channel list without leaving the section.
    const Step steps[] = {
        {Qt::Key_Right, ChannelsScreen::CatchUpButton, false},
        {Qt::Key_Right, ChannelsScreen::FavoriteButton, false},
        {Qt::Key_Right, ChannelsScreen::GuideButton, false},
        {Qt::Key_Right, ChannelsScreen::GuideButton, false},  // the last one
        {Qt::Key_Down, ChannelsScreen::GuideButton, false},   // arrows up and down stay
        {Qt::Key_Left, ChannelsScreen::FavoriteButton, false},
        {Qt::Key_Left, ChannelsScreen::CatchUpButton, false},
        {Qt::Key_Left, ChannelsScreen::NoPreviewButton, false},  // back to the channel list
        {Qt::Key_Right, ChannelsScreen::CatchUpButton, false},
        {Qt::Key_Escape, ChannelsScreen::NoPreviewButton, false},  // Escape too, not out of the section
        {Qt::Key_Down, ChannelsScreen::NoPreviewButton, false},    // the list has the keys again
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.key);
        EXPECT_TRUE(screen->handleKeyboard(step.key));
        EXPECT_EQ(screen->previewButton(), step.button);
        EXPECT_EQ(screen->isCategoryFocus(), step.categoryFocus);
    }
    EXPECT_EQ(backCalls, 0);
    // The final Down in the table acted on the list, moving from channel 0 to 1.
    EXPECT_EQ(screen->channelIndex(), 1);  // the last Down moved in the list
    EXPECT_FALSE(screen->isFullScreenPlayer());

    // Enter on the favourite button adds the channel; on "Catch Up" it opens the archive.
    screen->handleKeyboard(Qt::Key_Right);
    screen->handleKeyboard(Qt::Key_Right);
    // Two Rights reach the favourite button. Enter marks cnn, which lands after the bloc's
    // asynchronous update, hence the wait.
    screen->handleKeyboard(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->selectedChannelLiked(); }, 1000));
    screen->handleKeyboard(Qt::Key_Left);
    screen->handleKeyboard(Qt::Key_Return);
    EXPECT_EQ(catchUps, 1);
    // Opening catch-up stops the preview.
    EXPECT_FALSE(screen->isPreviewPlaying());
    // Any new channel puts the keyboard back on the list.
    screen->selectChannel(2);
    // Selecting a channel resets the button focus to the list.
    EXPECT_EQ(screen->previewButton(), ChannelsScreen::NoPreviewButton);
}

TEST_F(LiveTest, AFailedChannelSaysSoInThePreviewAndInFullScreen)
{
    loadCatalogue();
    auto screen = makeScreen();
    ASSERT_TRUE(screen->player());
    // A refused TCP connection is mapped to the "refused" reason line of the status text below.
    emit engine.errorOccurred("tcp: Connection to tcp://sim:80 failed: Connection refused");
    ASSERT_TRUE(screen->player()->failed());
    const QString text = "This channel cannot be played right now\nThe server refused the connection";
    EXPECT_EQ(screen->player()->controlBar()->statusText(), text);
    // Entering full screen over the same engine (nothing is opened again) keeps the text.
    screen->selectChannel(0);
    // The second select enters full screen. It reuses the failed player instead of reopening,
    // which is why the error text survives.
    screen->selectChannel(0);
    ASSERT_TRUE(screen->isFullScreenPlayer());
    EXPECT_EQ(screen->player()->controlBar()->statusName(), "error");
    EXPECT_EQ(screen->player()->controlBar()->statusText(), text);
}

TEST_F(LiveTest, MediaKeysActOnThePlayerOnlyInFullScreenAndInThePreview)
{
    loadCatalogue();
    auto screen = makeScreen();
    screen->selectChannel(0);
    screen->selectChannel(0);  // full screen
    ASSERT_TRUE(screen->isFullScreenPlayer());
    engine.playingNow = true;
    // A volume key changes the volume and, unlike Down, leaves the channel alone.
    EXPECT_TRUE(screen->handleKeyboard(Qt::Key_VolumeDown));
    // One VolumeDown step takes the engine from 100 to 90, and the VolumeUp below brings it back
    // to 100.
    EXPECT_EQ(engine.vol, 90.0);
    EXPECT_EQ(screen->selectedChannelName(), "BBC One");
    // Next/previous: the neighbouring channel, through the bar's skip.
    EXPECT_TRUE(screen->handleKeyboard(Qt::Key_MediaNext));
    EXPECT_EQ(screen->selectedChannelName(), "cnn");
    EXPECT_TRUE(screen->handleKeyboard(Qt::Key_MediaPrevious));
    EXPECT_EQ(screen->selectedChannelName(), "BBC One");
    EXPECT_TRUE(screen->handleKeyboard(Qt::Key_MediaTogglePlayPause));
    EXPECT_TRUE(engine.log.contains("toggle"));
    // Stop leaves the full-screen player, not the section.
    EXPECT_TRUE(screen->handleKeyboard(Qt::Key_MediaStop));
    EXPECT_FALSE(screen->isFullScreenPlayer());
    EXPECT_EQ(backCalls, 0);

    // The preview plays too: volume and next act on it; Stop does nothing there.
    EXPECT_TRUE(screen->handleKeyboard(Qt::Key_VolumeUp));
    EXPECT_EQ(engine.vol, 100.0);
    EXPECT_TRUE(screen->handleKeyboard(Qt::Key_MediaNext));
    EXPECT_EQ(screen->selectedChannelName(), "cnn");
    // In the preview, Stop is consumed (returns true) but neither leaves the section nor enters
    // full screen.
    EXPECT_TRUE(screen->handleKeyboard(Qt::Key_MediaStop));
    EXPECT_EQ(backCalls, 0);
    EXPECT_FALSE(screen->isFullScreenPlayer());
}

TEST_F(LiveTest, AdultChannelsAskForThePinOnceOutsideAdultCategories)
{
    loadCatalogue();
    auto screen = makeScreen();
    // selectChannel does not prompt even for the adult "Hot Night", unlike the keyboard step
    // below.
    screen->selectChannel(4);  // "Hot Night" through the pointer-free path: no prompt here
    // In "all", stepping onto the adult title "XXX Premium Night" asks first.
    screen->handleKeyboard(Qt::Key_Down);
    EXPECT_EQ(dialogs->count(), 1);
    // While the prompt is open the selection stays on index 4. The move to 5 happens only once the
    // PIN is accepted.
    EXPECT_EQ(screen->channelIndex(), 4);
    enterPin("4826");
    EXPECT_EQ(screen->channelIndex(), 5);
    EXPECT_EQ(dialogs->count(), 0);

    // Inside the adult category its channels need no second PIN.
    screen->handleKeyboard(Qt::Key_Left);  // back to the categories, on the "all" shown
    EXPECT_EQ(screen->categoryIndex(), 1);
    EXPECT_EQ(screen->channelCount(), 6);
    // Four Downs from index 1 reach index 5, "Adult XXX", whose entry asks for the PIN.
    for (int i = 0; i < 4; ++i) screen->handleKeyboard(Qt::Key_Down);
    EXPECT_EQ(dialogs->count(), 1);  // entering "Adult XXX"
    enterPin("4826");
    EXPECT_EQ(screen->selectedCategoryId(), "30");
    // Once inside the adult category its first channel opens without another prompt.
    screen->handleKeyboard(Qt::Key_Right);
    EXPECT_EQ(dialogs->count(), 0);
    EXPECT_EQ(screen->selectedChannelName(), "Hot Night");
}

TEST_F(LiveTest, SkipStaysWithinTheListAndMarksWatched)
{
    loadCatalogue();
    auto screen = makeScreen();
    screen->selectChannel(5);
    // Index 5 is the last channel, so skipping forward does not wrap and stays there.
    screen->onSkip(true);
    EXPECT_EQ(screen->channelIndex(), 5);
    screen->onSkip(false);
    EXPECT_EQ(screen->channelIndex(), 4);
    EXPECT_TRUE(waitIdle(*content));
    // Skipping back to index 4 selected channel id "5", which the player marks watched through the
    // bloc.
    EXPECT_TRUE(session->watchedIds(ContentsType::channel).contains("5"));
    screen->selectChannel(0);
    // Skipping back from the first channel also does not wrap.
    screen->onSkip(false);
    EXPECT_EQ(screen->channelIndex(), 0);
}

// --- the programme window ---------------------------------------------------------------------

TEST_F(LiveTest, ProgrammeWindowStartsAtTheCurrentProgramme)
{
    struct Case {
        int count;
        int current;
        int window;
    };
    // The window shows the current programme and up to three after it: min(4, count - current). So
    // 10 and 0 give 4, 10 and 8 give 2, 10 and 9 give 1, and 3 and 1 give 2.
    for (const Case c : {Case{10, 0, 4}, Case{10, 8, 2}, Case{10, 9, 1}, Case{3, 1, 2}}) {
        SCOPED_TRACE(c.current);
        ProgramList list;
        // Back-to-back one-minute programmes from t = 1000 s.
        for (int i = 0; i < c.count; ++i) list << program(QString::number(i), 1000 + i * 60, 1060 + i * 60);
        // The second field names the current programme. The window is expected to start at that
        // same pointer.
        repository.reply = ProgramsResult{list, list.at(c.current)};
        loadCatalogue();
        auto screen = makeScreen();
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen->programsLoaded(); }, 2000));
        EXPECT_EQ(screen->programs()->count(), c.window);
        EXPECT_EQ(screen->programs()->at(0), list.at(c.current));
        ASSERT_TRUE(screen->player());
        // The control bar's "now" entry carries the decoded title, "Show n", not the stored
        // base64.
        EXPECT_EQ(screen->player()->controlBar()->nowProgram().value("title").toString(),
                  "Show " + QString::number(c.current));
    }
}

TEST_F(LiveTest, GuideWithoutCurrentProgrammeLeavesTheWindowEmpty)
{
    // A guide with programmes but no current one: the window stays empty rather than guessing a
    // start.
    repository.reply = ProgramsResult{ProgramList{program("1", 1, 2)}, nullptr};
    loadCatalogue();
    auto screen = makeScreen();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->programsLoaded(); }, 2000));
    EXPECT_EQ(screen->programs()->count(), 0);
}

// --- the channel player ------------------------------------------------------------------------

class ChannelPlayerTest : public LiveTest {
protected:
    // The three short reconnect delays allow exactly three retries, so the tests see opens 2 to 4
    // before giving up. stallCheck is how long a still position is tolerated after an error while
    // playing. `onClose` only counts closes in `closed`.
    std::unique_ptr<ChannelPlayer> makePlayer(ChannelPtr c, ContentsType kind = ContentsType::channel)
    {
        ChannelPlayerOptions options;
        options.contentType = kind;
        options.onClose = [this] { ++closed; };
        ChannelPlayerServices services;
        services.bar.player = player.get();
        services.session = session;
        services.session = session;
        services.bar.util = util.get();
        services.bar.dialogs = dialogs.get();
        services.bar.content = content.get();
        auto p = std::make_unique<ChannelPlayer>(&engine, std::move(c), std::move(options), services);
        p->reconnectDelays = {10ms, 10ms, 10ms};
        p->stallCheck = 20ms;
        return p;
    }
    int closed = 0;
};

TEST_F(ChannelPlayerTest, TheStreamAlreadyOnIsNotReopened)
{
    auto bbc = channel("1", "BBC One", "10");
    auto first = makePlayer(bbc);
    // The log accumulates on the shared engine, so counts are totals across every player made in
    // the test.
    EXPECT_EQ(engine.log.filter("open").size(), 1);
    EXPECT_TRUE(engine.log.contains("sid no"));
    engine.playingNow = true;
    // A second player for the same channel over an engine already playing does not reopen it. The
    // full screen relies on this.
    auto again = makePlayer(bbc);  // the full-screen player over the same engine
    EXPECT_EQ(engine.log.filter("open").size(), 1);
    auto other = makePlayer(channel("2", "cnn", "10"));
    EXPECT_EQ(engine.log.filter("open").size(), 2);
    // A paused engine is opened again when playing resumes.
    other->setAutoPlay(false);
    // Pausing and resuming reopens the stream rather than resuming the old connection.
    other->setAutoPlay(true);
    EXPECT_EQ(engine.log.filter("open").size(), 3);
}

TEST_F(ChannelPlayerTest, M3uChannelsPlayTheirOwnAddress)
{
    auto c = channel("1", "BBC One", "10");
    c->m3uUrl = "http://example.test/bbc.ts";
    ChannelPlayerServices services;
    PlaylistAccount m3u;
    m3u.isM3u = true;
    // An M3U account with no data box: the channel's own m3uUrl is played instead of an address
    // built from the server and credentials.
    services.session = std::make_shared<PlaylistSession>(QStringLiteral("1"), nullptr, m3u);
    ChannelPlayer p(&engine, c, ChannelPlayerOptions{}, services);
    EXPECT_EQ(engine.address, "http://example.test/bbc.ts");
}

TEST_F(ChannelPlayerTest, ADroppedStreamReconnectsUntilItPlaysAgain)
{
    auto p = makePlayer(channel("1", "BBC One", "10"));
    // Any position report counts as having played. That is what turns the later end into a
    // reconnect rather than a failure.
    emit engine.positionChanged(2'000'000);  // it played
    emit engine.endReached();                // the server cut it
    EXPECT_TRUE(p->reconnecting());
    EXPECT_EQ(p->controlBar()->statusName(), "reconnecting");
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.log.filter("open").size() == 2; }, 1000));
    // A failed retry schedules the next one and keeps the "reconnecting" status.
    emit engine.errorOccurred("refused");  // the first try fails
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.log.filter("open").size() == 3; }, 1000));
    EXPECT_EQ(p->controlBar()->statusName(), "reconnecting");
    emit engine.positionChanged(1'000'000);  // the second one plays
    EXPECT_FALSE(p->reconnecting());
    EXPECT_EQ(p->controlBar()->statusName(), "playing");
}

TEST_F(ChannelPlayerTest, ReconnectionGivesUpWithNoSignal)
{
    auto p = makePlayer(channel("1", "BBC One", "10"));
    emit engine.positionChanged(2'000'000);
    emit engine.endReached();
    // Opens 2, 3 and 4 are the three retries allowed by reconnectDelays. When the third fails too,
    // the player stops and shows the error.
    for (int attempt = 2; attempt <= 4; ++attempt) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return engine.log.filter("open").size() == attempt; }, 1000));
        emit engine.errorOccurred("refused");
    }
    EXPECT_FALSE(p->reconnecting());
    EXPECT_EQ(p->controlBar()->statusName(), "error");
}

TEST_F(ChannelPlayerTest, NeverStartedStreamShowsNoSignalAtOnce)
{
    auto p = makePlayer(channel("1", "BBC One", "10"));
    // An error before any position report fails at once, and a later endReached does not start
    // reconnecting.
    emit engine.errorOccurred("404");
    EXPECT_EQ(p->controlBar()->statusName(), "error");
    emit engine.endReached();
    EXPECT_FALSE(p->reconnecting());
}

TEST_F(ChannelPlayerTest, TheEngineErrorNamesTheReason)
{
    using F = ChannelPlayer::Failure;
    // 403 counts as refused and 504 as timed out. Digits are read as a status code only as a whole
    // three-digit code after "HTTP error" or "returned": port numbers, a stream named 504 and the
    // four-digit 4010 all stay unknown.
    const std::pair<const char*, F> cases[] = {
        {"loading failed (http: HTTP error 404 Not Found)", F::notFound},
        {"Server returned 404 Not Found", F::notFound},
        {"tcp: Connection to tcp://127.0.0.1:9 failed: Connection refused", F::refused},
        {"loading failed (http: HTTP error 403 Forbidden)", F::refused},
        {"tcp: Failed to resolve hostname nowhere.invalid: Name or service not known", F::unreachable},
        {"tcp: Connection to tcp://10.255.255.1:80 failed: No route to host", F::unreachable},
        {"tcp: Connection to tcp://10.0.0.1:80 failed: Connection timed out", F::timedOut},
        {"loading failed (http: HTTP error 504 Gateway Timeout)", F::timedOut},
        {"loading failed", F::unknown},
        {"", F::unknown},
        // Digits of an address are no status code: a server on port 40113 or 50403, a
        // stream named 504.
        {"Failed to open http://127.0.0.1:40113/live/demo/demo/1.ts.", F::unknown},
        {"http: HTTP error 404 Not Found (http://127.0.0.1:50403/live/u/p/1.ts)", F::notFound},
        {"Failed to open https://provider.example:8080/live/u/p/504.m3u8", F::unknown},
        {"HTTP error 4010", F::unknown},
    };
    for (const auto& [message, failure] : cases) EXPECT_EQ(ChannelPlayer::failureOf(message), failure) << message;
}

TEST_F(ChannelPlayerTest, AChannelThatCannotPlayKeepsItsTextUntilAPictureShows)
{
    auto p = makePlayer(channel("1", "BBC One", "10"));
    // The network's reason comes first, then the load's own error: the first names it.
    emit engine.errorOccurred("loading failed (http: HTTP error 404 Not Found)");
    emit engine.errorOccurred("loading failed");
    ASSERT_TRUE(p->failed());
    EXPECT_EQ(p->controlBar()->statusText(),
              "This channel cannot be played right now\nThe channel was not found on the server");
    // The engine's later reports do not turn it into a black picture.
    emit engine.bufferingChanged(false);
    emit engine.playingChanged(true);
    emit engine.endReached();
    EXPECT_EQ(p->controlBar()->statusName(), "error");
    EXPECT_FALSE(p->reconnecting());
    // A picture ends it.
    emit engine.positionChanged(1'000'000);
    EXPECT_FALSE(p->failed());
    EXPECT_EQ(p->controlBar()->statusText(), "");
    EXPECT_NE(p->controlBar()->statusName(), "error");
}

TEST_F(ChannelPlayerTest, AServerThatNeverAnswersTimesOut)
{
    ChannelPlayerOptions options;
    ChannelPlayerServices services;
    services.bar.player = player.get();
    services.session = session;
    auto quiet = channel("1", "BBC One", "10");
    ChannelPlayer p(&engine, quiet, options, services);
    EXPECT_FALSE(p.failed());
    // Set after construction, so the first open used the default wait. The pause and resume below
    // reopen under the 20 ms limit.
    p.startTimeout = 20ms;
    p.setAutoPlay(false);
    p.setAutoPlay(true);  // opened again, with the short wait
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.failed(); }, 1000));
    EXPECT_EQ(p.failureReason(), "The server did not answer in time");

    // A paused preview never counts as failed.
    ChannelPlayer paused(&engine, channel("2", "cnn", "10"), options, services);
    paused.startTimeout = 20ms;
    paused.setAutoPlay(false);
    // Three times the 20 ms limit passes while paused, yet no failure is reported.
    QTest::qWait(60);
    EXPECT_FALSE(paused.failed());
}

TEST_F(ChannelPlayerTest, UserKeysCancelReconnection)
{
    auto p = makePlayer(channel("1", "BBC One", "10"));
    emit engine.positionChanged(2'000'000);
    emit engine.endReached();
    ASSERT_TRUE(p->reconnecting());
    // Escape cancels the pending retry and closes the player once through onClose.
    p->handleKeyboard(Qt::Key_Escape);
    EXPECT_FALSE(p->reconnecting());
    EXPECT_EQ(closed, 1);
    // Longer than the 10 ms retry delay. No second open shows the retry was cancelled, not merely
    // late.
    QTest::qWait(50);
    EXPECT_EQ(engine.log.filter("open").size(), 1);
}

TEST_F(ChannelPlayerTest, ErrorsWhilePlayingCountOnlyWhenThePictureStops)
{
    auto p = makePlayer(channel("1", "BBC One", "10"));
    // The player samples the engine's position. Moving it from 2 to 3 after the first error shows
    // the picture still advancing, so the error is ignored.
    engine.positionS = 2;
    emit engine.positionChanged(2'000'000);
    emit engine.errorOccurred("decoder hiccup");
    engine.positionS = 3;  // playback goes on
    QTest::qWait(60);
    EXPECT_FALSE(p->reconnecting());
    emit engine.errorOccurred("tcp: connection reset");
    // This time the position stays at 3 past the 20 ms stallCheck, so the error counts and
    // reconnection starts.
    QTest::qWait(60);  // the position stands still
    EXPECT_TRUE(p->reconnecting());
}

TEST_F(ChannelPlayerTest, CatchUpSkipsOnlyToProgrammesWithArchive)
{
    auto c = channel("7", "BBC One", "10");
    // Programme "c" is the only one without archive.
    content->updatePrograms({program("a", 0, 3600), program("b", 3600, 7200), program("c", 7200, 9000, false)});
    content->selectProgram(0);
    ASSERT_TRUE(waitIdle(*content));
    auto p = makePlayer(c, ContentsType::program);
    EXPECT_TRUE(engine.address.contains("/streaming/timeshift.php?"));
    // The start is the local time of epoch 0 and the duration is in minutes: programme "a" runs
    // 3600 s, so 60.
    EXPECT_TRUE(engine.address.endsWith(
        "&stream=7&start=" + QDateTime::fromSecsSinceEpoch(0).toString("yyyy-MM-dd:HH-mm") + "&duration=60"));
    // Skipping back from the first programme does nothing and opens nothing.
    p->onProgramSkip(false);  // nothing before the first
    p->onProgramSkip(true);
    EXPECT_EQ(content->state().selectedProgramIndex, 1);
    EXPECT_EQ(engine.log.filter("open").size(), 2);
    // Skipping onto "c" shows one notice, and "b" keeps playing with no new open.
    p->onProgramSkip(true);  // "c" has no archive: a notice, and "b" plays on
    EXPECT_EQ(content->state().selectedProgramIndex, 1);
    EXPECT_EQ(dialogs->count(), 1);
    EXPECT_EQ(engine.log.filter("open").size(), 2);
}

// --- catch-up ----------------------------------------------------------------------------------

TEST(CatchUpDays, GroupsByLocalDayAndKeepsTheRunningProgrammeOnEveryDay)
{
    const QDateTime today = QDateTime(QDate::currentDate(), QTime(12, 0));
    const qint64 noon = today.toSecsSinceEpoch();
    const qint64 midnight = QDateTime(QDate::currentDate(), QTime(0, 0)).toSecsSinceEpoch();
    // y2 runs from 23:30 yesterday to 00:30 today. It is grouped under the day it starts, so it
    // appears in yesterday's list and not in today's.
    ProgramList guide{program("y1", midnight - 86400 + 3600, midnight - 86400 + 7200),
                      program("y2", midnight - 1800, midnight + 1800),  // 23:30 yesterday to 00:30
                      program("t1", noon - 1800, noon + 1800),          // running now
                      program("t2", noon + 1800, noon + 3600)};
    const QString yesterday = QDate::currentDate().addDays(-1).toString("yyyy-MM-dd");
    auto ids = [](const ProgramList& list) {
        QStringList out;
        for (const auto& p : list) out << p->id;
        return out;
    };
    EXPECT_EQ(CatchUpScreen::getDayStr(*guide.at(1)), yesterday);
    // t1 also appears under yesterday because it is running at `today`. The running programme is
    // kept at the end of any earlier day's list.
    EXPECT_EQ(ids(CatchUpScreen::programsOfDay(guide, yesterday, today)), (QStringList{"y1", "y2", "t1"}));
    EXPECT_EQ(ids(CatchUpScreen::programsOfDay(guide, QDate::currentDate().toString("yyyy-MM-dd"), today)),
              (QStringList{"t1", "t2"}));
}

TEST_F(LiveTest, CatchUpDayNamesFollowTheProgramsLanguage)
{
    // 1 January 2024 was a Monday.
    const qint64 noon = QDateTime(QDate(2024, 1, 1), QTime(12, 0)).toSecsSinceEpoch();
    const ProgramList guide{program("a", noon, noon + 600)};
    CatchUpServices services;
    services.content = content.get();
    const std::pair<const char*, const char*> cases[] = {
        {"", "Monday"}, {"en", "Monday"}, {"de", "Montag"}, {"fr", "lundi"}, {"tr", "Pazartesi"}};
    // languageCode is the shared setting the day names follow. An empty code gives English.
    for (const auto& [language, monday] : cases) {
        languageCode = language;
        CatchUpScreen screen(channel("1", "BBC One", "10"), services);
        screen.setGuide(guide, nullptr);
        ASSERT_EQ(screen.dayNames().size(), 1);
        EXPECT_EQ(screen.dayNames().at(0), monday) << language;
    }
    // Reset so the language does not leak into later tests.
    languageCode.clear();
}

TEST_F(LiveTest, CatchUpScreenSelectsTodayAndOpensOnlyArchivedProgrammes)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Today's two programmes start today whatever the hour the test runs at.
    const qint64 today = std::max(now - 7200, QDateTime(QDate::currentDate(), QTime(0, 0)).toSecsSinceEpoch());
    // "old", three days back, gives a second day, so there are two days and today is index 1.
    ProgramList guide{program("old", now - 3 * 86400, now - 3 * 86400 + 600), program("gone", today, today + 60, false),
                      program("on", today + 60, now + 600)};
    int pushed = 0;
    navigator.setFactory([&](const QString&, const QVariantMap&) -> ScreenViewModel* {
        ++pushed;
        return new ScreenViewModel("catchupPlayer", "x");
    });
    navigator.push(new ScreenViewModel("contents", "x"));
    CatchUpServices services;
    services.content = content.get();
    services.dialogs = dialogs.get();
    services.navigator = &navigator;
    CatchUpScreen screen(channel("1", "BBC One", "10"), services);
    // Passing "on" as the current programme selects today's day on opening.
    screen.setGuide(guide, guide.at(2));
    ASSERT_EQ(screen.days().size(), 2);
    EXPECT_EQ(screen.dayIndex(), 1);  // today
    ASSERT_TRUE(waitIdle(*content));
    // Enter after a day change does nothing; Right selects the first programme.
    screen.handleKey(Qt::Key_Return);
    QTest::qWait(80);
    EXPECT_EQ(pushed, 0);
    screen.handleKey(Qt::Key_Right);
    ASSERT_TRUE(waitIdle(*content));
    EXPECT_EQ(screen.programIndex(), 0);
    // "gone" has no archive: a notice instead of a page.
    screen.handleKey(Qt::Key_Return);  // "gone" has no archive
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs->count() == 1; }, 1000));
    EXPECT_EQ(pushed, 0);
    screen.handleKey(Qt::Key_Down);
    screen.handleKey(Qt::Key_Return);
    // Two quick Enters on "on" must push only one catch-up player. The later 80 ms wait checks
    // that no second push arrives late.
    screen.handleKey(Qt::Key_Return);  // twice quickly: one page
    ASSERT_TRUE(QTest::qWaitFor([&] { return pushed == 1; }, 1000));
    QTest::qWait(80);
    EXPECT_EQ(pushed, 1);
}

// --- the frame ------------------------------------------------------------------------------

class FrameTest : public LiveTest {
protected:
    std::unique_ptr<ContentsScreen> makeFrame(ContentsType type = ContentsType::channel)
    {
        ContentsServices services;
        services.channels.content = content.get();
        services.channels.repository = &repository;
        services.channels.storage = &storage;
        services.channels.player.session = session;
        services.channels.util = util.get();
        services.channels.dialogs = dialogs.get();
        services.channels.navigator = &navigator;
        // The frame makes its own engine, separate from the fixture's `engine`, so tests reach it
        // through frame->player().
        services.makeEngine = [] { return new FakeEngine; };
        return std::make_unique<ContentsScreen>(type, false, std::move(services));
    }
};

TEST_F(FrameTest, TabWalksTheAppBar)
{
    loadCatalogue();
    auto frame = makeFrame();
    // Without the grid view mode stored, the frame shows no back button. With "grid" stored it
    // does.
    EXPECT_FALSE(frame->hasBackButton());
    frame->changeFocus(ContentsScreen::Live);
    QList<int> visited;
    for (int i = 0; i < 5; ++i) {
        frame->handleKey(Qt::Key_Tab);
        visited << frame->appBarIndex();
    }
    // Five entries, so the walk wraps from 4 to 0 and the fifth Tab is back where the walk began.
    EXPECT_EQ(visited, (QList<int>{2, 3, 4, 0, 1}));
}

TEST_F(FrameTest, LeavingLiveTvPausesTheStreamAndLeavingTheFrameClearsTheSearch)
{
    storage.saveCoreData("content-category-view-mode", "grid");
    loadCatalogue();
    auto frame = makeFrame();
    EXPECT_TRUE(frame->hasBackButton());
    // A static_cast is enough because makeEngine above only makes FakeEngines.
    auto* engineOfFrame = static_cast<FakeEngine*>(frame->player());
    frame->changeFocus(ContentsScreen::Movies);
    // Enter on Movies switches the section, pauses the live stream and drops the live view-model.
    frame->handleKey(Qt::Key_Return);
    EXPECT_EQ(frame->section(), "movies");
    EXPECT_TRUE(engineOfFrame->log.contains("pause"));
    EXPECT_EQ(frame->live(), nullptr);

    frame->search("news");
    ASSERT_TRUE(waitIdle(*content));
    navigator.push(new ScreenViewModel("home", "x"));
    // Home below the frame gives goBack a screen to return to.
    navigator.push(frame.get());
    frame->goBack();
    ASSERT_TRUE(waitIdle(*content));
    EXPECT_EQ(content->state().searchTitle, "");
    // Leaving the frame clears the search and resets the category selection to -1 through the
    // bloc, hence the wait before checking.
    EXPECT_EQ(content->state().selectedChannelCategoryIndex, -1);
    frame.release();  // the navigator owns it now
}

}  // namespace
