// The settings screen and its panels without a window: the entry grid's keys and what
// each entry opens, and for every panel what it reads, what a change does, what OK
// writes and that Cancel writes nothing.
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "blocs/content/content_bloc.h"
#include "blocs/content/tests/bloc_test_support.h"
#include "blocs/localization/localization_bloc.h"
#include "core/globals.h"
#include "repositories/tests/box_faults.h"
#include "repositories/util_repository.h"
#include "ui/app_navigator.h"
#include "ui/dialog_service.h"
#include "ui/settings/check_list_panels.h"
#include "ui/settings/color_picker.h"
#include "ui/settings/setting_list_panel.h"
#include "ui/settings/setting_lock_widget.h"
#include "ui/settings/setting_screen.h"
#include "ui/settings/setting_subtitle_widget.h"

using namespace std::chrono_literals;

namespace {

// Exposes emitState so a test can push a chosen ContentState straight into the bloc without
// loading anything.
struct TestContentBloc : ContentBloc {
    using ContentBloc::ContentBloc;
    void set(ContentState s) { emitState(std::move(s)); }
};

// Builds a movie with the watched flag and resume progress, the two fields the history panel reads
// and clears.
ContentPtr movie(const QString& id, const QString& title, bool watched, double progress = 0)
{
    auto m = std::make_shared<ContentModel>();
    m->id = id;
    m->title = title;
    m->watched = watched;
    m->progress = progress;
    return m;
}

ChannelPtr channel(const QString& id, const QString& title, bool watched)
{
    auto c = std::make_shared<ChannelModel>();
    c->id = id;
    c->title = title;
    c->watched = watched;
    return c;
}

// Produces a JSON list of count languages with codes l0, l1, … and the word "settings" translated
// as "Settings N", so a test can see the screen title follow the chosen language.
QString languagesJson(int count)
{
    QStringList items;
    for (int i = 0; i < count; ++i)
        items << QStringLiteral(R"({"code":"l%1","name":"Language %1","words":{"settings":"Settings %1"}})").arg(i);
    return "[" + items.join(",") + "]";
}

// Every test starts with a navigator stack of home and then settings; the factory builds the
// SettingScreen from this fixture's objects, and any other route gets a plain ScreenViewModel.
class SettingsTest : public TempStorage {
protected:
    void SetUp() override
    {
        TempStorage::SetUp();
        // Cleared before and after each test, so language words loaded by one test do not leak
        // into the next test's titles.
        LanguageStrings::clear();
        util = std::make_unique<UtilRepository>(&storage);
        content = std::make_unique<TestContentBloc>(nullptr, nullptr, &storage);
        // The content bloc shares the fixture's session, so the hidden-category and history panels
        // read and write the same stored strings the tests inspect.
        content->setSession(session);
        localization = std::make_unique<LocalizationBloc>(&storage);
        // A short toast lifetime; the test for refused saves raises it so its notices stay until
        // checked.
        dialogs.toastDuration = 5ms;
        navigator.setFactory([this](const QString& name, const QVariantMap&) -> ScreenViewModel* {
            if (name != "settings") return new ScreenViewModel(name, "X");
            SettingServices services;
            services.navigator = &navigator;
            services.dialogs = &dialogs;
            services.storage = &storage;
            services.session = session;
            services.util = util.get();
            services.localization = localization.get();
            services.content = content.get();
            // Records every PIN sent and answers with pinAccepted, so tests can see what reached
            // the backend and drive both outcomes.
            services.updatePin = [this](QString pin) -> QCoro::Task<bool> {
                pins << pin;
                co_return pinAccepted;
            };
            services.macAddress = "aa:bb:cc:dd:ee:ff";
            services.deviceKey = "654321";
            // Kept in screen so tests can drive the very screen the navigator created.
            return screen = new SettingScreen(std::move(services));
        });
        // With home below settings, Escape and pop have a screen to go back to; the stack depth is
        // 2 here.
        navigator.replaceAllWithScreen("home");
        navigator.pushScreen("settings");
    }
    void TearDown() override
    {
        LanguageStrings::clear();
        resetGlobals();
        TempStorage::TearDown();
    }

    // Clicks an entry and returns the top dialog's model cast to Panel, or null when no dialog
    // opened or the model is of another type.
    template <class Panel>
    Panel* open(int entry)
    {
        screen->onClick(entry);
        // Only the top dialog is looked at, so the panel must be the most recently opened dialog.
        DialogModel* top = dialogs.top();
        return top ? qobject_cast<Panel*>(top->contentModel) : nullptr;
    }
    // Walks all dialogs and keeps the description of the last toast, or an empty string when no
    // toast is open.
    QString lastToast() const
    {
        QString message;
        for (QObject* d : dialogs.dialogs())
            if (auto* m = qobject_cast<DialogModel*>(d); m && m->kind == "toast") message = m->description;
        return message;
    }
    // Same walk as lastToast, but returns the dialog itself so tests can read its width and
    // margin.
    DialogModel* lastToastDialog() const
    {
        DialogModel* found = nullptr;
        for (QObject* d : dialogs.dialogs())
            if (auto* m = qobject_cast<DialogModel*>(d); m && m->kind == "toast") found = m;
        return found;
    }
    // Keys as the window delivers them: the dialogs first, then the screen.
    void key(int k)
    {
        if (!dialogs.handleKey(k)) screen->handleKey(k);
    }

