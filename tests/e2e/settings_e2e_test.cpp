// The settings screen as a user meets it, against the local provider under Xvfb: every
// panel drawn; a new PIN reaches the backend and then guards an adult category; a hidden
// live category is gone from the live section; the grid layout reaches the frame; a new
// language changes the home screen's texts; a watched movie cleared from the history
// loses its resume position.
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <gtest/gtest.h>

#include "e2e_fixture.h"

namespace {

class SettingsE2E : public AppE2ETest {
protected:
    QJsonObject vm() { return app.state().value("vm").toObject(); }
    QJsonObject live() { return vm().value("live").toObject(); }
    QJsonObject panel() { return topDialog(app.state()).value("contentModel").toObject(); }
    bool vmHolds(const std::function<bool(const QJsonObject&)>& test, int timeoutMs = 15000)
    {
        return app.waitFor([&](const QJsonObject& s) { return test(s.value("vm").toObject()); }, timeoutMs);
    }
    bool liveHolds(const std::function<bool(const QJsonObject&)>& test, int timeoutMs = 15000)
    {
        return vmHolds([&](const QJsonObject& v) { return test(v.value("live").toObject()); }, timeoutMs);
    }
    bool dialogHolds(const std::function<bool(const QJsonObject&)>& test, int timeoutMs = 10000)
    {
        return app.waitFor([&](const QJsonObject& s) { return test(topDialog(s)); }, timeoutMs);
    }
    bool noDialog()
    {
        return dialogHolds([](const QJsonObject& d) { return d.isEmpty(); });
    }
    // After a panel closes, the settings screen takes the keyboard back; a key sent before
    // that lands nowhere.
    bool keyboardOnSettings()
    {
        return app.waitFor(
            [](const QJsonObject& s) { return s.value("activeFocus").toString().startsWith("setting"); });
    }
    QString toast()
    {
        QString message;
        for (const QJsonValue d : app.state().value("dialogs").toArray())
            if (d.toObject().value("kind").toString() == "toast")
                message = d.toObject().value("description").toString();
        return message;
    }
    bool toastSays(const QString& text, int timeoutMs = 20000)
    {
        return app.waitFor([&](const QJsonObject&) { return toast() == text; }, timeoutMs);
    }
    bool invoke(const QString& method, const QString& arg)
    {
        return app.send(QJsonObject{{"cmd", "invoke"}, {"method", method}, {"args", QJsonArray{arg}}})
            .value("ok")
            .toBool();
    }
    bool start()
    {
        AppHarness::Options options;
        options.simArgs = QStringList{QStringLiteral("--media"), QStringLiteral(TAVLO_MEDIA_DIR)};
        if (!app.start(options)) return false;
        return app.waitForScreen("home", 25000);
    }
    // Leaves the pointer where it hovers nothing, so only the keys move the focus.
    void parkPointer() { app.send(QJsonObject{{"cmd", "move"}, {"x", 1275}, {"y", 5}}); }
    bool openSettings()
    {
        if (app.state().value("screen").toString() != "home") {
            app.key("Escape");
            if (!app.waitForScreen("home")) return false;
        }
        if (!app.click("homeButton5") || !app.waitForScreen("settings")) return false;
        parkPointer();
        return true;
    }
    // Opens a settings entry's panel with a click.
    bool openPanel(int entry)
    {
        if (!app.click(QStringLiteral("settingEntry%1").arg(entry))) return false;
        parkPointer();
        return dialogHolds([](const QJsonObject& d) { return d.value("kind").toString() == "alert"; });
    }
    bool openLive()
    {
        if (!app.click("homeButton0") || !app.waitForScreen("contents")) return false;
        parkPointer();
        return liveHolds(
            [](const QJsonObject& l) { return l.value("categories").toObject().value("count").toInt() > 3; });
    }
    // Down through the live categories until the one at `index` is selected.
    bool categoryDown(int index)
    {
        for (int i = 0; i < index + 2; ++i) {
            if (live().value("categoryIndex").toInt() == index) return true;
            app.key("Down");
            QTest::qWait(150);
        }
        return liveHolds([&](const QJsonObject& l) { return l.value("categoryIndex").toInt() == index; }, 2000);
    }
    // Space, then a pointer click on `button` in the same breath: the click arrives before
    // the window has drawn the tick.
    bool spaceThenClick(const QString& button)
    {
        const QList<QJsonObject> answers = app.sendTogether(
            {QJsonObject{{"cmd", "key"}, {"key", "Space"}}, QJsonObject{{"cmd", "click"}, {"name", button}}});
        return answers[0].value("ok").toBool() && answers[1].value("ok").toBool();
    }
    bool typeInto(const QString& input, const QString& text)
    {
        if (!app.click(input)) return false;
        QTest::qWait(100);
        return app.type(text);
    }
};

TEST_F(SettingsE2E, EveryEntryOpensItsPanel)
{
    ASSERT_TRUE(start()) << app.error().toStdString();
    ASSERT_TRUE(openSettings());
    const QJsonArray entries = vm().value("entries").toArray();
    ASSERT_EQ(entries.size(), 16);
    // The backend's English table names it.
    EXPECT_EQ(entries[0].toObject().value("title").toString(), "Parent Control");
    const QJsonObject device = app.sim().getJson("/_sim/device?id=" + app.machineId());
    EXPECT_EQ(vm().value("macLine").toString(), "Mac Address: " + device.value("mac_address").toString());
    // The first entry by the pointer's way in, then the keys from there.
    ASSERT_TRUE(app.send(QJsonObject{{"cmd", "invoke"}, {"method", "selectItem"}, {"args", QJsonArray{0}}})
                    .value("ok")
                    .toBool());
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("focusedIndex").toInt() == 0; }));
    ASSERT_TRUE(app.key("Right"));
    ASSERT_TRUE(app.waitFor([](const QJsonObject& s) { return s.value("activeFocus").toString() == "settingEntry1"; }));
    shot("settings");

    const char* names[] = {"parental-control", "",
                           "language",         "layout",
                           "hide-live",        "hide-movies",
                           "hide-series",      "clear-channels",
                           "clear-movies",     "clear-series",
                           "live-sort",        "stream-format",
                           "automatic",        "time-format",
                           "subtitle",         "picture"};
    for (int entry = 0; entry < 16; ++entry) {
        if (entry == 1) continue;  // the playlist screen, a page of its own
        ASSERT_TRUE(openPanel(entry)) << entry;
        QTest::qWait(250);
        shot(QStringLiteral("settings-panel-%1").arg(names[entry]));
        EXPECT_TRUE(app.item("panelOk").value("ok").toBool()) << entry;
        if (entry == 14) {
            // The colour picker over the subtitle panel.
            ASSERT_TRUE(app.click("textColorSwatch"));
            ASSERT_TRUE(
                dialogHolds([](const QJsonObject& d) { return d.value("contentModel").toObject().contains("hue"); }));
            ASSERT_TRUE(app.key("Down"));
            for (int i = 0; i < 8; ++i) app.key("Left");  // saturation stays 0 on white; value next
            ASSERT_TRUE(app.key("Down"));
            for (int i = 0; i < 4; ++i) app.key("Left");
            QTest::qWait(200);
            shot("settings-color-picker");
            ASSERT_TRUE(app.click("pickerOk"));
            ASSERT_TRUE(dialogHolds(
                [](const QJsonObject& d) { return d.value("contentModel").toObject().contains("sizeText"); }));
            EXPECT_NE(panel().value("textColor").toString().toLower(), "#ffffff")
                << "the picker's change is the panel's";
        }
        ASSERT_TRUE(app.key("Escape"));
        ASSERT_TRUE(noDialog()) << entry;
    }
    // Cancel wrote nothing: the sort order is still the default.
    ASSERT_TRUE(openPanel(10));
    EXPECT_EQ(panel().value("chosenIndex").toInt(), 0);
    ASSERT_TRUE(app.click("panelCancel"));
    ASSERT_TRUE(noDialog());
}

