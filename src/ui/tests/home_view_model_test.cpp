// The home screen's behaviour without a window: the key map, the navigation latch, the
// exit confirmation, the account dialog, reload and the expiry line.
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "blocs/localization/localization_bloc.h"
#include "blocs/user/user_bloc.h"
#include "core/globals.h"
#include "repositories/util_repository.h"
#include "ui/app_navigator.h"
#include "ui/dialog_service.h"
#include "ui/home_view_model.h"

namespace {

// A home screen at the bottom of a route stack whose other screens are plain stand-ins.
struct HomeFixture {
    // Fields are declared before home, so the services passed to HomeViewModel already exist when
    // the factory runs.
    AppNavigator navigator;
    DialogService dialogs;
    UserBloc user;
    int exits = 0;
    int cacheClears = 0;
    HomeViewModel* home = nullptr;

    // The factory builds a HomeViewModel for "home". Any other name gives a plain ScreenViewModel
    // that stores its arguments as an "args" property, which the tests read back.
    HomeFixture()
    {
        navigator.setFactory([this](const QString& name, const QVariantMap& args) -> ScreenViewModel* {
            if (name == "home") {
                // In order: navigator, dialog service, user state, no localization, the
                // cache-clear callback, the exit callback, and the two strings the account dialog
                // shows as Mac Address and Device Key.
                HomeServices services{
                    &navigator,          &dialogs, &user, nullptr, [this] { ++cacheClears; }, [this] { ++exits; },
                    "aa:bb:01:02:03:04", "123456"};
                return home = new HomeViewModel(services);
            }
            auto* vm = new ScreenViewModel(name, "X");
            vm->setProperty("args", args);
            return vm;
        });
        // Runs the factory for "home", so home is set once the constructor returns.
        navigator.replaceAllWithHome();
    }
};

// Maps a key name to its Qt key. A name not in the table gives 0.
int key(const char* name)
{
    static const QHash<QString, int> keys{{"Down", Qt::Key_Down},
                                          {"Up", Qt::Key_Up},
                                          {"Left", Qt::Key_Left},
                                          {"Right", Qt::Key_Right},
                                          {"Tab", Qt::Key_Tab}};
    return keys.value(name);
}

// Each (key, button) pair runs on a fresh fixture, so every move starts from a known focus.
TEST(HomeKeys, EveryRowOfTheKeyMap)
{
    // The focus each key moves to from each button; absent pairs leave the focus alone.
    // 0 Live | 1 Movies, 2 Account | 3 Series, 4 Change Playlist | 5 Settings, 6 Reload, 7 File
    const QHash<QPair<QString, int>, int> moves{
        {{"Down", 1}, 2},  {{"Down", 3}, 4},  {{"Down", 5}, 6}, {{"Down", 6}, 7},  {{"Up", 2}, 1},    {{"Up", 4}, 3},
        {{"Up", 6}, 5},    {{"Up", 7}, 6},    {{"Left", 2}, 0}, {{"Left", 3}, 1},  {{"Left", 4}, 2},  {{"Left", 5}, 3},
        {{"Left", 6}, 4},  {{"Left", 1}, 0},  {{"Left", 7}, 4}, {{"Right", 1}, 3}, {{"Right", 2}, 4}, {{"Right", 3}, 5},
        {{"Right", 4}, 6}, {{"Right", 0}, 1}, {{"Tab", 0}, 1},  {{"Tab", 1}, 2},   {{"Tab", 2}, 3},   {{"Tab", 3}, 4},
        {{"Tab", 4}, 5},   {{"Tab", 5}, 6},   {{"Tab", 6}, 7},
    };
    for (const char* k : {"Down", "Up", "Left", "Right", "Tab"}) {
        for (int from = 0; from < HomeViewModel::ButtonCount; ++from) {
            HomeFixture f;
            f.home->moveFocus(from);
            // handleKey returns true even when the focus does not move.
            EXPECT_TRUE(f.home->handleKey(key(k)));
            const int expected = moves.value({QString(k), from}, from);
            EXPECT_EQ(f.home->focusedIndex(), expected) << k << " from " << from;
        }
    }
}

// With nothing focused (-1), the first arrow or Tab only focuses Live. A second press then follows
// the map from 0: Right and Tab reach 1, and the other keys stay on 0.
TEST(HomeKeys, FirstArrowOrTabOnlyFocusesLive)
{
    for (const char* k : {"Down", "Up", "Left", "Right", "Tab"}) {
        HomeFixture f;
        EXPECT_EQ(f.home->focusedIndex(), -1);
        EXPECT_TRUE(f.home->handleKey(key(k)));
        EXPECT_EQ(f.home->focusedIndex(), 0) << k;
        f.home->handleKey(key(k));
        const int second = QString(k) == "Right" || QString(k) == "Tab" ? 1 : 0;
        EXPECT_EQ(f.home->focusedIndex(), second) << "then " << k << " follows the map from Live";
    }
    HomeFixture f;
    // Enter is consumed with nothing focused, but it pushes no screen and opens no dialog.
    EXPECT_TRUE(f.home->handleKey(Qt::Key_Return)) << "Enter with nothing focused does nothing";
    EXPECT_EQ(f.navigator.depth(), 1);
    EXPECT_EQ(f.dialogs.count(), 0);
    // Keys outside the map go back to the caller.
    EXPECT_FALSE(f.home->handleKey(Qt::Key_A));
}

// hover changes focusedIndex at once, but focusRequested is only emitted after focusDelay. The
// check allows 45 ms rather than 50 for timer coarseness.
TEST(HomeKeys, FocusReachesTheViewAfterTheWait)
{
    HomeFixture f;
    f.home->focusDelay = std::chrono::milliseconds(50);
    QSignalSpy requested(f.home, &FocusViewModel::focusRequested);
    QElapsedTimer clock;
    clock.start();
    f.home->hover(HomeViewModel::Reload);
    EXPECT_EQ(f.home->focusedIndex(), HomeViewModel::Reload) << "the focused look follows at once";
    EXPECT_EQ(requested.count(), 0);
    ASSERT_TRUE(requested.wait(1000));
    EXPECT_GE(clock.elapsed(), 45);
    // The signal's first argument is the index that was focused.
    EXPECT_EQ(requested.first().first().toInt(), int(HomeViewModel::Reload));
    EXPECT_EQ(f.home->keyboardFocusIndex(), int(HomeViewModel::Reload));
}

// Opening a section closes the latch. The second Enter and the click that follow it are dropped,
// so depth stays 2. Popping reopens the latch, and Enter on the same button then pushes again,
// from depth 1 back to 2.
TEST(HomeSections, ButtonsOpenTheirScreensAndTheLatchStopsASecondPush)
{
    struct Case {
        int button;
        QString screen;
        QString contentType;
    };
    const Case cases[] = {{HomeViewModel::Live, "contents", "channel"},
                          {HomeViewModel::Movies, "contents", "movie"},
                          {HomeViewModel::Series, "contents", "series"},
                          {HomeViewModel::ChangePlaylist, "playlist", ""},
                          {HomeViewModel::Settings, "settings", ""}};
    for (const Case& c : cases) {
        HomeFixture f;
        f.home->moveFocus(c.button);
        f.home->handleKey(Qt::Key_Return);
        f.home->handleKey(Qt::Key_Return);  // a repeated key while the screen opens
        f.home->click(c.button);
        EXPECT_EQ(f.navigator.depth(), 2) << c.screen.toStdString();
        EXPECT_EQ(f.navigator.currentScreen(), c.screen);
        // Playlist and Settings get no contentType; a missing map entry reads as an empty string.
        EXPECT_EQ(f.navigator.current()->property("args").toMap().value("contentType").toString(), c.contentType);
        EXPECT_FALSE(f.home->latchOpen());
        f.navigator.pop();
        EXPECT_TRUE(f.home->latchOpen()) << "the latch reopens when the screen returns";
        f.home->handleKey(Qt::Key_Return);
        EXPECT_EQ(f.navigator.depth(), 2);
    }
}

TEST(HomeExit, ConfirmationFlagsAndWhatEndsTheProgram)
{
    HomeFixture f;
    // Back on home opens the exit confirmation and sets the flag.
    EXPECT_TRUE(f.home->handleKey(Qt::Key_Escape));
    EXPECT_TRUE(f.home->exitConfirmationShown());
    DialogModel* confirm = f.dialogs.top();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->kind, "yesNo");
    EXPECT_EQ(confirm->height, 220);
    EXPECT_EQ(confirm->width, 600);
    EXPECT_EQ(confirm->title, "Exit");
    EXPECT_EQ(confirm->description, "Click Yes to exit the app. Click No to cancel.");
    EXPECT_EQ(confirm->focusedButton(), "yesButton") << "asked for by Back: Back then Enter leaves";
    // Sent to home, not to the dialogs. With the flag set, no second confirmation is opened.
    f.home->handleKey(Qt::Key_Escape);
    EXPECT_EQ(f.dialogs.count(), 1) << "one confirmation at a time";