    std::unique_ptr<UtilRepository> util;
    std::unique_ptr<TestContentBloc> content;
    std::unique_ptr<LocalizationBloc> localization;
    DialogService dialogs;
    AppNavigator navigator;
    SettingScreen* screen = nullptr;
    QStringList pins;
    // The fake backend accepts PIN changes unless a test turns this off.
    bool pinAccepted = true;
};

// ---- the screen ------------------------------------------------------------------------

TEST(SettingKeys, MoveThroughTheGridOfFourColumns)
{
    struct Case {
        int from;
        int key;
        int expected;  // -1: nothing moves
    };
    // From -1 (nothing current) every key lands on 0. Up and Down move by four: 5 Down gives 9,
    // while 13 Down would be 17 and 2 Up would be -2, so nothing moves. Left, Right and Tab move
    // by one along the list across row ends: 3 Right gives 4, and 15 has nowhere to go.
    const Case cases[] = {
        {-1, Qt::Key_Down, 0}, {-1, Qt::Key_Right, 0}, {-1, Qt::Key_Up, 0},     {-1, Qt::Key_Left, 0},
        {-1, Qt::Key_Tab, 0},  {13, Qt::Key_Down, -1}, {2, Qt::Key_Up, -1},     {3, Qt::Key_Right, 4},
        {4, Qt::Key_Left, 3},  {15, Qt::Key_Tab, -1},  {15, Qt::Key_Right, -1}, {0, Qt::Key_Left, -1},
        {5, Qt::Key_Down, 9},  {9, Qt::Key_Up, 5},     {11, Qt::Key_Down, 15},  {14, Qt::Key_Tab, 15},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SettingScreen::nextFocus(c.from, c.key), c.expected) << "from " << c.from << " key " << c.key;
    // Three languages: 60 × 3 + 100 = 280, below the 600 cap.
    EXPECT_EQ(SettingScreen::languagePanelHeight(3), 280);
    EXPECT_EQ(SettingScreen::languagePanelHeight(12), 600) << "60 × 12 + 100 = 820, capped";
}

TEST_F(SettingsTest, EntriesAndWhatEachOpens)
{
    // The grid's sixteen entries and the identity lines come from the screen's properties, in
    // English since no language is loaded.
    const QVariantList entries = screen->entries();
    ASSERT_EQ(entries.size(), 16);
    EXPECT_EQ(entries[0].toMap().value("title").toString(), "Parental Control");
    EXPECT_EQ(entries[13].toMap().value("title").toString(), "Time Format");
    EXPECT_EQ(entries[15].toMap().value("icon").toString(), "qrc:/assets/images/pip_position.png");
    EXPECT_EQ(screen->macLine(), "Mac Address: aa:bb:cc:dd:ee:ff");
    EXPECT_EQ(screen->deviceKeyLine(), "Device Key: 654321");

    // Enter before any move does nothing.
    key(Qt::Key_Return);
    EXPECT_EQ(dialogs.count(), 0);

    // Languages must be stored before entry 2 opens a panel; with three the panel is 280 high, as
    // computed above.
    storage.saveCoreData("languages", languagesJson(3));
    struct Case {
        int entry;
        const char* content;
        const char* title;
        int width;
        int height;
    };
    // Entry 1 is left out here: it changes screens rather than opening a dialog.
    const Case cases[] = {
        {0, "SettingLockWidget", "Parent Control", 550, 500},
        {2, "SettingListPanel", "Change Language", 600, 280},
        {3, "SettingListPanel", "Change Layout", 600, 300},
        {4, "CheckListPanel", "Select Categories you want to hide", 600, 530},
        {5, "CheckListPanel", "Select Categories you want to hide", 600, 530},
        {6, "CheckListPanel", "Select Categories you want to hide", 600, 530},
        {7, "CheckListPanel", "Select channel names that you want to clear.", 600, 600},
        {8, "CheckListPanel", "Select movie names that you want to clear.", 600, 600},
        {9, "CheckListPanel", "Select series names that you want to clear.", 600, 600},
        {10, "SettingListPanel", "Live Channel Sort", 600, 350},
        {11, "SettingListPanel", "Live Stream Format", 600, 350},
        {12, "SettingListPanel", "Automatic", 600, 350},
        {13, "SettingListPanel", "Time Format", 600, 300},
        {14, "SettingSubtitleWidget", "Subtitle Setting", 600, 450},
        {15, "SettingPictureWidget", "Picture-in-Picture Setting", 600, 320},
    };
    for (const Case& c : cases) {
        screen->onClick(c.entry);
        DialogModel* dialog = dialogs.top();
        ASSERT_NE(dialog, nullptr) << c.entry;
        EXPECT_EQ(dialog->content, QStringLiteral("../settings/") + c.content) << c.entry;
        EXPECT_EQ(dialog->title, c.title) << c.entry;
        EXPECT_EQ(dialog->width, c.width) << c.entry;
        EXPECT_EQ(dialog->height, c.height) << c.entry;
        // Every entry's dialog model derives from SettingPanel, which is what lets Escape close
        // each of them the same way.
        EXPECT_NE(qobject_cast<SettingPanel*>(dialog->contentModel), nullptr) << c.entry;
        // Escape closes every panel.
        key(Qt::Key_Escape);
        EXPECT_EQ(dialogs.top(), nullptr) << c.entry;
    }

    // Change Playlist pushes the playlist screen, once.
    screen->onClick(SettingScreen::ChangePlaylist);
    EXPECT_EQ(navigator.currentScreen(), "playlist");
    // A second click while the first push is in force adds nothing: the depth stays 3 (home,
    // settings, playlist), and after the pop the latch is open again.
    screen->onClick(SettingScreen::ChangePlaylist);
    EXPECT_EQ(navigator.depth(), 3);
    navigator.pop();
    EXPECT_TRUE(screen->latchOpen());
    // Indices outside 0–15 open nothing and push nothing.
    screen->onClick(16);
    screen->onClick(-1);
    EXPECT_EQ(dialogs.count(), 0);

    // With no dialog open, Escape reaches the screen and leaves settings for home.
    key(Qt::Key_Escape);
    EXPECT_EQ(navigator.currentScreen(), "home");
}

TEST_F(SettingsTest, KeysReachThePanelTabWalksItsButtons)
{
    // The screen's focus is set directly, then Enter runs that entry and opens its panel.
    screen->moveFocus(SettingScreen::LiveSort);
    key(Qt::Key_Return);
    auto* panel = qobject_cast<SettingListPanel*>(dialogs.top()->contentModel);
    ASSERT_NE(panel, nullptr);
    key(Qt::Key_Down);
    EXPECT_EQ(panel->focusedIndex(), 1);
    EXPECT_EQ(screen->focusedIndex(), SettingScreen::LiveSort) << "the screen below keeps its place";
    // Space chooses the focused item, so the chosen index follows the Down to 1.
    key(Qt::Key_Space);
    EXPECT_EQ(panel->chosenIndex(), 1);
    // Tab leaves the list for the buttons, starting at button 0; Right moves to button 1.
    key(Qt::Key_Tab);
    EXPECT_EQ(panel->buttonIndex(), 0);
    key(Qt::Key_Right);
    EXPECT_EQ(panel->buttonIndex(), 1);
    // Up from the buttons goes back to the list, shown by a button index of -1.
    key(Qt::Key_Up);
    EXPECT_EQ(panel->buttonIndex(), -1);
    // Tab returns to button 0, which is OK in this panel.
    key(Qt::Key_Tab);
    key(Qt::Key_Return);  // OK
    EXPECT_EQ(dialogs.top(), nullptr);
    // Item 1 of the sort list is "a-z", so that is what OK writes.
    EXPECT_EQ(storage.getCoreData("sort-channel-type"), "a-z");
}

// ---- list panels -----------------------------------------------------------------------

TEST_F(SettingsTest, ListPanelsReadChangeAndWriteOnlyOnOk)
{
    // Each case opens the panel twice: once to Cancel after a change and once to OK after the same
    // change.
    struct Case {
        int entry;
        const char* key;
        QString stored;     // before opening ("" = nothing stored)
        int chosen;         // ticked on opening
        QString afterDown;  // written by OK after Down and Enter
    };
    // Down and Enter choose the item after the one chosen on opening. Live Sort with nothing
    // stored starts at 0 and writes item 1, "a-z"; stored "a-z" is item 1 and gives "z-a"; an
    // unknown "bogus" acts like nothing stored. Down stops at the last item, so Layout stored as
    // "grid" (item 1) writes "grid" again, and Automatic's default is item 1, giving "2".
    const Case cases[] = {
        {SettingScreen::ChangeLayout, "content-category-view-mode", "", 0, "grid"},
        {SettingScreen::ChangeLayout, "content-category-view-mode", "grid", 1, "grid"},
        {SettingScreen::LiveSort, "sort-channel-type", "", 0, "a-z"},
        {SettingScreen::LiveSort, "sort-channel-type", "a-z", 1, "z-a"},
        {SettingScreen::LiveSort, "sort-channel-type", "bogus", 0, "a-z"},
        {SettingScreen::StreamFormat, "stream-format", "", 0, "1"},
        {SettingScreen::StreamFormat, "stream-format", "2", 2, "2"},
        {SettingScreen::TimeFormat, "time-format", "", 0, "24-hour"},
        {SettingScreen::TimeFormat, "time-format", "24-hour", 1, "24-hour"},
        {SettingScreen::Automatic, "content-update-period", "", 1, "2"},
        {SettingScreen::Automatic, "content-update-period", "0", 0, "1"},
    };
    for (const Case& c : cases) {
        storage.saveCoreData(c.key, c.stored);
        // Cancel after a change writes nothing.
        auto* panel = open<SettingListPanel>(c.entry);
        ASSERT_NE(panel, nullptr) << c.key;
        EXPECT_EQ(panel->chosenIndex(), c.chosen) << c.key << " " << c.stored.toStdString();
        EXPECT_EQ(panel->focusedIndex(), c.chosen) << "the current item starts at the chosen one";
        key(Qt::Key_Down);
        key(Qt::Key_Return);
        // Cancel leaves the stored value as it was, an empty one included.
        panel->cancel();
        EXPECT_EQ(storage.getCoreData(c.key), c.stored) << c.key;

        panel = open<SettingListPanel>(c.entry);
        key(Qt::Key_Down);
        key(Qt::Key_Return);
        panel->ok();
        EXPECT_EQ(storage.getCoreData(c.key), c.afterDown) << c.key << " " << c.stored.toStdString();
        EXPECT_EQ(dialogs.top(), nullptr);
    }

    // Down stops at the last item, Up at the first.
    auto* panel = open<SettingListPanel>(SettingScreen::Automatic);
    // The Automatic list has three items, so five Downs stop at index 2 and five Ups at 0.
    for (int i = 0; i < 5; ++i) key(Qt::Key_Down);
    EXPECT_EQ(panel->focusedIndex(), 2);
    for (int i = 0; i < 5; ++i) key(Qt::Key_Up);
    EXPECT_EQ(panel->focusedIndex(), 0);
    panel->choose(2);
    EXPECT_EQ(panel->chosenIndex(), 2) << "a click chooses";
    panel->cancel();
}

TEST_F(SettingsTest, LanguagePanelSwitchesTheLanguageAndRedrawsTheScreen)
{
    // Nothing stored: a notice and no panel.
    screen->onClick(SettingScreen::ChangeLanguage);
    EXPECT_EQ(dialogs.top(), nullptr);
    EXPECT_EQ(lastToast(), "No languages available");

    // Twelve languages: 60 × 12 + 100 = 820, capped at 600.
    storage.saveCoreData("languages", languagesJson(12));
    // languageCode is the global current language; setting it directly makes the panel open with
    // l8 chosen.
    languageCode = "l8";
    auto* panel = open<SettingListPanel>(SettingScreen::ChangeLanguage);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(dialogs.top()->height, 600);
    EXPECT_EQ(panel->titles().size(), 12);
    EXPECT_EQ(panel->chosenIndex(), 8);
    EXPECT_EQ(panel->scrollIndex(), 5) << "the ninth opens with the sixth at the top";
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    panel->cancel();
    // Cancel leaves the global language untouched, even after a choice in the panel.
    EXPECT_EQ(languageCode, "l8");

    // Watches for the screen relabelling itself once the language has switched.
    QSignalSpy redrawn(screen, &SettingScreen::labelsChanged);
    panel = open<SettingListPanel>(SettingScreen::ChangeLanguage);
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    panel->ok();
    // The switch finishes asynchronously, so the test waits for the global to change before
    // checking storage and labels.
    ASSERT_TRUE(QTest::qWaitFor([&] { return languageCode == "l9"; }, 2000));
    EXPECT_EQ(storage.getCoreData("language-code"), "l9");
    EXPECT_GE(redrawn.count(), 1);
    // The title now comes from l9's words, "Settings 9".
    EXPECT_EQ(screen->title(), "Settings 9");

    // A current language that is not in the list: nothing chosen, OK only closes.
    languageCode = "xx";
    panel = open<SettingListPanel>(SettingScreen::ChangeLanguage);
    EXPECT_EQ(panel->chosenIndex(), -1);
    panel->ok();
    EXPECT_EQ(dialogs.top(), nullptr);
    EXPECT_EQ(languageCode, "xx");
}

// ---- parental control ------------------------------------------------------------------

TEST(PinChange, ChecksStopAtTheFirstFault)
{
    struct Case {
        const char* current;
        const char* fresh;
        const char* confirm;
        bool currentValid, newValid, confirmValid;
        const char* key;
    };
    // The checks run current, then new, then confirm, and the first failure gives the message key.
    // An empty current fails before it is compared with 4826; a new PIN must be exactly four
    // digits; a mismatching confirm marks both new and confirm invalid; an empty confirm leaves
    // the new PIN valid.
    const Case cases[] = {
        {"", "1234", "1234", false, true, true, "current_password_is_required"},
        {"1111", "1234", "1234", false, true, true, "current_password_does_not_match"},
        {"4826", "", "", true, false, true, "new_password_is_required"},
        {"4826", "12a4", "12a4", true, false, true, "pin_must_be_four_digits"},
        {"4826", "123", "123", true, false, true, "pin_must_be_four_digits"},
        {"4826", "1234", "1235", true, false, false, "password_not_match"},
        {"4826", "1234", "", true, true, false, "password_confirm_is_required"},
        {"4826", "1234", "1234", true, true, true, ""},
    };
    for (const Case& c : cases) {
        const PinChangeCheck check = checkPinChange(c.current, c.fresh, c.confirm, "4826");
        EXPECT_EQ(check.currentValid, c.currentValid) << c.key;
        EXPECT_EQ(check.newValid, c.newValid) << c.key;
        EXPECT_EQ(check.confirmValid, c.confirmValid) << c.key;
        EXPECT_EQ(check.messageKey, c.key);
    }
    // The message is the English text for the key: password_confirm_is_required reads "PIN code is
    // required".
    EXPECT_EQ(checkPinChange("4826", "1234", "", "4826").message, "PIN code is required");
}

TEST_F(SettingsTest, PinChangeKeepsTheNewPinOnlyWhenTheBackendTookIt)
{
    // With nothing stored the default PIN is the current one.
    auto* panel = open<SettingLockWidget>(SettingScreen::ParentControl);
    ASSERT_NE(panel, nullptr);
    // 4826 passes the current-PIN check here, so it is the lock code in force when nothing is
    // stored.
    panel->setCurrent("4826");
    panel->setNewPin("1234");
    panel->ok();
    // The empty confirm stops the check: nothing is sent, and a 400-wide notice 30 from the bottom
    // shows the message.
    EXPECT_FALSE(panel->confirmValid());
    EXPECT_TRUE(panel->newValid());
    EXPECT_EQ(lastToast(), "PIN code is required");
    DialogModel* notice = lastToastDialog();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->width, 400);
    EXPECT_EQ(notice->bottomMargin, 30);
    EXPECT_TRUE(pins.isEmpty());

