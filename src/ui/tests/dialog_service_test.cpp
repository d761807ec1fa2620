// The dialog service: sizes and placement, the order of the buttons' actions, what a tap
// outside and Escape do, the PIN prompt, and the one focus rule of every dialog (the
// focused button, arrows, Enter, Escape; nothing but the media keys below it).
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include "repositories/util_repository.h"
#include "ui/dialog_service.h"
#include "ui/pin_code_view_model.h"

namespace {

// Checks how toastGeometry centres a toast: the width left over is split with left rounded down
// and right taking the rest, so left + width + right always equals the window width. For example,
// 1281 − 300 leaves 981, giving left 490 and right 491. With no padding, both default cases expect
// a bottom margin of half the window height less 30 (360 − 30 = 330, 540 − 30 = 510). A given
// padding is used as the bottom margin unchanged.
TEST(DialogService, ToastPlacement)
{
    // One window size and toast width, an optional bottom padding, and the three margins expected
    // for them.
    struct Case {
        QSize window;
        int width;
        std::optional<int> bottomPadding;
        int left, right, bottom;
    };
    const Case cases[] = {
        {{1280, 720}, 300, std::nullopt, 490, 490, 330},  // default: near the middle
        {{1280, 720}, 400, 30, 440, 440, 30},             // the PIN change notices
        {{1920, 1080}, 500, std::nullopt, 710, 710, 510},
        {{1281, 720}, 300, std::nullopt, 490, 491, 330},  // odd widths keep the full width
    };
    for (const Case& c : cases) {
        // toastGeometry is static, so placement is checked without a service or a shown toast.
        const ToastGeometry g = DialogService::toastGeometry(c.window, c.width, c.bottomPadding);
        EXPECT_EQ(g.left, c.left) << c.window.width();
        EXPECT_EQ(g.right, c.right) << c.window.width();
        EXPECT_EQ(g.bottom, c.bottom) << c.window.width();
        // The invariant that holds for every case, odd leftovers included.
        EXPECT_EQ(g.left + g.width + g.right, c.window.width());
    }
}

// A toast is counted by count() but is never top(), and it does not take keys. It closes by itself
// once toastDuration has passed.
TEST(DialogService, ToastShowsForItsDurationAndLeavesKeysToTheScreen)
{
    DialogService dialogs;
    // Shortened so the wait below ends quickly. Toasts shown before this assignment are not
    // covered by the test.
    dialogs.toastDuration = std::chrono::milliseconds(30);
    DialogModel* toast = dialogs.showToast("Copied", std::nullopt);
    // Same margins as the first ToastPlacement case (1280×720, width 300, no padding).
    EXPECT_EQ(toast->leftMargin, 490);
    EXPECT_EQ(toast->bottomMargin, 330);
    EXPECT_EQ(toast->width, 300);
    EXPECT_EQ(dialogs.top(), nullptr) << "a notice is not a dialog";
    EXPECT_FALSE(dialogs.handleKey(Qt::Key_Down));
    // qWaitFor keeps the event loop running for up to 2000 ms, so the duration timer can fire and
    // close the toast.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialogs.count() == 0; }, 2000));
}

// YES closes the dialog before its action runs (count 0 inside it). NO runs its action first
// (count 1) and closes after. A tap outside runs only the close callback. The expected list
// follows the three calls in order.
TEST(DialogService, YesClosesFirstNoRunsFirstTapOutsideRunsNeither)
{
    DialogService dialogs;
    QStringList events;
    auto show = [&] {
        // Arguments in order: height, which button has focus first, YES action, two texts, NO
        // action, and the callback run whenever the dialog closes.
        return dialogs.showYesNoAlertDialog(
            220, DefaultAnswer::Yes, [&] { events << QString("yes open=%1").arg(dialogs.count()); }, "Sure?", "Exit",
            [&] { events << QString("no open=%1").arg(dialogs.count()); }, [&] { events << "closed"; });
    };
    DialogModel* d = show();
    // Width is fixed at 600 whatever is asked; height is the one passed.
    EXPECT_EQ(d->width, 600);
    EXPECT_EQ(d->height, 220);
    EXPECT_EQ(d->yesLabel, "YES");
    EXPECT_EQ(d->noLabel, "NO");
    d->yes();
    show()->no();
    show()->tapOutside();
    EXPECT_EQ(events, QStringList({"closed", "yes open=0", "no open=1", "closed", "closed"}));
    EXPECT_EQ(dialogs.count(), 0);
}

TEST(DialogService, KeysWhileDialogsAreOpen)
{
    DialogService dialogs;
    // handleKey returns false when nothing is open, which leaves the key to the screen.
    EXPECT_FALSE(dialogs.handleKey(Qt::Key_Escape)) << "no dialog: the screen gets it";

    dialogs.showAlertDialog("Account", 700, 350);
    // An alert returns true even for keys it does nothing with.
    EXPECT_TRUE(dialogs.handleKey(Qt::Key_Return)) << "an alert keeps keys from the screen";
    EXPECT_TRUE(dialogs.handleKey(Qt::Key_Escape));
    EXPECT_EQ(dialogs.count(), 0) << "Escape closes it like a tap outside";

    int reloads = 0, exits = 0;
    // The same request is shown several times below, so the counters add up across shows.
    NoConnectionDialog request;
    request.onReload = [&] { ++reloads; };
    request.onExit = [&] { ++exits; };
    dialogs.showNoConnection(request);
    DialogModel* noConnection = dialogs.top();
    ASSERT_NE(noConnection, nullptr);
    // The no-connection dialog opens with RELOAD focused.
    EXPECT_EQ(noConnection->focusedButton(), "reloadButton");
    // Escape is consumed, but it only moves the focus to EXIT; it does not close the dialog.
    EXPECT_TRUE(dialogs.handleKey(Qt::Key_Escape));
    noConnection->tapOutside();
    EXPECT_EQ(dialogs.count(), 1) << "neither Escape nor a tap outside closes it";
    EXPECT_EQ(noConnection->focusedButton(), "exitButton") << "Back moves to EXIT, it does not leave";
    EXPECT_EQ(exits, 0);
    // Enter on EXIT runs onExit and closes this dialog, so the next show starts a fresh one.
    EXPECT_TRUE(dialogs.handleKey(Qt::Key_Return));
    EXPECT_EQ(exits, 1);
    dialogs.showNoConnection(request);
    // Right moves to EXIT and Left moves back, so Enter presses RELOAD.
    EXPECT_TRUE(dialogs.handleKey(Qt::Key_Right));
    EXPECT_TRUE(dialogs.handleKey(Qt::Key_Left));
    EXPECT_TRUE(dialogs.handleKey(Qt::Key_Return));
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(dialogs.count(), 0);

    // Its buttons by keys: Right/Left/Tab move, Enter presses the one the keys are on.
    dialogs.showNoConnection(request);
    // Read again from top(): the earlier pointer belonged to a dialog that is already closed.
    noConnection = dialogs.top();
    EXPECT_EQ(noConnection->focusedIndex(), 0);
    EXPECT_TRUE(dialogs.handleKey(Qt::Key_Right));
    EXPECT_EQ(noConnection->focusedIndex(), 1);
    // Tab from the last button wraps to the first, unlike the arrows.
    EXPECT_TRUE(dialogs.handleKey(Qt::Key_Tab));
    EXPECT_EQ(noConnection->focusedIndex(), 0);
    // Tab moves to EXIT again, so Enter adds a second exit.
    EXPECT_TRUE(dialogs.handleKey(Qt::Key_Tab));
    EXPECT_TRUE(dialogs.handleKey(Qt::Key_Return));
    EXPECT_EQ(exits, 2);
    EXPECT_EQ(dialogs.count(), 0);
    dialogs.showNoConnection(request);
    EXPECT_TRUE(dialogs.handleKey(Qt::Key_Right));
    EXPECT_TRUE(dialogs.handleKey(Qt::Key_Left));
    // Key_Enter (the keypad key) presses the focused button the same way Key_Return does.
    EXPECT_TRUE(dialogs.handleKey(Qt::Key_Enter));
    EXPECT_EQ(reloads, 2);
    EXPECT_EQ(dialogs.count(), 0);

    // The busy indicator is a dialog that consumes keys. It is closed here with closeTop.
    dialogs.showProgressing();
    EXPECT_TRUE(dialogs.handleKey(Qt::Key_Down)) << "the busy indicator keeps keys from the screen";
    dialogs.closeTop();
    EXPECT_EQ(dialogs.count(), 0);
}

// The focus rule of every dialog, as a table: the element focused when it opens, then
// keys in order, what they ran and where the focus ended.
TEST(DialogService, FocusRuleOfEveryDialog)
{
    // One dialog opener with the keys to send, plus what should have run and where the focus
    // should rest.
    struct Case {
        const char* what;
        std::function<DialogModel*(DialogService&, QStringList&)> open;
        const char* opensOn;
        QList<int> keys;
        QStringList ran;     // the actions the keys ran, in order
        const char* endsOn;  // "" when the keys closed it
    };
    // Builds an opener for a YES/NO dialog with the given default answer. Each action appends to
    // the list of the case being run; that list lives in the loop body, so one case's records
    // never reach another's.
    auto yesNo = [](DefaultAnswer focus) {
        return [focus](DialogService& d, QStringList& ran) {
            return d.showYesNoAlertDialog(
                220, focus, [&ran] { ran << "yes"; }, "d", "t", [&ran] { ran << "no"; }, [&ran] { ran << "closed"; });
        };
    };
    // Three action buttons set out in a column. Each button records its own name, captured by
    // value so each action keeps its own name.
    auto actions = [](DialogService& d, QStringList& ran) {
        AlertOptions options;
        for (const char* name : {"actionConnect", "actionEdit", "actionDelete"})
            options.buttons.append({name, [&ran, name] { ran << name; }});
        // Empty title, 290×230.
        return d.showAlertDialog(QString(), 290, 230, options);
    };
    // The keys are kept as plain ints so they fit the QList<int> of each case.
    const int Left = Qt::Key_Left, Right = Qt::Key_Right, Up = Qt::Key_Up, Down = Qt::Key_Down, Tab = Qt::Key_Tab,
              Enter = Qt::Key_Return, Escape = Qt::Key_Escape, Space = Qt::Key_Space, Digit = Qt::Key_5;
    // Traced through: from YES, Left and Up stay on YES, Right reaches NO, and a further Right and
    // Down stay on NO. In the column, three Downs stop at actionDelete, Up returns to actionEdit,
    // and Enter runs it. The dialog stays open after that action, hence "actionEdit" as the end.
    const Case cases[] = {
        {"asked by Back: Enter is YES", yesNo(DefaultAnswer::Yes), "yesButton", {Enter}, {"closed", "yes"}, ""},
        {"destructive: Enter is NO", yesNo(DefaultAnswer::No), "noButton", {Enter}, {"no", "closed"}, ""},
        {"destructive: Left then Enter is YES",
         yesNo(DefaultAnswer::No),
         "noButton",
         {Left, Enter},
         {"closed", "yes"},
         ""},
        {"Escape is NO", yesNo(DefaultAnswer::Yes), "yesButton", {Escape}, {"no", "closed"}, ""},
        {"arrows stop at the ends",
         yesNo(DefaultAnswer::Yes),
         "yesButton",
         {Left, Up, Right, Right, Down},
         {},
         "noButton"},
        {"Tab walks round", yesNo(DefaultAnswer::No), "noButton", {Tab}, {}, "yesButton"},
        {"other keys do nothing",
         yesNo(DefaultAnswer::Yes),
         "yesButton",
         {Space, Digit, Qt::Key_MediaStop},
         {},
         "yesButton"},
        {"a column of buttons", actions, "actionConnect", {Down, Down, Down, Up, Enter}, {"actionEdit"}, "actionEdit"},
        {"a column: Escape closes without an action", actions, "actionConnect", {Escape}, {}, ""},
    };
    // A fresh service for each case, so no dialog from an earlier case is still open.
    for (const Case& c : cases) {
        DialogService dialogs;
        QStringList ran;
        // QPointer becomes null when the dialog object is destroyed, so a dangling pointer is
        // never dereferenced afterwards.
        QPointer<DialogModel> dialog = c.open(dialogs, ran);
        EXPECT_EQ(dialog->focusedButton(), c.opensOn) << c.what;
        for (int key : c.keys) EXPECT_TRUE(dialogs.handleKey(key)) << c.what << ": every key stays with the dialog";
        EXPECT_EQ(ran, c.ran) << c.what;
        // An empty endsOn means the keys must have closed the dialog.
        if (QString(c.endsOn).isEmpty()) {
            EXPECT_EQ(dialogs.count(), 0) << c.what;
        } else {
            // The same dialog must still be on top, not a replacement.
            ASSERT_EQ(dialogs.top(), dialog.data()) << c.what;
            EXPECT_EQ(dialog->focusedButton(), c.endsOn) << c.what;
        }
    }
}

TEST(DialogService, MediaKeysPassEverythingElseStaysWithTheDialog)
{
    DialogService dialogs;
    // An empty YES action is accepted.
    dialogs.showYesNoAlertDialog(220, DefaultAnswer::Yes, {}, "d", "t");
    // These keys return false while a dialog is open, so they still reach whatever is underneath.
    for (int key : {Qt::Key_MediaPlay, Qt::Key_MediaTogglePlayPause, Qt::Key_MediaPause, Qt::Key_MediaNext,
                    Qt::Key_MediaPrevious, Qt::Key_VolumeUp, Qt::Key_VolumeDown, Qt::Key_ChannelUp})
        EXPECT_FALSE(dialogs.handleKey(key)) << "a playing player under the question still hears " << key;
    // Key_MediaStop is a media key, yet it is consumed here along with the navigation keys.
    for (int key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right, Qt::Key_Space, Qt::Key_Tab, Qt::Key_A,
                    Qt::Key_MediaStop})
        EXPECT_TRUE(dialogs.handleKey(key)) << key;
    // None of the consumed keys closed the question.
    EXPECT_EQ(dialogs.count(), 1);
    EXPECT_TRUE(dialogs.handleKey(Qt::Key_Return)) << "answers it";
    EXPECT_EQ(dialogs.count(), 0);
}