TEST_F(SettingsE2E, PointerOnTheCheckListButtonsRightAfterSpace)
{
    // A tick that completes or breaks the full selection turns the middle button between
    // Select All and Unselect All; a pointer click on a button that arrives before the
    // window has drawn the tick must press that button, and a closing panel must hand the
    // keys back to the settings screen.
    ASSERT_TRUE(start()) << app.error().toStdString();
    ASSERT_TRUE(openSettings());
    auto selected = [this] { return int(panel().value("selection").toArray().size()); };

    ASSERT_TRUE(openPanel(4));
    const int count = int(panel().value("items").toArray().size());
    ASSERT_GE(count, 2);
    ASSERT_EQ(selected(), 0);
    ASSERT_TRUE(app.click("panelMiddle1"));
    ASSERT_TRUE(dialogHolds([&](const QJsonObject& d) {
        return d.value("contentModel").toObject().value("selection").toArray().size() == count;
    }));

    // OK, several times over: Space turns the first entry off and on, each OK stores it,
    // and the reopened panel shows what the last OK stored.
    for (int round = 0; round < 4; ++round) {
        ASSERT_TRUE(spaceThenClick("panelOk")) << round;
        ASSERT_TRUE(noDialog()) << round;
        ASSERT_TRUE(keyboardOnSettings()) << round;
        const int focused = vm().value("focusedIndex").toInt();
        ASSERT_TRUE(app.key("Right"));
        ASSERT_TRUE(vmHolds([&](const QJsonObject& v) { return v.value("focusedIndex").toInt() != focused; }))
            << "the keys move the settings focus again";
        ASSERT_TRUE(openPanel(4));
        EXPECT_EQ(selected(), round % 2 == 0 ? count - 1 : count) << round;
    }

    // The middle button: Space leaves one entry off, Select All ticks it again, the panel stays.
    ASSERT_TRUE(spaceThenClick("panelMiddle1"));
    ASSERT_TRUE(dialogHolds([&](const QJsonObject& d) {
        return d.value("contentModel").toObject().value("selection").toArray().size() == count;
    }));

    // Cancel writes nothing.
    ASSERT_TRUE(spaceThenClick("panelCancel"));
    ASSERT_TRUE(noDialog());
    ASSERT_TRUE(keyboardOnSettings());
    ASSERT_TRUE(openPanel(4));
    EXPECT_EQ(selected(), count);
    ASSERT_TRUE(app.key("Escape"));
    ASSERT_TRUE(noDialog());
}