    panel->setConfirm("12345");
    EXPECT_EQ(panel->confirm(), "1234") << "four characters at most";
    // With the confirm cut to 1234 every check passes; the PIN goes to the backend, then into
    // storage and UtilRepository.
    panel->ok();
    EXPECT_EQ(pins, QStringList{"1234"});
    EXPECT_EQ(storage.getCoreData("lock-code"), "1234");
    EXPECT_EQ(util->getLockCode(), "1234");
    EXPECT_EQ(dialogs.top(), nullptr) << "the panel and the busy dialog are closed";
    EXPECT_EQ(lastToast(), "Your parent account password changed successfully");
    // The success notice is wider than the error notice: 500 against 400.
    EXPECT_EQ(lastToastDialog()->width, 500);

    // The backend refuses: the old PIN stays.
    pinAccepted = false;
    panel = open<SettingLockWidget>(SettingScreen::ParentControl);
    panel->setCurrent("1234");
    panel->setNewPin("9999");
    panel->setConfirm("9999");
    panel->ok();
    // The refused PIN was still sent, making two; only the stored lock code stays at 1234.
    EXPECT_EQ(pins.size(), 2);
    EXPECT_EQ(storage.getCoreData("lock-code"), "1234");
    EXPECT_EQ(lastToast(), "Failed to change parent account password");
    EXPECT_EQ(dialogs.top(), nullptr);

