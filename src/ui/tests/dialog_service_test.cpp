// The dialog service: sizes and placement, the order of the buttons' actions, what a tap
// outside and Escape do, and the PIN prompt.
#include <QTest>
#include <gtest/gtest.h>

#include "repositories/util_repository.h"
#include "ui/dialog_service.h"
#include "ui/pin_code_view_model.h"

namespace {

TEST(DialogService, ToastPlacement)
{
    struct Case {
        QSize window;
        int width;
        std::optional<int> bottomPadding;
        int left, right, bottom;
    };
    const Case cases[] = {
        {{1280, 720}, 300, std::nullopt, 490, 490, 330},  // default: near the middle
        {{1280, 720}, 400, 30, 440, 440, 30},              // the PIN change notices
        {{1920, 1080}, 500, std::nullopt, 710, 710, 510},
        {{1281, 720}, 300, std::nullopt, 490, 491, 330},   // odd widths keep the full width
    };
    for (const Case& c : cases) {
        const ToastGeometry g = DialogService::toastGeometry(c.window, c.width, c.bottomPadding);
        EXPECT_EQ(g.left, c.left) << c.window.width();
        EXPECT_EQ(g.right, c.right) << c.window.width();
        EXPECT_EQ(g.bottom, c.bottom) << c.window.width();
        EXPECT_EQ(g.left + g.width + g.right, c.window.width());
    }
}

TEST(DialogService, ToastShowsForItsDurationAndLeavesKeysToTheScreen)
{
    DialogService dialogs;
    dialogs.toastDuration = std::chrono::milliseconds(30);
    DialogModel* toast = dialogs.showToast("Copied", std::nullopt);
    EXPECT_EQ(toast->leftMargin, 490);
    EXPECT_EQ(toast->bottomMargin, 330);
    EXPECT_EQ(toast->width, 300);
    EXPECT_EQ(dialogs.top(), nullptr) << "a notice is not a dialog";
    EXPECT_FALSE(dialogs.handleKey(Qt::Key_Down));
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialogs.count() == 0; }, 2000));
}

TEST(DialogService, YesClosesFirstNoRunsFirstTapOutsideRunsNeither)
{
    DialogService dialogs;
    QStringList events;
    auto show = [&] {
        return dialogs.showYesNoAlertDialog(
            220, [&] { events << QString("yes open=%1").arg(dialogs.count()); }, "Sure?", "Exit",
            [&] { events << QString("no open=%1").arg(dialogs.count()); }, [&] { events << "closed"; });
    };
    DialogModel* d = show();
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
    EXPECT_FALSE(dialogs.handleKey(Qt::Key_Escape)) << "no dialog: the screen gets it";

    dialogs.showAlertDialog("Account", 700, 350);
    EXPECT_TRUE(dialogs.handleKey(Qt::Key_Return)) << "an alert keeps keys from the screen";
    EXPECT_TRUE(dialogs.handleKey(Qt::Key_Escape));
    EXPECT_EQ(dialogs.count(), 0) << "Escape closes it like a tap outside";

    dialogs.showYesNoAlertDialog(220, {}, "d", "t");
    EXPECT_FALSE(dialogs.handleKey(Qt::Key_Return)) << "pointer-only buttons: Enter goes to the screen";
    EXPECT_TRUE(dialogs.handleKey(Qt::Key_Escape));
    EXPECT_EQ(dialogs.count(), 0);

    int reloads = 0, exits = 0;
    NoConnectionDialog request;
    request.onReload = [&] { ++reloads; };
    request.onExit = [&] { ++exits; };
    dialogs.showNoConnection(request);
    DialogModel* noConnection = dialogs.top();
    ASSERT_NE(noConnection, nullptr);
    EXPECT_TRUE(dialogs.handleKey(Qt::Key_Escape));
    noConnection->tapOutside();
    EXPECT_EQ(dialogs.count(), 1) << "neither Escape nor a tap outside closes it";
    noConnection->no();
    EXPECT_EQ(exits, 1);
    noConnection->yes();
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(dialogs.count(), 0);

    // Its buttons by keys: Right/Left/Tab move, Enter presses the one the keys are on.
    dialogs.showNoConnection(request);
    noConnection = dialogs.top();
    EXPECT_EQ(noConnection->selectedButton(), 0);
    EXPECT_TRUE(dialogs.handleKey(Qt::Key_Right));
    EXPECT_EQ(noConnection->selectedButton(), 1);
    EXPECT_TRUE(dialogs.handleKey(Qt::Key_Tab));
    EXPECT_EQ(noConnection->selectedButton(), 0);
    EXPECT_TRUE(dialogs.handleKey(Qt::Key_Tab));
    EXPECT_TRUE(dialogs.handleKey(Qt::Key_Return));
    EXPECT_EQ(exits, 2);
    EXPECT_EQ(dialogs.count(), 0);
    dialogs.showNoConnection(request);
    EXPECT_TRUE(dialogs.handleKey(Qt::Key_Right));
    EXPECT_TRUE(dialogs.handleKey(Qt::Key_Left));
    EXPECT_TRUE(dialogs.handleKey(Qt::Key_Enter));
    EXPECT_EQ(reloads, 2);
    EXPECT_EQ(dialogs.count(), 0);

    dialogs.showProgressing();
    dialogs.closeTop();
    EXPECT_EQ(dialogs.count(), 0);
}

TEST(DialogService, LockAlertAsksUntilTheRightPin)
{
    LanguageStrings::replace({{"parent_control", "Parent: control"}});
    DialogService dialogs;
    int unlocked = 0;
    DialogModel* d = dialogs.showLockAlert([&] { ++unlocked; });
    LanguageStrings::clear();
    EXPECT_EQ(d->width, 400);
    EXPECT_EQ(d->height, 300);
    EXPECT_EQ(d->title, "PARENT CONTROL");
    EXPECT_EQ(d->content, "PinCodeContent");
    auto* pin = qobject_cast<PinCodeViewModel*>(d->contentModel);
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->message(), "");
    EXPECT_EQ(pin->okLabel, "OK");
    EXPECT_EQ(pin->cancelLabel, "CANCEL");

    // No attempt limit: any number of wrong PINs, then the default PIN opens.
    for (const char* wrong : {"1111", "", "482", "4827"}) {
        pin->setText(wrong);
        pin->submit();
        EXPECT_TRUE(pin->wrongPin());
        EXPECT_EQ(pin->text(), "") << "the input is emptied";
        EXPECT_EQ(pin->message(), "Please Introduce Correct PIN");
        EXPECT_EQ(dialogs.count(), 1);
    }
    pin->setText("4826");
    pin->submit();
    EXPECT_EQ(unlocked, 1);
    EXPECT_EQ(dialogs.count(), 0);

    DialogModel* again = dialogs.showLockAlert([&] { ++unlocked; });
    qobject_cast<PinCodeViewModel*>(again->contentModel)->cancel();
    EXPECT_EQ(dialogs.count(), 0);
    EXPECT_EQ(unlocked, 1) << "Cancel runs nothing";
}

}  // namespace