// A panel's onKey sees every key before the service acts on it. Whatever onKey returns, handleKey
// returns true, and Escape still closes the panel after onKey has seen it. focusedButtonOf
// replaces the name that focusedButton reports.
TEST(DialogService, PanelKeysFirstAndItsFocusedButtonNamed)
{
    DialogService dialogs;
    QList<int> seen;
    QString focused = "panelOk";
    AlertOptions options;
    options.onKey = [&](int key) {
        seen << key;
        return key == Qt::Key_Down;
    };
    DialogModel* panel = dialogs.showAlertDialog("Panel", 400, 300, options);
    // The lambda captures focused by reference, so changing the variable changes the reported
    // name.
    panel->focusedButtonOf = [&focused] { return focused; };
    EXPECT_EQ(panel->focusedButton(), "panelOk");
    EXPECT_TRUE(dialogs.handleKey(Qt::Key_Down));
    EXPECT_TRUE(dialogs.handleKey(Qt::Key_Right)) << "not used by the panel, still kept from the screen";
    EXPECT_TRUE(dialogs.handleKey(Qt::Key_Escape));
    EXPECT_EQ(seen, (QList<int>{Qt::Key_Down, Qt::Key_Right, Qt::Key_Escape}));
    EXPECT_EQ(dialogs.count(), 0) << "Escape the panel leaves closes it";
}