    // Cancel sends and writes nothing.
    panel = open<SettingLockWidget>(SettingScreen::ParentControl);
    panel->setCurrent("1234");
    panel->setNewPin("5555");
    panel->setConfirm("5555");
    // cancel() sends nothing to the backend, so pins stays at two.
    panel->cancel();
    EXPECT_EQ(pins.size(), 2);
    EXPECT_EQ(storage.getCoreData("lock-code"), "1234");
}

TEST_F(SettingsTest, HideCategoriesChangesOnlyTheListedKindAndOnlyOnOk)
{
    ContentState s;
    s.status = ContentProcessStatus::LOADED;
    s.channelCategories = {CategoryModel::make("recent", "Recent"),       CategoryModel::make("all", "All"),
                           CategoryModel::make("favorites", "Favorites"), CategoryModel::make("10", "News"),
                           CategoryModel::make("20", "Sports"),           CategoryModel::make("30", "Adult XXX")};
    s.movieCategories = {CategoryModel::make("continue-watching", "Continue"), CategoryModel::make("all", "All"),
                         CategoryModel::make("m1", "Drama")};
    content->set(s);
    // "m1" is a hidden movie category; the trailing "," is how a first id is stored.
    session->saveString("locked-channels", "m1,20,");

    auto* panel = open<LockCategoryList>(SettingScreen::HideLive);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->count(), 3) << "the pseudo-categories are not listed";
    // Of the stored ids only 20 is a live category, so only News, Sports and Adult XXX are shown
    // with Sports ticked.
    EXPECT_EQ(panel->selection(), QStringList{"20"});
    // With some items unticked the second button offers SELECT ALL.
    EXPECT_TRUE(panel->selectAllMode());
    EXPECT_EQ(panel->buttons().value(1), "SELECT ALL");
    EXPECT_EQ(panel->focusedIndex(), 0);
    // The list's model: one row per entry, its tick as a role.
    CheckListEntries* rows = panel->entries();
    ASSERT_EQ(rows->rowCount(), 3);
    // Reads one role of one row through the model, as the list's delegates do.
    const auto role = [&](int row, CheckListEntries::Role r) { return rows->data(rows->index(row), r); };
    EXPECT_EQ(role(1, CheckListEntries::TitleRole).toString(), "Sports");
    EXPECT_TRUE(role(1, CheckListEntries::CheckedRole).toBool());
    EXPECT_FALSE(role(0, CheckListEntries::CheckedRole).toBool());
    {
        // A tick changes its own row and rebuilds nothing (the list keeps its delegates,
        // its scroll position and the keyboard); Select All changes every row.
        QSignalSpy resets(rows, &QAbstractItemModel::modelReset);
        QSignalSpy changes(rows, &QAbstractItemModel::dataChanged);
        // One tick emits exactly one dataChanged, spanning row 2 alone.
        panel->toggle(2);
        ASSERT_EQ(changes.size(), 1);
        EXPECT_EQ(changes[0][0].toModelIndex().row(), 2);
        EXPECT_EQ(changes[0][1].toModelIndex().row(), 2);
        EXPECT_TRUE(role(2, CheckListEntries::CheckedRole).toBool());
        panel->toggle(2);
        // After row 2 is unticked again, Select All emits a single dataChanged covering rows 0 to
        // 2, making three signals in all and no reset.
        panel->selectAll();
        ASSERT_EQ(changes.size(), 3);
        EXPECT_EQ(changes[2][0].toModelIndex().row(), 0);
        EXPECT_EQ(changes[2][1].toModelIndex().row(), 2);
        EXPECT_TRUE(role(0, CheckListEntries::CheckedRole).toBool());
        EXPECT_EQ(resets.size(), 0);
        panel->cancel();
    }
    panel = open<LockCategoryList>(SettingScreen::HideLive);
    EXPECT_EQ(panel->selection(), QStringList{"20"}) << "Cancel kept the stored ticks";

    // Ticking every item one by one turns the button into Unselect All; one less back.
    key(Qt::Key_Return);  // News
    // Enter ticked News on row 0; the two Downs reach Adult XXX on row 2.
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_Space);  // Adult XXX
    EXPECT_FALSE(panel->selectAllMode());
    EXPECT_EQ(panel->buttons().value(1), "UNSELECT ALL");
    // Enter on row 2 unticks Adult XXX, so the button goes back to SELECT ALL.
    key(Qt::Key_Return);
    EXPECT_TRUE(panel->selectAllMode());
    panel->cancel();
    EXPECT_EQ(session->getString("locked-channels"), "m1,20,") << "Cancel writes nothing";

    // Unselect All in the live panel leaves the hidden movie category alone.
    panel = open<LockCategoryList>(SettingScreen::HideLive);
    panel->selectAll();
    EXPECT_EQ(panel->selection(), (QStringList{"10", "20", "30"}));
    // Button 1 now reads Unselect All, so pressing it clears all three ticks.
    panel->pressButton(1);  // now Unselect All
    EXPECT_TRUE(panel->selection().isEmpty());
    panel->ok();
    // OK rewrites only the live ids: m1 stays, 20 goes, and the trailing comma of the stored
    // string is not kept.
    EXPECT_EQ(session->getString("locked-channels"), "m1");
    EXPECT_EQ(session->hiddenCategoryIds(ContentsType::movie), QStringList{"m1"});

    panel = open<LockCategoryList>(SettingScreen::HideLive);
    panel->toggle(0);
    panel->ok();
    // A newly ticked id is appended after the kept movie id, joined by a comma with none at the
    // end.
    EXPECT_EQ(session->getString("locked-channels"), "m1,10");
    // hiddenCategoryIds reads the one shared string, so m1 is reported for channels as well.
    EXPECT_EQ(session->hiddenCategoryIds(ContentsType::channel), (QStringList{"m1", "10"}));

    // Nothing stored: nothing ticked.
    session->saveString("locked-channels", "");
    auto* movies = open<LockCategoryList>(SettingScreen::HideMovies);
    // Only Drama is listed; Continue and All are pseudo-categories.
    EXPECT_EQ(movies->count(), 1);
    EXPECT_TRUE(movies->selection().isEmpty());
    movies->ok();
    // OK with nothing ticked leaves the stored empty string as it is.
    EXPECT_EQ(session->getString("locked-channels"), "");
}