TEST_F(SettingsE2E, NewPinReachesTheBackendAndGuardsAdultCategoriesHiddenCategoryIsGone)
{
    ASSERT_TRUE(start()) << app.error().toStdString();

    // The live categories as the provider lists them: recent, all, favorites, then its own.
    ASSERT_TRUE(openLive());
    const int categories = live().value("categories").toObject().value("count").toInt();
    ASSERT_TRUE(categoryDown(3));
    const QString first = live().value("selectedCategoryId").toString();

    // Hide that first provider category.
    ASSERT_TRUE(openSettings());
    ASSERT_TRUE(openPanel(4));
    const QJsonArray items = panel().value("items").toArray();
    ASSERT_FALSE(items.isEmpty());
    EXPECT_EQ(items[0].toObject().value("id").toString(), first);
    ASSERT_TRUE(app.key("Enter"));
    ASSERT_TRUE(dialogHolds([](const QJsonObject& d) {
        return d.value("contentModel").toObject().value("selection").toArray().size() == 1;
    }));
    shot("settings-hide-live-ticked");
    // OK by keys, as a remote does: Tab reaches the buttons, Enter presses OK.
    ASSERT_TRUE(app.key("Tab"));
    ASSERT_TRUE(dialogHolds(
        [](const QJsonObject& d) { return d.value("contentModel").toObject().value("buttonIndex").toInt() == 0; }));
    ASSERT_TRUE(app.key("Enter"));
    ASSERT_TRUE(noDialog());
    ASSERT_TRUE(keyboardOnSettings());
    app.key("Escape");
    ASSERT_TRUE(app.waitForScreen("home"));
    ASSERT_TRUE(openLive());
    EXPECT_EQ(live().value("categories").toObject().value("count").toInt(), categories - 1);
    ASSERT_TRUE(categoryDown(3));
    EXPECT_NE(live().value("selectedCategoryId").toString(), first);

    // A new PIN: the backend receives it.
    ASSERT_TRUE(openSettings());
    ASSERT_TRUE(openPanel(0));
    ASSERT_TRUE(typeInto("pinCurrent", "4826"));
    ASSERT_TRUE(typeInto("pinNew", "1357"));
    ASSERT_TRUE(typeInto("pinConfirm", "1357"));
    ASSERT_TRUE(dialogHolds(
        [](const QJsonObject& d) { return d.value("contentModel").toObject().value("confirm").toString() == "1357"; }));
    shot("settings-pin-change");
    ASSERT_TRUE(app.click("panelOk"));
    ASSERT_TRUE(toastSays("Your parent account password changed successfully"));
    const QJsonArray updates = app.sim().getJson("/_sim/log?match=parent-control").value("items").toArray();
    ASSERT_FALSE(updates.isEmpty());
    EXPECT_EQ(updates.last().toObject().value("envelope").toObject().value("parent_control").toString(), "1357");
    EXPECT_EQ(app.sim().getJson("/_sim/device?id=" + app.machineId()).value("pin").toString(), "1357");

    // The adult category (the provider's last) asks for the new PIN; the old one fails.
    app.key("Escape");
    ASSERT_TRUE(app.waitForScreen("home"));
    ASSERT_TRUE(openLive());
    const int count = live().value("categories").toObject().value("count").toInt();
    bool asked = false;
    for (int i = 0; i < count + 2 && !asked; ++i) {
        app.key("Down");
        asked = dialogHolds(
            [](const QJsonObject& d) { return d.value("contentModel").toObject().contains("wrongPin"); }, 700);
    }
    ASSERT_TRUE(asked) << "no PIN prompt on the way down the categories";
    ASSERT_TRUE(app.type("4826"));
    ASSERT_TRUE(app.key("Enter"));
    ASSERT_TRUE(dialogHolds(
        [](const QJsonObject& d) { return d.value("contentModel").toObject().value("wrongPin").toBool(); }));
    shot("settings-old-pin-refused");
    ASSERT_TRUE(app.type("1357"));
    ASSERT_TRUE(app.key("Enter"));
    ASSERT_TRUE(noDialog());
    ASSERT_TRUE(liveHolds([](const QJsonObject& l) {
        return l.value("categoryIndex").toInt() == l.value("categories").toObject().value("count").toInt() - 1;
    }));

    // The grid layout reaches the frame the next time it opens.
    ASSERT_TRUE(openSettings());
    ASSERT_TRUE(openPanel(3));
    ASSERT_TRUE(app.key("Down"));
    ASSERT_TRUE(app.key("Enter"));
    ASSERT_TRUE(dialogHolds([](const QJsonObject& d) {
        return d.value("contentModel").toObject().value("chosenIndex").toInt() == 1;
    })) << "the grid layout is not ticked";
    ASSERT_TRUE(app.click("panelOk"));
    ASSERT_TRUE(noDialog());
    ASSERT_TRUE(keyboardOnSettings());
    app.key("Escape");
    ASSERT_TRUE(app.waitForScreen("home"));
    ASSERT_TRUE(app.click("homeButton0"));
    ASSERT_TRUE(app.waitForScreen("contents"));
    EXPECT_TRUE(vm().value("isGridLayout").toBool());
}

