// The TV guide without a window: the block layout for programmes of every shape, the
// lookups by time, what Enter does, and the guide screen's key map over a small catalogue
// and guide (with the short guide filling in for a channel the full guide lacks).
#include <QKeySequence>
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
#include "ui/dialog_service.h"
#include "ui/live/guide_layout.h"
#include "ui/live/guide_screen.h"
#include "ui/pin_code_view_model.h"
#include "ui/player/tests/fake_engine.h"

using namespace std::chrono_literals;
using guide::Block;
using guide::EnterAction;
using guide::Programme;
using tavlo::xmltv::Guide;

namespace {

// --- layout and lookups ------------------------------------------------------------------

// Minutes from the range's start; one unit per minute.
constexpr qint64 T0 = 1'765'000'800;  // a half hour, UTC
constexpr qint64 M = 60;
Programme prog(qint64 startMin, qint64 stopMin)
{
    return Programme{T0 + startMin * M, T0 + stopMin * M, {}, {}};
}

TEST(GuideLayout, BlocksForProgrammeShapes)
{
    struct Case {
        const char* name;
        std::vector<Programme> programmes;
        std::vector<Block> blocks;  // range [0, 120) minutes, 1 unit a minute, min width 2
    };
    const std::vector<Case> cases{
        {"back to back", {prog(0, 30), prog(30, 90), prog(90, 120)}, {{0, 0, 30}, {1, 30, 60}, {2, 90, 30}}},
        {"a gap stays empty", {prog(0, 30), prog(60, 90)}, {{0, 0, 30}, {1, 60, 30}}},
        {"cut at both edges", {prog(-60, 10), prog(10, 200)}, {{0, 0, 10}, {1, 10, 110}}},
        {"ends where the range starts", {prog(-30, 0), prog(0, 30)}, {{1, 0, 30}}},
        {"starts where the range ends", {prog(90, 120), prog(120, 150)}, {{0, 90, 30}}},
        {"overlap starts at the previous end", {prog(0, 60), prog(30, 90)}, {{0, 0, 60}, {1, 60, 30}}},
        {"wholly covered gets a sliver",
         {prog(0, 90), prog(30, 60), prog(90, 120)},
         {{0, 0, 90}, {1, 90, 2}, {2, 92, 28}}},
        {"zero length", {prog(0, 30), prog(30, 30), prog(30, 60)}, {{0, 0, 30}, {1, 30, 2}, {2, 32, 28}}},
        {"zero length at the right edge stays inside", {prog(0, 120), prog(119, 119)}, {{0, 0, 120}, {1, 118, 2}}},
        {"stop before start reads as zero length", {prog(40, 10)}, {{0, 40, 2}}},
        {"nothing in range", {prog(-120, -60), prog(200, 260)}, {}},
        {"no programmes", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(guide::layoutBlocks(c.programmes, T0, T0 + 120 * M, 1.0 / M, 2), c.blocks);
    }
}

TEST(GuideLayout, AcrossMidnightTheRangeDecidesNotTheDate)
{
    // 23:30 → 00:30 local of any day, in a range from 23:00 to 01:00.
    const QDateTime evening(QDate(2026, 12, 17), QTime(23, 0));
    const qint64 from = evening.toSecsSinceEpoch();
    const std::vector<Programme> programmes{
        {from - 3600, from + 1800, {}, {}}, {from + 1800, from + 5400, {}, {}}, {from + 5400, from + 9000, {}, {}}};
    const std::vector<Block> blocks = guide::layoutBlocks(programmes, from, from + 7200, 1.0 / M, 2);
    EXPECT_EQ(blocks, (std::vector<Block>{{0, 0, 30}, {1, 30, 60}, {2, 90, 30}}));
    // A day later the same hours show the next day's programmes, which are not there.
    EXPECT_TRUE(guide::layoutBlocks(programmes, from + 86400, from + 86400 + 7200, 1.0 / M, 2).empty());
}

TEST(GuideLayout, LookupsByTime)
{
    // 0-30, 20-50 (overlaps), 50-50 (zero), 60-90 after a gap.
    const std::vector<Programme> p{prog(0, 30), prog(20, 50), prog(50, 50), prog(60, 90)};
    struct Case {
        qint64 minute;
        int at, after, before;
    };
    const std::vector<Case> cases{
        {-10, -1, 0, -1}, {0, 0, 1, -1},  {25, 1, 2, 1},  {30, 1, 2, 1},
        {50, -1, 3, 1},   {55, -1, 3, 2}, {60, 3, -1, 2}, {95, -1, -1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minute);
        EXPECT_EQ(guide::programmeAt(p, T0 + c.minute * M), c.at);
        EXPECT_EQ(guide::firstAfter(p, T0 + c.minute * M), c.after);
        EXPECT_EQ(guide::lastBefore(p, T0 + c.minute * M), c.before);
    }
}

TEST(GuideLayout, EnterActionForPastNowAndFuture)
{
    const qint64 now = 1000;
    struct Case {
        const char* name;
        bool has;
        qint64 start, stop;
        bool archive;
        EnterAction action;
    };
    const std::vector<Case> cases{
        {"on air", true, 900, 1100, false, EnterAction::play},
        {"on air, archive", true, 900, 1100, true, EnterAction::play},
        {"starts now", true, 1000, 1100, true, EnterAction::play},
        {"past with archive", true, 800, 900, true, EnterAction::catchUp},
        {"just ended with archive", true, 900, 1000, true, EnterAction::catchUp},
        {"past without archive", true, 800, 900, false, EnterAction::details},
        {"future", true, 1100, 1200, true, EnterAction::details},
        {"future without archive", true, 1100, 1200, false, EnterAction::details},
        {"no programme plays the channel", false, 0, 0, false, EnterAction::play},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(guide::enterAction(c.has, c.start, c.stop, now, c.archive), c.action);
    }
}

// --- the screen --------------------------------------------------------------------------

struct TestContentBloc : ContentBloc {
    using ContentBloc::ContentBloc;
    void set(ContentState s) { emitState(std::move(s)); }
};

// Answers short-guide requests for the channels it knows.
class ShortGuideRepository : public ContentRepository {
public:
    using ContentRepository::ContentRepository;
    QHash<QString, ProgramList> replies;
    QStringList asked;
    QCoro::Task<ProgramsResult> getPrograms(QString streamId, SessionPtr) override
    {
        asked << streamId;
        ProgramsResult r;
        if (replies.contains(streamId)) r.programs = replies.value(streamId);
        co_return r;
    }
};

ChannelPtr channel(const QString& id, const QString& title, bool archive = false)
{
    auto c = std::make_shared<ChannelModel>();
    c->id = id;
    c->title = title;
    c->epgId = "ch" + id;
    c->categoryId = "10";
    c->tvArchive = archive;
    c->containerExtension = "ts";
    return c;
}

// Now is 12:10 on the test's day; every channel of the guide runs hour-long programmes
// "<id>-<hour>" from 08:00 to 16:00, but channel 3 (none) and channel 4 (half hours).
class GuideScreenTest : public TempStorage {
protected:
    void SetUp() override
    {
        TempStorage::SetUp();
        // The playlist's Xtream Codes account, which builds the channels' addresses, over
        // the playlist's box (watched list).
        PlaylistAccount account;
        account.serverUrl = "http://sim";
        account.username = "u";
        account.password = "p";
        session = std::make_shared<PlaylistSession>(QStringLiteral("1"), session->dataBox(), account);
        day = QDateTime(QDate(2026, 12, 17), QTime(0, 0)).toSecsSinceEpoch();
        nowSecs = day + 12 * 3600 + 600;
        util = std::make_unique<UtilRepository>(&storage);
        player = std::make_unique<PlayerRepository>();
        content = std::make_unique<TestContentBloc>(&repository, player.get(), &storage);
        content->setSession(session);
        dialogs = std::make_unique<DialogService>(util.get());
        navigator.setFactory([this](const QString& screen, const QVariantMap& args) -> ScreenViewModel* {
            pushed << screen;
            pushedArgs = args;
            return new ScreenViewModel(screen, "x");
        });
        navigator.push(new ScreenViewModel("home", "x"));
        ContentState s;
        s.status = ContentProcessStatus::LOADED;
        s.channelCategories = {CategoryModel::make("all", "All"), CategoryModel::make("10", "News")};
        for (int i = 1; i <= 20; ++i)
            s.channels << channel(QString::number(i), i == 6 ? "XXX Night" : QStringLiteral("Channel %1").arg(i),
                                  i % 2 == 1);
        content->set(s);
    }

    std::shared_ptr<const Guide> makeGuide(bool withChannel2 = true)
    {
        Guide g;
        g.window = {day - 86400, day + 3 * 86400};
        for (int i = 1; i <= 20; ++i) {
            if (i == 3 || (i == 2 && !withChannel2)) continue;
            auto& list = g.programmesOf(tavlo::xmltv::foldKey(QStringLiteral("ch%1").arg(i)));
            const int step = i == 4 ? 1800 : 3600;
            for (qint64 t = day + 8 * 3600; t < day + 16 * 3600; t += step) {
                const QString title = QStringLiteral("%1-%2").arg(i).arg((t - day) / 3600.0);
                list.push_back(
                    {t, t + step, g.keepText(title.toStdString()), g.keepText("About " + title.toStdString())});
            }
        }
        g.finish();
        return std::make_shared<const Guide>(std::move(g));
    }

    std::unique_ptr<GuideScreen> makeScreen(GuideArgs args = {}, bool withGuide = true, bool withRepository = false)
    {
        GuideServices services;
        services.content = content.get();
        services.repository = withRepository ? &repository : nullptr;
        services.storage = &storage;
        services.util = util.get();
        services.dialogs = dialogs.get();
        services.navigator = &navigator;
        services.player.bar.player = player.get();
        services.player.session = session;
        services.player.bar.util = util.get();
        services.player.bar.dialogs = dialogs.get();
        services.player.bar.content = content.get();
        services.makeEngine = [this] {
            ++enginesMade;
            return new FakeEngine;
        };
        auto screen = std::make_unique<GuideScreen>(std::move(args), std::move(services), memory);
        screen->now = [this] { return nowSecs; };
        screen->settleMs = 1;
        if (withGuide) screen->setGuide(makeGuide());
        screen->goNow();
        return screen;
    }
    QString enginePlays(GuideScreen& s)
    {
        auto* engine = s.player() ? qobject_cast<PlaybackEngine*>(s.player()->engine()) : nullptr;
        return engine ? static_cast<FakeEngine*>(engine)->address : QString();
    }

    qint64 day = 0;
    qint64 nowSecs = 0;
    int enginesMade = 0;
    ShortGuideRepository repository{&storage};
    std::unique_ptr<UtilRepository> util;
    std::unique_ptr<PlayerRepository> player;
    std::unique_ptr<TestContentBloc> content;
    std::unique_ptr<DialogService> dialogs;
    AppNavigator navigator;
    QStringList pushed;
    QVariantMap pushedArgs;
    std::shared_ptr<GuideMemory> memory = std::make_shared<GuideMemory>();
};

TEST_F(GuideScreenTest, OpensOnTheChannelAndNowWithOnlyTheScreenAsItems)
{
    GuideArgs args;
    args.channelId = "5";
    auto s = makeScreen(args);
    EXPECT_EQ(s->rowCount(), 20);
    EXPECT_EQ(s->focusRow(), 4);
    EXPECT_EQ(s->focusedChannelName(), "Channel 5");
    EXPECT_EQ(s->focusedProgramTitle(), "5-12");
    EXPECT_EQ(s->focusedProgramStart(), day + 12 * 3600);
    EXPECT_EQ(s->focusedProgramStop(), day + 13 * 3600);
    EXPECT_EQ(s->focusedProgramState(), "now");
    EXPECT_EQ(s->firstVisibleHour(), day + 11 * 3600 + 1800);  // half an hour before now, on a mark
    EXPECT_EQ(s->timeMarks().size(), 4);
    EXPECT_NEAR(s->nowPosition(), 40.0 / 120.0, 1e-9);
    // Eight rows on screen, the focused one third from the top.
    EXPECT_EQ(s->rows()->count(), GuideScreen::kVisibleRows);
    EXPECT_EQ(s->firstRow(), 2);
    // Only the blocks of those rows in those two hours: 3 per hour-long channel (11:30 to
    // 13:30), 4 for the half-hour channel, none for channel 3.
    int expected = 0;
    for (int row = 2; row < 10; ++row) expected += row + 1 == 3 ? 0 : (row + 1 == 4 ? 4 : 3);
    EXPECT_EQ(s->blocks()->count(), expected);
    int onAir = 0, focused = 0;
    for (const GuideBlock& b : s->blocks()->blocks()) {
        onAir += b.onAir;
        focused += b.focused;
    }
    EXPECT_EQ(onAir, 7);
    EXPECT_EQ(focused, 1);
    EXPECT_TRUE(s->rows()->rows().at(0).empty);  // channel 3: its row says so
}

TEST_F(GuideScreenTest, KeyMap)
{
    struct Step {
        int key;
        int row;           // focused row afterwards
        QString title;     // focused programme ("" for none)
        qint64 firstHour;  // first visible half hour, from the day's start in minutes
    };
    const qint64 view = 11 * 60 + 30;
    const std::vector<Step> steps{
        {Qt::Key_Down, 1, "2-12", view},
        {Qt::Key_Down, 2, "", view},        // channel 3: no programmes
        {Qt::Key_Right, 2, "", view},       // half an hour on (still on screen)
        {Qt::Key_Down, 3, "4-12.5", view},  // the half-hour channel at 12:40
        {Qt::Key_Right, 3, "4-13", view},
        {Qt::Key_Right, 3, "4-13.5", 13 * 60 + 30},  // off the right edge: the view follows
        {Qt::Key_Left, 3, "4-13", 13 * 60},          // off the left edge: the view follows
        {Qt::Key_Home, 3, "4-12", view},             // back to now
        {Qt::Key_Up, 2, "", view},
        {Qt::Key_Up, 1, "2-12", view},
        {Qt::Key_Left, 1, "2-11", view},
        {Qt::Key_Left, 1, "2-10", 10 * 60},  // off the left edge
        {Qt::Key_N, 1, "2-12", view},
        {Qt::Key_PageDown, 9, "10-12", view},
        {Qt::Key_PageDown, 17, "18-12", view},
        {Qt::Key_PageDown, 19, "20-12", view},  // stops at the last channel
        {Qt::Key_PageUp, 11, "12-12", view},
        {Qt::Key_BracketRight, 11, "", view + 24 * 60},  // tomorrow: nothing in the guide
        {Qt::Key_BracketLeft, 11, "12-12", view},
        {Qt::Key_AudioRewind, 11, "", view - 24 * 60},
        {Qt::Key_AudioForward, 11, "12-12", view},
    };
    auto s = makeScreen();
    ASSERT_EQ(s->focusRow(), 0);
    for (const Step& step : steps) {
        SCOPED_TRACE(QKeySequence(step.key).toString().toStdString() + " to row " + std::to_string(step.row));
        EXPECT_TRUE(s->handleKey(step.key));
        EXPECT_EQ(s->focusRow(), step.row);
        EXPECT_EQ(s->focusedProgramTitle(), step.title);
        EXPECT_EQ(s->firstVisibleHour(), day + step.firstHour * 60);
        // The focused row is always on screen.
        EXPECT_GE(s->focusRow(), s->firstRow());
        EXPECT_LT(s->focusRow(), s->firstRow() + GuideScreen::kVisibleRows);
    }
    EXPECT_FALSE(s->handleKey(Qt::Key_F5));
}

TEST_F(GuideScreenTest, EnterOnNowPastAndFuture)
{
    struct Case {
        const char* name;
        int channel;            // row + 1; odd channels have an archive
        int rights;             // Right presses from now (negative: Left)
        QString playedAddress;  // full-screen live player, or "" for none
        QString route;          // pushed route, or ""
        bool details;
    };
    const std::vector<Case> cases{
        {"now plays the channel", 1, 0, "http://sim/live/u/p/1.ts", "", false},
        {"now without archive plays too", 2, 0, "http://sim/live/u/p/2.ts", "", false},
        {"past with archive plays its archive", 1, -1, "", "catchupPlayer", false},
        {"past without archive shows details", 2, -1, "", "", true},
        {"future shows details", 1, 1, "", "", true},
        {"future without archive shows details", 2, 1, "", "", true},
        {"a channel without programmes plays", 3, 0, "http://sim/live/u/p/3.ts", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pushed.clear();
        *memory = GuideMemory{};  // each case opens afresh on its channel
        GuideArgs args;
        args.channelId = QString::number(c.channel);
        auto s = makeScreen(args);
        for (int i = 0; i < std::abs(c.rights); ++i) s->handleKey(c.rights > 0 ? Qt::Key_Right : Qt::Key_Left);
        const qint64 start = s->focusedProgramStart();
        ASSERT_TRUE(s->handleKey(Qt::Key_Return));
        EXPECT_EQ(s->isFullScreen(), !c.playedAddress.isEmpty());
        if (!c.playedAddress.isEmpty()) {
            EXPECT_EQ(enginePlays(*s), c.playedAddress);
        }
        EXPECT_EQ(s->detailsOpen(), c.details);
        EXPECT_EQ(pushed, c.route.isEmpty() ? QStringList{} : QStringList{c.route});
        if (c.route == "catchupPlayer") {
            EXPECT_EQ(pushedArgs.value("channelId").toString(), QString::number(c.channel));
            // The archive address of the chosen programme.
            const ContentState& state = content->state();
            ASSERT_TRUE(state.programs.has_value());
            const ProgramPtr chosen = state.programs->at(state.selectedProgramIndex);
            EXPECT_EQ(chosen->startTimestamp.toLongLong(), start);
            EXPECT_TRUE(session->catchupUrl("1", *chosen).startsWith("http://sim/streaming/timeshift.php?"));
        }
        if (c.details) {
            // The details panel has the keys until Escape closes it.
            EXPECT_TRUE(s->handleKey(Qt::Key_Down));
            EXPECT_EQ(s->focusRow(), c.channel - 1);
            EXPECT_TRUE(s->handleKey(Qt::Key_Escape));
            EXPECT_FALSE(s->detailsOpen());
        }
        if (s->isFullScreen()) {
            // Escape leaves full screen, and the channel stays in the preview.
            EXPECT_TRUE(s->handleKey(Qt::Key_Escape));
            EXPECT_FALSE(s->isFullScreen());
            EXPECT_EQ(s->previewChannelId(), QString::number(c.channel));
        }
        while (navigator.depth() > 1) navigator.pop();
    }
}

TEST_F(GuideScreenTest, PreviewPlaysWhereTheFocusRestsAndAdultChannelsAskThePin)
{
    GuideArgs args;
    args.channelId = "5";
    auto s = makeScreen(args);
    // Moving fast plays nothing; resting on a channel plays it in the preview.
    s->handleKey(Qt::Key_Down);
    QTest::qWait(20);
    // Channel 6 is an adult channel: no preview, and Enter asks the PIN first.
    EXPECT_EQ(s->focusedChannelName(), "XXX Night");
    EXPECT_TRUE(s->previewChannelId().isEmpty());
    EXPECT_EQ(enginesMade, 0);
    ASSERT_TRUE(s->handleKey(Qt::Key_Return));
    EXPECT_FALSE(s->isFullScreen());
    ASSERT_NE(dialogs->top(), nullptr);
    auto* prompt = qobject_cast<PinCodeViewModel*>(dialogs->top()->contentModel);
    ASSERT_NE(prompt, nullptr);
    prompt->setText("4826");
    prompt->submit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return s->isFullScreen(); }, 3000));
    EXPECT_EQ(enginePlays(*s), "http://sim/live/u/p/6.ts");
    EXPECT_EQ(enginesMade, 1);  // one engine for preview and full screen