// ---- history ---------------------------------------------------------------------------

TEST_F(SettingsTest, HistoryPanelClearsTheChosenRecordsAndTheirResumePositions)
{
    ContentState s;
    s.status = ContentProcessStatus::LOADED;
    s.movies = {movie("41", "Alpha", true, 0.42), movie("42", "Beta", false), movie("43", "Gamma", true)};
    s.channels = {channel("1", "One", false), channel("2", "Two", false)};
    content->set(s);
    // The watched list holds 43 and 41; the resume list pairs movie 41 with its progress 0.42.
    session->saveString("watched-movies", "43,41");
    session->saveString("continue-watch-movies", "41-0.42");

    // A kind with nothing watched: an empty list; OK clears nothing.
    auto* channels = open<SettingClearWidget>(SettingScreen::ClearChannels);
    ASSERT_NE(channels, nullptr);
    // No channel is watched, so the channel history is empty.
    EXPECT_EQ(channels->count(), 0);
    channels->ok();
    // OK on the empty channel list leaves the movie history alone.
    EXPECT_EQ(session->getString("watched-movies"), "43,41");

    auto* panel = open<SettingClearWidget>(SettingScreen::ClearMovies);
    ASSERT_NE(panel, nullptr);
    // Two of the three movies are watched; Alpha comes first and carries its 0.42 progress.
    ASSERT_EQ(panel->count(), 2);
    EXPECT_EQ(panel->items()[0].toMap().value("title").toString(), "Alpha");
    EXPECT_DOUBLE_EQ(panel->items()[0].toMap().value("progress").toDouble(), 0.42);
    EXPECT_TRUE(panel->selection().isEmpty());
    // Nothing is ticked on opening, so the button offers Select All.
    EXPECT_TRUE(panel->selectAllMode());
    key(Qt::Key_Return);
    panel->cancel();
    EXPECT_EQ(session->getString("continue-watch-movies"), "41-0.42") << "Cancel clears nothing";

    panel = open<SettingClearWidget>(SettingScreen::ClearMovies);
    key(Qt::Key_Return);  // Alpha
    EXPECT_EQ(panel->selection(), QStringList{"41"});
    panel->ok();
    // Clearing goes through the content bloc asynchronously, so the test waits until the bloc is
    // idle.
    ASSERT_TRUE(waitIdle(*content));
    // 41 leaves both the watched list and the resume list, while 43 stays.
    EXPECT_EQ(session->getString("watched-movies"), "43");
    EXPECT_EQ(session->getString("continue-watch-movies"), "");
    // The loaded Alpha record is changed too, losing its watched flag and progress, not only the
    // stored lists.
    EXPECT_FALSE(content->state().movies[0]->watched);
    EXPECT_DOUBLE_EQ(content->state().movies[0]->progress, 0.0);

    panel = open<SettingClearWidget>(SettingScreen::ClearMovies);
    EXPECT_EQ(panel->count(), 1) << "Alpha left the history";
    panel->cancel();
}

