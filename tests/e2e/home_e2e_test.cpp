// The program as a user meets it, against the local provider under Xvfb: splash to home,
// the home keys and pointer, the account dialog, exit, and the no-connection dialog.
// A failing test leaves a screenshot in the artifacts folder; TAVLO_E2E_SHOTS=1 also
// saves the screens the tests pass through.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTest>
#include <gtest/gtest.h>

#include "e2e_fixture.h"

namespace {

class HomeE2E : public AppE2ETest {
protected:
    int focused() { return app.state().value("vm").toObject().value("focusedIndex").toInt(-2); }
    // Waits until the view has given the keyboard focus to the button.
    bool buttonFocused(int index)
    {
        const QString name = QStringLiteral("homeButton%1").arg(index);
        return app.waitFor(
            [&](const QJsonObject& s) {
                return s.value("vm").toObject().value("focusedIndex").toInt() == index &&
                       s.value("activeFocus").toString() == name;
            },
            3000);
    }
};

TEST_F(HomeE2E, SplashToHomeThenKeysAccountAndExit)
{
    QElapsedTimer clock;
    clock.start();
    AppHarness::Options options;
    options.homeDelayMs = 0;  // the program's own wait on the splash screen
    ASSERT_TRUE(app.start(options)) << app.error().toStdString();
    ASSERT_TRUE(app.waitForScreen("splash", 5000));
    shot("splash");
    ASSERT_TRUE(app.waitForScreen("home", 15000 - int(clock.elapsed()))) << "home within 15 s of the start";
    EXPECT_GE(clock.elapsed(), 10000) << "the splash screen stays its ten seconds";
    EXPECT_EQ(app.state().value("routes").toArray().size(), 1) << "the splash is gone from the stack";
    const QJsonObject home = app.state().value("vm").toObject();
    EXPECT_EQ(home.value("versionLine").toString(), "version: e2e");
    EXPECT_TRUE(home.value("expiryLine").toString().startsWith("Current playlist expires: 20"))
        << home.value("expiryLine").toString().toStdString();
    EXPECT_EQ(focused(), -1);
    // Xvfb has only a software OpenGL driver: the window is drawn by the software scene
    // graph, and the driver was asked in a child, never loaded here.
    EXPECT_FALSE(app.send(QJsonObject{{"cmd", "memory"}}).value("glDriverLoaded").toBool());

    ASSERT_TRUE(app.key("Down"));
    EXPECT_TRUE(buttonFocused(0)) << "the first Down focuses Live";
    shot("home-live-focused");
    app.key("Right");
    EXPECT_TRUE(buttonFocused(1)) << "Right from Live: Movies";
    app.key("Down");
    EXPECT_TRUE(buttonFocused(2)) << "Down from Movies: Account";
    app.key("Enter");
    ASSERT_TRUE(app.waitFor([](const QJsonObject& s) { return topDialog(s).value("title").toString() == "Account"; }));
    shot("account");

    // The values the provider assigned to this device.
    const QJsonObject device = app.sim().getJson("/_sim/device?id=" + app.machineId());
    const QJsonArray rows = topDialog(app.state()).value("contentData").toObject().value("rows").toArray();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_FALSE(device.value("mac_address").toString().isEmpty());
    EXPECT_EQ(rows[0].toObject().value("value").toString(), device.value("mac_address").toString());
    EXPECT_EQ(rows[1].toObject().value("value").toString(), device.value("device_key").toString());

    // Escape closes the account dialog, a second one asks to exit, Enter ends the program.
    app.key("Escape");
    ASSERT_TRUE(app.waitFor([](const QJsonObject& s) { return topDialog(s).isEmpty(); }));
    app.key("Escape");
    ASSERT_TRUE(app.waitFor([](const QJsonObject& s) { return topDialog(s).value("kind").toString() == "yesNo"; }));
    EXPECT_TRUE(app.state().value("vm").toObject().value("exitConfirmationShown").toBool());
    shot("exit-confirmation");
    app.key("Enter");
    int code = -1;
    ASSERT_TRUE(app.waitForExit(10000, &code));
    EXPECT_EQ(code, 0);
}

TEST_F(HomeE2E, PointerFocusesAndOpensSectionsOnceAndCloseAsksFirst)
{
    ASSERT_TRUE(app.start()) << app.error().toStdString();
    ASSERT_TRUE(app.waitForScreen("home", 20000));

    // Pointing at Settings moves the keyboard focus there, so Enter opens it.
    ASSERT_TRUE(app.move("homeButton5"));
    EXPECT_TRUE(buttonFocused(5));
    app.key("Enter");
    app.key("Enter");  // the latch: the section is not pushed twice
    ASSERT_TRUE(app.waitForScreen("settings"));
    EXPECT_EQ(app.state().value("routes").toArray().size(), 2);
    // The second Enter reaches the settings screen, where the entry under the pointer may
    // have become current and opened its panel: Escape closes that first.
    for (int i = 0; i < 3 && app.state().value("screen").toString() != "home"; ++i) {
        app.key("Escape");
        app.waitForScreen("home", 1500);
    }
    ASSERT_TRUE(app.waitForScreen("home"));
    EXPECT_TRUE(app.state().value("vm").toObject().value("latchOpen").toBool());

    // A click on Live opens the live section.
    ASSERT_TRUE(app.click("homeButton0"));
    ASSERT_TRUE(app.waitForScreen("contents"));
    app.key("Escape");
    ASSERT_TRUE(app.waitForScreen("home"));

    // A click both focuses a button and opens its screen: the focus the click asked for
    // arrives after the new screen is up and must not take the keyboard down to home,
    // where typing would go to a button nobody sees.
    ASSERT_TRUE(app.click("homeButton4"));
    ASSERT_TRUE(app.waitForScreen("playlist"));
    QTest::qWait(300);
    EXPECT_FALSE(app.state().value("activeFocus").toString().startsWith("homeButton"))
        << app.state().value("activeFocus").toString().toStdString();
    app.key("Escape");
    ASSERT_TRUE(app.waitForScreen("home"));
    // The same for a dialog the click opens: it keeps the keys.
    ASSERT_TRUE(app.click("homeButton2"));
    ASSERT_TRUE(app.waitFor([](const QJsonObject& s) { return topDialog(s).value("title").toString() == "Account"; }));
    QTest::qWait(300);
    EXPECT_FALSE(app.state().value("activeFocus").toString().startsWith("homeButton"))
        << app.state().value("activeFocus").toString().toStdString();
    app.key("Escape");
    ASSERT_TRUE(app.waitFor([](const QJsonObject& s) { return topDialog(s).isEmpty(); }));

    // The window's close button asks first; NO keeps the program running.
    app.send({{"cmd", "close"}});
    ASSERT_TRUE(app.waitFor([](const QJsonObject& s) { return topDialog(s).value("kind").toString() == "yesNo"; }));
    ASSERT_TRUE(app.click("noButton"));
    ASSERT_TRUE(app.waitFor([](const QJsonObject& s) { return topDialog(s).isEmpty(); }));
    EXPECT_FALSE(app.state().value("vm").toObject().value("exitConfirmationShown").toBool());
    EXPECT_TRUE(app.appRunning());
    EXPECT_TRUE(app.state().value("window").toObject().value("visible").toBool());
}

TEST_F(HomeE2E, NoBackendAndNothingSavedShowsTheNoConnectionDialog)
{
    AppHarness::Options options;
    options.startSim = false;
    options.apiUrl = "http://127.0.0.1:9/api/";  // nothing listens there
    ASSERT_TRUE(app.start(options)) << app.error().toStdString();
    ASSERT_TRUE(app.waitFor(
        [](const QJsonObject& s) { return topDialog(s).value("kind").toString() == "noConnection"; }, 20000));
    const QJsonObject dialog = topDialog(app.state());
    EXPECT_EQ(dialog.value("yesLabel").toString(), "RELOAD");
    EXPECT_EQ(dialog.value("noLabel").toString(), "EXIT");
    EXPECT_TRUE(dialog.value("description").toString().startsWith("We are currently in the process"));
    EXPECT_EQ(app.state().value("screen").toString(), "splash");
    shot("no-connection");

    // RELOAD is focused first. A tap outside and Escape leave it open (Escape moves to
    // EXIT); by keys RELOAD tries again and shows it again, then EXIT leaves.
    EXPECT_EQ(dialog.value("focusedButton").toString(), "reloadButton");
    app.clickAt(20, 20);
    app.key("Escape");
    EXPECT_EQ(topDialog(app.state()).value("kind").toString(), "noConnection");
    EXPECT_EQ(topDialog(app.state()).value("focusedButton").toString(), "exitButton");
    shot("no-connection-exit-focused");
    ASSERT_TRUE(app.key("Left"));
    ASSERT_TRUE(app.waitFor(
        [](const QJsonObject& s) { return topDialog(s).value("focusedButton").toString() == "reloadButton"; }));
    ASSERT_TRUE(app.key("Enter"));
    ASSERT_TRUE(app.waitFor([](const QJsonObject& s) { return s.value("dialogs").toArray().size() == 1; }, 20000));
    ASSERT_TRUE(app.key("Right"));
    ASSERT_TRUE(app.waitFor(
        [](const QJsonObject& s) { return topDialog(s).value("focusedButton").toString() == "exitButton"; }));
    ASSERT_TRUE(app.key("Enter"));
    int code = -1;
    ASSERT_TRUE(app.waitForExit(10000, &code));
    EXPECT_EQ(code, 0);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