TEST_F(SettingsE2E, NewLanguageChangesTheSettingsAndHomeTexts)
{
    ASSERT_TRUE(start()) << app.error().toStdString();
    EXPECT_TRUE(vm().value("expiryLine").toString().startsWith("Current playlist expires:"));
    ASSERT_TRUE(openSettings());
    ASSERT_TRUE(openPanel(2));
    const QJsonArray titles = panel().value("titles").toArray();
    ASSERT_GE(titles.size(), 2);
    EXPECT_EQ(titles[1].toString(), "Deutsch");
    EXPECT_EQ(panel().value("chosenIndex").toInt(), 0);
    ASSERT_TRUE(app.key("Down"));
    ASSERT_TRUE(app.key("Enter"));
    ASSERT_TRUE(dialogHolds(
        [](const QJsonObject& d) { return d.value("contentModel").toObject().value("chosenIndex").toInt() == 1; }));
    ASSERT_TRUE(app.click("panelOk"));
    ASSERT_TRUE(noDialog());
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("title").toString() == "Einstellungen"; }));
    EXPECT_EQ(vm().value("entries").toArray()[2].toObject().value("title").toString(), "Sprache ändern");
    EXPECT_TRUE(vm().value("macLine").toString().startsWith("MAC-Adresse: "));
    shot("settings-german");

    app.key("Escape");
    ASSERT_TRUE(app.waitForScreen("home"));
    const QJsonObject home = vm();
    EXPECT_EQ(home.value("buttons").toArray()[0].toObject().value("title").toString(), "Live-TV");
    EXPECT_EQ(home.value("buttons").toArray()[5].toObject().value("title").toString(), "Einstellungen");
    EXPECT_TRUE(home.value("expiryLine").toString().startsWith("Aktuelle Playlist läuft ab:"))
        << home.value("expiryLine").toString().toStdString();
    EXPECT_EQ(home.value("versionLine").toString(), "Version: e2e");
    shot("home-german");
}