TEST(DialogService, LockAlertAsksUntilTheRightPin)
{
    // A translation for the dialog's title key. The title expected below is that text upper-cased
    // with its colon dropped.
    LanguageStrings::replace({{"parent_control", "Parent: control"}});
    DialogService dialogs;
    int unlocked = 0;
    DialogModel* d = dialogs.showLockAlert([&] { ++unlocked; });
    // Cleared straight after showing, so the title must have been fixed when the dialog was
    // created.
    LanguageStrings::clear();
    EXPECT_EQ(d->width, 400);
    EXPECT_EQ(d->height, 300);
    EXPECT_EQ(d->title, "PARENT CONTROL");
    EXPECT_EQ(d->content, "PinCodeContent");
    // qobject_cast gives null if the content is not a PinCodeViewModel; ASSERT then stops the test
    // before pin is used.
    auto* pin = qobject_cast<PinCodeViewModel*>(d->contentModel);
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->message(), "");
    EXPECT_EQ(pin->okLabel, "OK");
    EXPECT_EQ(pin->cancelLabel, "CANCEL");

    // Focus order for the PIN prompt: the input, then OK, then CANCEL.
    EXPECT_EQ(d->buttonNames(), QStringList({"pinInput", "pinOk", "pinCancel"}));
    EXPECT_EQ(d->focusedButton(), "pinInput") << "the input first";

    // No attempt limit: any number of wrong PINs, then the default PIN opens.
    for (const char* wrong : {"1111", "", "482", "4827"}) {
        pin->setText(wrong);
        pin->submit();
        EXPECT_TRUE(pin->wrongPin());
        EXPECT_EQ(pin->text(), "") << "the input is emptied";
        EXPECT_EQ(pin->message(), "Please Introduce Correct PIN");
        EXPECT_EQ(dialogs.count(), 1);
    }
    // This PIN is accepted: the unlock action runs once and the dialog closes.
    pin->setText("4826");
    pin->submit();
    EXPECT_EQ(unlocked, 1);
    EXPECT_EQ(dialogs.count(), 0);

    DialogModel* again = dialogs.showLockAlert([&] { ++unlocked; });
    // Cancel closes the dialog without running the unlock action.
    qobject_cast<PinCodeViewModel*>(again->contentModel)->cancel();
    EXPECT_EQ(dialogs.count(), 0);
    EXPECT_EQ(unlocked, 1) << "Cancel runs nothing";

    // By keys: Enter in the input is OK; the key that unlocks is the prompt's alone.
    DialogModel* byKeys = dialogs.showLockAlert([&] { ++unlocked; });
    auto* prompt = qobject_cast<PinCodeViewModel*>(byKeys->contentModel);
    prompt->setText("1234");
    // With the input focused, Enter submits the text; "1234" is rejected.
    EXPECT_TRUE(dialogs.handleKey(Qt::Key_Return));
    EXPECT_TRUE(prompt->wrongPin());
    prompt->setText("4826");
    // Accepted: this is the second unlock, and the key stays with the dialog.
    EXPECT_TRUE(dialogs.handleKey(Qt::Key_Return)) << "used: it never reaches the screen that asked";
    EXPECT_EQ(unlocked, 2);
    EXPECT_EQ(dialogs.count(), 0);

    // Down to OK, Right to CANCEL, Enter.
    DialogModel* cancelled = dialogs.showLockAlert([&] { ++unlocked; });
    qobject_cast<PinCodeViewModel*>(cancelled->contentModel)->setText("4826");
    // Down moves to OK and Right moves to CANCEL. Enter then cancels, even though the text is the
    // accepted PIN, so unlocked stays at 2.
    dialogs.handleKey(Qt::Key_Down);
    EXPECT_EQ(cancelled->focusedButton(), "pinOk");
    dialogs.handleKey(Qt::Key_Right);
    EXPECT_EQ(cancelled->focusedButton(), "pinCancel");
    dialogs.handleKey(Qt::Key_Return);
    EXPECT_EQ(dialogs.count(), 0);
    EXPECT_EQ(unlocked, 2);
}

}  // namespace