    // NO clears the flag without ending the program.
    confirm->no();
    EXPECT_FALSE(f.home->exitConfirmationShown());
    EXPECT_EQ(f.exits, 0);

    // A tap outside and Escape close it too, and clear the flag.
    f.home->requestExit();
    f.dialogs.top()->tapOutside();
    EXPECT_FALSE(f.home->exitConfirmationShown());
    f.home->requestExit();
    EXPECT_TRUE(f.dialogs.handleKey(Qt::Key_Escape));
    EXPECT_FALSE(f.home->exitConfirmationShown());
    EXPECT_EQ(f.exits, 0);

    // Enter while it is shown is the question's (YES): it ends the program and never
    // reaches the screen past the dialog.
    f.home->moveFocus(HomeViewModel::Movies);
    f.home->requestExit();
    EXPECT_TRUE(f.dialogs.handleKey(Qt::Key_Return));
    EXPECT_EQ(f.exits, 1);
    EXPECT_EQ(f.navigator.depth(), 1) << "Enter exits instead of opening Movies";
    // A fresh confirmation; YES ends the program again, bringing exits to 2.
    f.home->requestExit();

    f.dialogs.top()->yes();
    EXPECT_EQ(f.exits, 2);
}

TEST(HomeExit, WindowCloseRequestShowsTheConfirmation)
{
    HomeFixture f;
    // handleCloseRequest returns false, which keeps the window open, and shows the confirmation
    // instead.
    EXPECT_FALSE(f.home->handleCloseRequest()) << "the window stays open";
    EXPECT_TRUE(f.home->exitConfirmationShown());
    f.dialogs.top()->no();
    EXPECT_EQ(f.exits, 0);
}