TEST_F(SettingsE2E, ClearedMovieLeavesTheHistoryWithItsResumePosition)
{
    ASSERT_TRUE(start()) << app.error().toStdString();
    // Watch the provider's first movie for five of its twelve seconds.
    const QString movieId = QStringLiteral("41");
    ASSERT_TRUE(app.push("player", {{"contentType", "movie"}, {"id", movieId}}));
    ASSERT_TRUE(app.waitForScreen("player"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("positionSeconds").toInt() >= 5; }, 20000));
    ASSERT_TRUE(app.key("Space"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return !v.value("playing").toBool(); }));
    ASSERT_TRUE(app.key("Escape"));
    ASSERT_TRUE(
        app.waitFor([](const QJsonObject& s) { return topDialog(s).value("title").toString() == "Stop Playback?"; }));
    ASSERT_TRUE(app.click("yesButton"));
    ASSERT_TRUE(app.waitForScreen("home"));

    // The history panel lists it with its resume position.
    ASSERT_TRUE(openSettings());
    ASSERT_TRUE(openPanel(8));
    QJsonArray items = panel().value("items").toArray();
    int row = -1;
    for (int i = 0; i < items.size(); ++i)
        if (items[i].toObject().value("id").toString() == movieId) row = i;
    ASSERT_GE(row, 0) << QJsonDocument(items).toJson().toStdString();
    EXPECT_GT(items[row].toObject().value("progress").toDouble(), 0.3);
    for (int i = 0; i < row; ++i) app.key("Down");
    ASSERT_TRUE(app.key("Space"));
    ASSERT_TRUE(dialogHolds([&](const QJsonObject& d) {
        const QJsonArray selection = d.value("contentModel").toObject().value("selection").toArray();
        return selection.size() == 1 && selection[0].toString() == movieId;
    }));
    shot("settings-clear-movies");
    // OK by keys, as a remote does: Tab reaches the buttons, Enter presses OK.
    ASSERT_TRUE(app.key("Tab"));
    ASSERT_TRUE(dialogHolds(
        [](const QJsonObject& d) { return d.value("contentModel").toObject().value("buttonIndex").toInt() == 0; }));
    ASSERT_TRUE(app.key("Enter"));
    ASSERT_TRUE(noDialog());

    // Gone from the history; played again, it starts from the beginning without asking.
    ASSERT_TRUE(openPanel(8));
    items = panel().value("items").toArray();
    for (const QJsonValue item : items) EXPECT_NE(item.toObject().value("id").toString(), movieId);
    ASSERT_TRUE(app.key("Escape"));
    ASSERT_TRUE(noDialog());
    app.key("Escape");
    ASSERT_TRUE(app.waitForScreen("home"));
    ASSERT_TRUE(app.push("player", {{"contentType", "movie"}, {"id", movieId}}));
    ASSERT_TRUE(app.waitForScreen("player"));
    EXPECT_DOUBLE_EQ(vm().value("progress").toDouble(), 0.0);
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("positionSeconds").toInt() >= 2; }, 20000));
    EXPECT_FALSE(vm().value("resumeAsked").toBool());
    EXPECT_TRUE(topDialog(app.state()).isEmpty()) << "no resume question";
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