// ---- subtitles and picture-in-picture --------------------------------------------------

TEST_F(SettingsTest, SubtitlePanelKeepsItsRangesAndWritesOnOk)
{
    // Stored as "40.0" and shown as "40px".
    storage.saveCoreData("subtitle-size", "40.0");
    auto* panel = open<SettingSubtitleWidget>(SettingScreen::Subtitle);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->sizeText(), "40px");
    EXPECT_TRUE(panel->subtitleEnabled());
    // With no colour stored, the panel opens with its own defaults, opaque white text on a
    // 0xDD000000 background.
    EXPECT_EQ(panel->textArgb(), 0xFFFFFFFFu);
    EXPECT_EQ(panel->backgroundArgb(), 0xDD000000u);
    // Thirty steps of 1 from 40 stop at the cap of 60; sixty steps down stop at 10.
    for (int i = 0; i < 30; ++i) panel->increaseSize();
    EXPECT_EQ(panel->sizeText(), "60px");
    for (int i = 0; i < 60; ++i) panel->decreaseSize();
    EXPECT_EQ(panel->sizeText(), "10px");
    key(Qt::Key_Return);  // row 0: off
    EXPECT_FALSE(panel->subtitleEnabled());
    key(Qt::Key_Down);
    key(Qt::Key_Right);  // row 1: + 1
    EXPECT_EQ(panel->sizeText(), "11px");

    // The picker changes the panel's colour at every step.
    key(Qt::Key_Down);
    key(Qt::Key_Return);  // row 2: the text colour's picker
    auto* picker = qobject_cast<ColorPicker*>(dialogs.top()->contentModel);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->value(), 100);
    key(Qt::Key_Down);
    key(Qt::Key_Down);  // value
    key(Qt::Key_Left);
    EXPECT_EQ(picker->value(), 95);
    EXPECT_EQ(panel->textArgb(), picker->color().rgba());
    key(Qt::Key_Down);
    for (int i = 0; i < 10; ++i) key(Qt::Key_Left);  // opacity 100 → 50
    EXPECT_EQ(picker->alpha(), 50);
    // 50% opacity of 255 is about 128, hence the tolerance of one.
    EXPECT_NEAR(qAlpha(panel->textArgb()), 128, 1);
    key(Qt::Key_Return);  // the picker's OK
    // After the picker's OK the subtitle panel is on top again, with the picked colour kept.
    EXPECT_EQ(qobject_cast<SettingSubtitleWidget*>(dialogs.top()->contentModel), panel);

    // Cancel drops every in-memory change: the size stays "40.0" and the enabled flag and colour
    // stay unset.
    panel->cancel();
    EXPECT_EQ(storage.getCoreData("subtitle-size"), "40.0");
    EXPECT_EQ(storage.getCoreData("subtitle-enabled"), "");
    EXPECT_EQ(storage.getCoreData("subtitle-color"), "");

    panel = open<SettingSubtitleWidget>(SettingScreen::Subtitle);
    // From 40, one step gives 41, written as "41.0"; colours are written as the decimal ARGB
    // value, so transparent black is "0".
    panel->increaseSize();
    panel->setSubtitleEnabled(false);
    panel->setColor(false, QColor::fromRgba(0x80FFFF00));
    panel->setColor(true, QColor::fromRgba(0x00000000));
    panel->ok();
    EXPECT_EQ(storage.getCoreData("subtitle-size"), "41.0");
    EXPECT_EQ(storage.getCoreData("subtitle-enabled"), "0");
    EXPECT_EQ(storage.getCoreData("subtitle-color"), QString::number(0x80FFFF00u));
    EXPECT_EQ(storage.getCoreData("subtitle-background-color"), "0");
    EXPECT_FALSE(util->getSubtitleEnabled());
    EXPECT_DOUBLE_EQ(util->getSubtitleSize(), 41.0);
    EXPECT_EQ(util->getSubtitleColor(false), 0x80FFFF00u);
    EXPECT_EQ(util->getSubtitleColor(true), 0u);

    // A stored size out of range opens inside the range.
    storage.saveCoreData("subtitle-size", "500");
    panel = open<SettingSubtitleWidget>(SettingScreen::Subtitle);
    // The stored 500 is clamped to 60 on opening.
    EXPECT_EQ(panel->sizeText(), "60px");
    panel->cancel();
}