TEST(HomeAccount, DialogShowsTheDeviceValuesAndExpiry)
{
    HomeFixture f;
    f.home->moveFocus(HomeViewModel::Account);
    f.home->handleKey(Qt::Key_Return);
    DialogModel* account = f.dialogs.top();
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(account->width, 700);
    EXPECT_EQ(account->height, 350);
    EXPECT_EQ(account->title, "Account");
    EXPECT_EQ(account->content, "AccountContent");
    const QVariantList rows = account->contentData.value("rows").toList();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].toMap().value("label").toString(), "Mac Address");
    EXPECT_EQ(rows[0].toMap().value("value").toString(), "aa:bb:01:02:03:04");
    EXPECT_EQ(rows[1].toMap().value("label").toString(), "Device Key");
    EXPECT_EQ(rows[1].toMap().value("value").toString(), "123456");
    // No expiry has been set, so the third row shows "Unlimited".
    EXPECT_EQ(rows[2].toMap().value("value").toString(), "Unlimited");
    // With the account dialog open, Enter is consumed by the dialog and does not reach home to
    // open a second one.
    EXPECT_TRUE(f.dialogs.handleKey(Qt::Key_Return)) << "Enter does not reopen it underneath";
    EXPECT_EQ(f.dialogs.count(), 1);
    account->tapOutside();
    EXPECT_EQ(f.dialogs.count(), 0);
    // Puts the values in core/globals back before the next test.
    resetGlobals();
}

TEST(HomeExpiry, FormatsAndFollowsTheAccountState)
{
    // Empty gives "Unlimited". A number is read as seconds since the epoch and shown as a local
    // date. Anything else is returned unchanged.
    EXPECT_EQ(HomeViewModel::formatExpiry(""), "Unlimited");
    // Built in local time at noon, so the local date formatted back is 2031-01-02.
    const QDateTime local(QDate(2031, 1, 2), QTime(12, 0));
    EXPECT_EQ(HomeViewModel::formatExpiry(QString::number(local.toSecsSinceEpoch())), "2031-01-02");
    EXPECT_EQ(HomeViewModel::formatExpiry("soon"), "soon") << "a non-number is shown as sent";

    HomeFixture f;
    EXPECT_EQ(f.home->expiryLine(), "Current playlist expires: Unlimited");
    QSignalSpy changed(f.home, &HomeViewModel::expiryChanged);
    // The update reaches home later, so the test waits for it rather than checking at once.
    f.user.updateExpired(QString::number(local.toSecsSinceEpoch()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.home->formattedExpiry() == "2031-01-02"; }, 2000));
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(f.home->expiryLine(), "Current playlist expires: 2031-01-02");

    // A switch to an M3U list: it has no account, so the last account's date goes and no
    // line is shown, nor a date in the account dialog.
    changed.clear();
    // Losing the account emits expiryChanged exactly once, synchronously, and empties the line.
    f.user.updateHasAccount(false);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(f.home->expiryLine(), "");
    f.home->moveFocus(HomeViewModel::Account);
    f.home->handleKey(Qt::Key_Return);
    ASSERT_NE(f.dialogs.top(), nullptr);
    // value(2) gives an empty variant if the row is missing, so the check reads an empty string
    // instead of crashing.
    EXPECT_EQ(f.dialogs.top()->contentData.value("rows").toList().value(2).toMap().value("value").toString(), "");
    f.dialogs.top()->tapOutside();
    // Then an account whose login named no date: not the earlier account's date.
    f.user.updateHasAccount(true);
    EXPECT_EQ(f.home->expiryLine(), "Current playlist expires: Unlimited");
}