    s->handleKey(Qt::Key_Escape);
    s->handleKey(Qt::Key_Down);
    // Resting on the next channel plays it once the preview's pause has passed (on a loaded
    // machine that may take longer than the pause itself).
    EXPECT_TRUE(QTest::qWaitFor([&] { return s->previewChannelId() == "7"; }, 3000))
        << s->previewChannelId().toStdString();
}

TEST_F(GuideScreenTest, RemembersWhereItWasLeft)
{
    {
        GuideArgs args;
        args.channelId = "2";
        auto s = makeScreen(args);
        s->handleKey(Qt::Key_Down);
        s->handleKey(Qt::Key_Down);
        s->handleKey(Qt::Key_Right);
        s->handleKey(Qt::Key_Right);
        s->handleKey(Qt::Key_Right);
        ASSERT_EQ(s->focusedChannelName(), "Channel 4");
        s->close();
    }
    GuideArgs again;
    again.channelId = "1";  // the live list moved on, the guide keeps its place
    GuideServices services;
    services.content = content.get();
    GuideScreen s(again, services, memory);
    s.now = [this] { return nowSecs; };
    s.setGuide(makeGuide());
    EXPECT_EQ(s.focusedChannelName(), "Channel 4");
    EXPECT_EQ(s.firstVisibleHour(), memory->viewStart);
    EXPECT_EQ(s.focusedProgramTitle(), "4-13.5");
    // Another category starts afresh.
    GuideArgs other;
    other.categoryId = "10";
    other.channelId = "9";
    GuideScreen t(other, services, memory);
    t.setGuide(makeGuide());
    EXPECT_EQ(t.focusedChannelName(), "Channel 9");
}