TEST_F(SettingsTest, PicturePanelStepsByTwentyAndWritesOnOk)
{
    // With nothing stored the picture panel starts at 300px in corner 0.
    auto* panel = open<SettingPictureWidget>(SettingScreen::Picture);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->sizeText(), "300px");
    EXPECT_EQ(panel->position(), 0);
    panel->increaseSize();
    EXPECT_EQ(panel->sizeText(), "320px");
    // 300 steps to 320, then twenty more steps stop at the cap of 500; twenty decreases from 500
    // pass 160 and stop at 150.
    for (int i = 0; i < 20; ++i) panel->increaseSize();
    EXPECT_EQ(panel->sizeText(), "500px");
    for (int i = 0; i < 20; ++i) panel->decreaseSize();
    EXPECT_EQ(panel->sizeText(), "150px");
    panel->decreaseSize();
    EXPECT_EQ(panel->sizeText(), "150px");
    // Down moves to the corner row; two Rights go from corner 0 to corner 2.
    key(Qt::Key_Down);
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    EXPECT_EQ(panel->position(), 2);
    panel->choosePosition(7);
    EXPECT_EQ(panel->position(), 2) << "only the four corners";
    panel->cancel();
    EXPECT_EQ(storage.getCoreData("pip-size"), "");
    EXPECT_EQ(storage.getCoreData("pip-position"), "");

    panel = open<SettingPictureWidget>(SettingScreen::Picture);
    // 300 − 20 = 280, written as "280.0".
    panel->decreaseSize();
    panel->choosePosition(3);
    panel->ok();
    EXPECT_EQ(storage.getCoreData("pip-size"), "280.0");
    EXPECT_EQ(storage.getCoreData("pip-position"), "3");
    EXPECT_DOUBLE_EQ(util->getPictureSize(), 280.0);
    EXPECT_EQ(util->getPicturePosition(), 3);
}

}  // namespace