TEST(HomeLabels, TheExpiryLineFollowsTheLanguageToo)
{
    HomeFixture f;
    LocalizationBloc localization;
    // A second HomeViewModel, this one given a LocalizationBloc. It shares the fixture's
    // navigator, dialogs and user, and has no callbacks or device strings.
    HomeServices services{&f.navigator, &f.dialogs, &f.user, &localization, {}, {}};
    HomeViewModel home(services);
    EXPECT_EQ(home.expiryLine(), "Current playlist expires: Unlimited");
    QSignalSpy expiry(&home, &HomeViewModel::expiryChanged);
    QSignalSpy labels(&home, &HomeViewModel::labelsChanged);
    // A language change shows itself through the language state.
    LanguageStrings::replace({{"current_expired", "Aktuelle Playlist läuft ab:"}});
    // Selecting a language is what makes home rebuild its texts. Replacing the strings alone does
    // not, so the wait is for the signal.
    localization.selectLanguage("de");
    ASSERT_TRUE(QTest::qWaitFor([&] { return expiry.count() > 0; }, 2000));
    EXPECT_GE(labels.count(), 1);
    EXPECT_EQ(home.expiryLine(), "Aktuelle Playlist läuft ab: Unlimited");
    LanguageStrings::clear();
    resetGlobals();
}

TEST(HomeLabels, ComeFromTheActiveLanguage)
{
    // Only "movies" is translated, so "Live" keeps its built-in text.
    LanguageStrings::replace({{"movies", "Filme"}, {"version", "Version"}});
    appVersion = "1.2.3";
    HomeFixture f;
    const QVariantList buttons = f.home->buttons();
    // Each button is a map with title, icon and kind. Live is "large" and Reload is "small".
    ASSERT_EQ(buttons.size(), 8);
    EXPECT_EQ(buttons[1].toMap().value("title").toString(), "Filme");
    EXPECT_EQ(buttons[0].toMap().value("title").toString(), "Live");
    EXPECT_EQ(buttons[7].toMap().value("icon").toString(), "qrc:/assets/images/folder.png");
    EXPECT_EQ(buttons[0].toMap().value("kind").toString(), "large");
    EXPECT_EQ(buttons[6].toMap().value("kind").toString(), "small");
    EXPECT_EQ(f.home->versionLine(), "Version: 1.2.3");
    LanguageStrings::clear();
    resetGlobals();
}

TEST(HomeReloadAndFile, ReloadClearsTheCopiesAndStartsOverFileOnlyPicks)
{
    HomeFixture f;
    // Clicking File only opens the picker. Cancelling closes it and records no path.
    f.home->click(HomeViewModel::File);
    EXPECT_TRUE(f.home->fileDialogOpen());
    f.home->fileCancelled();
    EXPECT_FALSE(f.home->fileDialogOpen());
    EXPECT_EQ(f.home->pickedFile(), "");
    f.home->click(HomeViewModel::File);
    // A chosen path is stored and opens "player" with contentType "file" and that path, closing
    // the latch until the player is popped.
    f.home->fileChosen("/videos/a.mp4");
    EXPECT_EQ(f.home->pickedFile(), "/videos/a.mp4");
    // The chosen file opens the player on it; the latch holds until the player returns.
    ASSERT_EQ(f.navigator.screens(), QStringList({"home", "player"}));
    const QVariantMap args = f.navigator.current()->property("args").toMap();
    EXPECT_EQ(args.value("contentType").toString(), "file");
    EXPECT_EQ(args.value("path").toString(), "/videos/a.mp4");
    EXPECT_FALSE(f.home->latchOpen());
    f.navigator.pop();
    EXPECT_TRUE(f.home->latchOpen());

    f.home->moveFocus(HomeViewModel::Reload);
    // Reload runs the cache-clear callback once and replaces every route with "splash".
    f.home->handleKey(Qt::Key_Return);
    EXPECT_EQ(f.cacheClears, 1);
    EXPECT_EQ(f.navigator.screens(), QStringList({"splash"}));
}

}  // namespace