TEST_F(GuideScreenTest, ShortGuideFillsInForAChannelTheFullGuideLacksAndAFailedGuideStillPlays)
{
    auto p = std::make_shared<ProgramModel>();
    p->id = "1";
    p->title = QString::fromLatin1(QByteArray("Short news").toBase64());
    p->description = QString::fromLatin1(QByteArray("From the short guide").toBase64());
    p->startTimestamp = QString::number(day + 12 * 3600);
    p->stopTimestamp = QString::number(day + 12 * 3600 + 1200);
    repository.replies.insert("3", ProgramList{p});
    GuideArgs args;
    args.channelId = "3";
    auto s = makeScreen(args, true, true);
    EXPECT_EQ(s->focusedProgramTitle(), "");
    ASSERT_TRUE(QTest::qWaitFor([&] { return s->focusedProgramTitle() == "Short news"; }, 3000));
    EXPECT_EQ(s->focusedProgramDescription(), "From the short guide");
    // Asked once per channel on screen that the full guide lacks.
    EXPECT_EQ(repository.asked, QStringList{"3"});

    // No guide at all (the account's guide could not be loaded): the view says so, the
    // rows stay, and Enter still plays the channel.
    const SessionPtr noServer =
        std::make_shared<PlaylistSession>(QStringLiteral("1"), session->dataBox(), PlaylistAccount{});
    const GuideLoadResult load = QCoro::waitFor(repository.loadXtreamGuide(content->state().channels, noServer));
    EXPECT_FALSE(load.ok);
    EXPECT_TRUE(repository.guideEvents()->failed());
    args.channelId = "4";
    auto bare = makeScreen(args, false, true);
    EXPECT_TRUE(bare->guideMessage().contains("No programme guide"));
    EXPECT_EQ(bare->rowCount(), 20);
    EXPECT_EQ(bare->focusedProgramTitle(), "");
    ASSERT_TRUE(bare->handleKey(Qt::Key_Return));
    EXPECT_TRUE(bare->isFullScreen());
    EXPECT_EQ(enginePlays(*bare), "http://sim/live/u/p/4.ts");
}

}  // namespace