// ---- saves the disk refuses ------------------------------------------------------------

// Every panel that writes on OK tells the user when the box could not write the value
// (here the disk refuses every write); the value is in force for this run all the same.
TEST_F(SettingsTest, PanelsShowANoticeWhenTheirValueCouldNotBeSaved)
{
    dialogs.toastDuration = 1h;  // every notice stays until the test looks
    // The localization bloc gets the dialog service so a failed language save can show the notice
    // like the panels do.
    localization->setDialogs(&dialogs);
    storage.saveCoreData("languages", languagesJson(3));
    // Starting from l0 makes choosing item 2 a real change to l2.
    languageCode = "l0";
    struct Case {
        const char* name;
        std::function<void()> change;
        std::function<QString()> read;
        QString expected;
    };
    // Each case makes one change through a panel while writes fail, then reads the value back from
    // memory.
    const Case cases[] = {
        {"PIN",
         [&] {
             auto* panel = open<SettingLockWidget>(SettingScreen::ParentControl);
             panel->setCurrent(util->getLockCode());
             panel->setNewPin("2468");
             panel->setConfirm("2468");
             panel->ok();
         },
         [&] { return util->getLockCode(); }, "2468"},
        {"time format",
         [&] {
             auto* panel = open<SettingListPanel>(SettingScreen::TimeFormat);
             panel->choose(1);
             panel->ok();
         },
         [&] { return storage.getCoreData("time-format"); }, "24-hour"},
        {"picture",
         [&] {
             auto* panel = open<SettingPictureWidget>(SettingScreen::Picture);
             panel->increaseSize();
             panel->ok();
         },
         [&] { return storage.getCoreData("pip-size"); }, "320.0"},
        {"hidden categories",
         [&] {
             ContentState s;
             s.status = ContentProcessStatus::LOADED;
             s.channelCategories = {CategoryModel::make("10", "News")};
             content->set(s);
             auto* panel = open<LockCategoryList>(SettingScreen::HideLive);
             key(Qt::Key_Return);  // ticks "News"
             panel->ok();
         },
         [&] { return session->getString("locked-channels"); }, "10"},
        {"language",
         [&] {
             auto* panel = open<SettingListPanel>(SettingScreen::ChangeLanguage);
             panel->choose(2);
             panel->ok();
             // The language switch is asynchronous; the case waits for it so the refused write has
             // been attempted.
             ASSERT_TRUE(QTest::qWaitFor([&] { return languageCode == "l2"; }, 2000));
         },
         [&] { return storage.getCoreData("language-code"); }, "l2"},
    };
    for (const Case& c : cases) {
        {
            // The disk refuses writes only inside this scope; the faults are gone before the
            // read-back.
            BoxFaults faults({boxstore::FileOp::Write});
            c.change();
            // The panel closes at once; the notice comes when the box's writer reports.
            EXPECT_EQ(dialogs.top(), nullptr) << c.name << ": the panel is closed";
            EXPECT_TRUE(QTest::qWaitFor([&] { return lastToast() == "Could not save the change"; }, 5000)) << c.name;
        }
        EXPECT_EQ(c.read(), c.expected) << c.name << ": kept in memory";
        // A copy of the list is walked, so closing dialogs does not disturb the loop; closing them
        // lets the next case's lastToast see only its own notice.
        const QList<QObject*> notices = dialogs.dialogs();
        for (QObject* notice : notices) dialogs.close(qobject_cast<DialogModel*>(notice));
    }
    // Only the PIN case sent a PIN, and it was sent once.
    EXPECT_EQ(pins, QStringList{"2468"});

    // A save that works shows no such notice.
    auto* panel = open<SettingListPanel>(SettingScreen::TimeFormat);
    panel->choose(0);
    panel->ok();
    // Item 0 of the time-format list is "12-hour".
    EXPECT_EQ(storage.getCoreData("time-format"), "12-hour");
    storage.flush();  // the writer has reported it (the refused values stay missing)
    QTest::qWait(50);
    // The 50 ms wait gives a late failure notice time to appear; none does.
    EXPECT_EQ(lastToast(), "");
}
