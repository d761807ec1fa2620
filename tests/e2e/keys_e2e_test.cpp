// The program driven by keys alone, as with a TV remote, against the local provider under
// Xvfb. After start-up (the pointer is parked in a corner once the home screen shows) no
// pointer event is sent: every screen and every dialog is reached, answered and left with
// arrows, Enter, Tab and Escape, and each dialog opens with the focused button it should.
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <gtest/gtest.h>

#include "e2e_fixture.h"

namespace {

class KeysE2E : public AppE2ETest {
protected:
    QJsonObject vm() { return app.state().value("vm").toObject(); }
    bool vmHolds(const std::function<bool(const QJsonObject&)>& test, int timeoutMs = 15000)
    {
        return app.waitFor([&](const QJsonObject& s) { return test(s.value("vm").toObject()); }, timeoutMs);
    }
    bool dialogHolds(const std::function<bool(const QJsonObject&)>& test, int timeoutMs = 10000)
    {
        return app.waitFor([&](const QJsonObject& s) { return test(topDialog(s)); }, timeoutMs);
    }
    // The top dialog has `button` (an objectName) focused.
    bool dialogFocuses(const QString& button, int timeoutMs = 10000)
    {
        return dialogHolds([&](const QJsonObject& d) { return d.value("focusedButton").toString() == button; },
                           timeoutMs);
    }
    bool noDialog(int timeoutMs = 10000)
    {
        return app.waitFor([](const QJsonObject& s) { return topDialog(s).isEmpty(); }, timeoutMs);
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
    // A key, then waits until the current view-model's focus index is `index`.
    bool keyToFocus(const QString& key, int index)
    {
        return app.key(key) && vmHolds([&](const QJsonObject& v) { return v.value("focusedIndex").toInt() == index; });
    }
    // The item named `name` holds the keyboard.
    bool keyboardOn(const QString& name)
    {
        return app.waitFor([&](const QJsonObject&) { return app.item(name).value("activeFocus").toBool(); });
    }
    bool start()
    {
        AppHarness::Options options;
        options.simArgs = QStringList{QStringLiteral("--media"), QStringLiteral(TAVLO_MEDIA_DIR)};
        if (!app.start(options) || !app.waitForScreen("home", 25000)) return false;
        // Start-up ends here: the pointer rests where it hovers nothing, and stays there.
        return app.send(QJsonObject{{"cmd", "move"}, {"x", 1275}, {"y", 5}}).value("ok").toBool();
    }
    // On the home screen: walks the buttons by arrows to `path`'s end (from Live) and
    // presses Enter there. Left from any button leads back to Live.
    bool homePress(const QList<QPair<QString, int>>& path, const QString& screen)
    {
        if (vm().value("focusedIndex").toInt() < 0 && !keyToFocus("Right", 0)) return false;
        for (int i = 0; i < 4 && vm().value("focusedIndex").toInt() != 0; ++i) {
            const int before = vm().value("focusedIndex").toInt();
            app.key("Left");
            vmHolds([&](const QJsonObject& v) { return v.value("focusedIndex").toInt() != before; }, 2000);
        }
        if (vm().value("focusedIndex").toInt() != 0) return false;
        for (const auto& [key, index] : path)
            if (!keyToFocus(key, index)) return false;
        return app.key("Enter") && app.waitForScreen(screen, 20000);
    }
    int tileIndexOf(const QString& title)
    {
        const QJsonArray tiles = vm().value("tiles").toArray();
        for (int i = 0; i < tiles.size(); ++i)
            if (tiles[i].toObject().value("title").toString() == title) return i;
        return -1;
    }
    // On the playlist screen: Right/Left to tile `index`.
    bool toTile(int index)
    {
        for (int i = 0; i < 12; ++i) {
            const int at = vm().value("focusedIndex").toInt();
            if (at == index) return true;
            if (!keyToFocus(at < index ? "Right" : "Left", at < index ? at + 1 : at - 1)) return false;
        }
        return false;
    }
    // In a player: Escape asks "Stop Playback?" with YES focused, Enter leaves.
    bool stopByKeys(const QString& backTo)
    {
        if (!app.key("Escape")) return false;
        if (!dialogHolds([](const QJsonObject& d) { return d.value("title").toString() == "Stop Playback?"; }))
            return false;
        if (!dialogFocuses("yesButton")) return false;
        shot("keys-stop-question");
        return app.key("Enter") && app.waitForScreen(backTo, 15000);
    }
};

TEST_F(KeysE2E, MoviePlaylistsPinAndExitWithoutThePointer)
{
    ASSERT_TRUE(start()) << app.error().toStdString();

    // Home → Movies → a tile → detail.
    ASSERT_TRUE(homePress({{"Right", 1}}, "contents"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) {
        return v.value("browse").toObject().value("selectedCategoryId").toString() == "all";
    }));
    for (int i = 0; i < 3 && vm().value("browse").toObject().value("isCategoryFocus").toBool(); ++i) {
        ASSERT_TRUE(app.key("Right"));
        vmHolds([](const QJsonObject& v) { return !v.value("browse").toObject().value("isCategoryFocus").toBool(); },
                1500);
    }
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) {
        const QJsonObject b = v.value("browse").toObject();
        return !b.value("isCategoryFocus").toBool() && b.value("contentIndex").toInt() >= 0 &&
               b.value("contentIndex").toInt() < 5 && !b.value("selectedContentId").toString().isEmpty();
    }));
    const QString movieId = vm().value("browse").toObject().value("selectedContentId").toString();
    ASSERT_TRUE(app.key("Enter"));
    ASSERT_TRUE(app.waitForScreen("detail"));
    EXPECT_EQ(vm().value("contentId").toString(), movieId);
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("canNavigate").toBool(); }));

    // Enter plays; Escape asks with YES focused; Enter leaves to the detail. The clip is
    // 12 s: stopped at 4 s it is kept for resuming.
    ASSERT_TRUE(app.key("Enter"));
    ASSERT_TRUE(app.waitForScreen("player"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("positionSeconds").toInt() >= 4; }));
    ASSERT_TRUE(stopByKeys("detail"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("canNavigate").toBool(); }));

    // Again: the resume question opens on YES, Enter resumes where it stopped.
    ASSERT_TRUE(app.key("Enter"));
    ASSERT_TRUE(app.waitForScreen("player"));
    const double progress = vm().value("progress").toDouble();
    ASSERT_GT(progress, 0.2);
    ASSERT_TRUE(dialogHolds([](const QJsonObject& d) { return d.value("title").toString() == "Resume"; }));
    ASSERT_TRUE(dialogFocuses("yesButton"));
    shot("keys-resume-question");
    ASSERT_TRUE(app.key("Enter"));
    ASSERT_TRUE(noDialog());
    const int resumedAt = int(12 * progress);
    ASSERT_TRUE(vmHolds([&](const QJsonObject& v) { return v.value("positionSeconds").toInt() >= resumedAt; }));
    ASSERT_TRUE(stopByKeys("detail"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("canNavigate").toBool(); }));
    ASSERT_TRUE(app.key("Escape"));
    ASSERT_TRUE(app.waitForScreen("contents"));
    ASSERT_TRUE(app.key("Escape"));
    ASSERT_TRUE(app.waitForScreen("home"));

    // Change Playlist → the add tile → the form by keys → an M3U playlist.
    ASSERT_TRUE(homePress({{"Right", 1}, {"Right", 3}, {"Down", 4}}, "playlist"));
    const int addTile = vm().value("playlistCount").toInt();
    ASSERT_TRUE(keyToFocus("Right", 0));
    ASSERT_TRUE(toTile(addTile));
    ASSERT_TRUE(app.key("Enter"));
    ASSERT_TRUE(app.waitForScreen("playlistEdit"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("focusedIndex").toInt() == 0; }));
    // The type switch: Right and Enter choose Xtream Codes, Left and Enter M3U again.
    ASSERT_TRUE(keyToFocus("Right", 1));
    ASSERT_TRUE(app.key("Enter"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return !v.value("isM3u").toBool(); }));
    ASSERT_TRUE(keyToFocus("Left", 0));
    ASSERT_TRUE(app.key("Enter"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("isM3u").toBool(); }));
    ASSERT_TRUE(keyToFocus("Down", 2));
    ASSERT_TRUE(keyboardOn("inputName"));
    ASSERT_TRUE(app.type("Keys M3U"));
    ASSERT_TRUE(keyToFocus("Enter", 3));
    ASSERT_TRUE(keyboardOn("inputUrl"));
    const QString m3u = app.sim().base() + "/m3u/demo/demo/tv.m3u";
    ASSERT_TRUE(app.type(m3u));
    ASSERT_TRUE(vmHolds([&](const QJsonObject& v) { return v.value("url").toString() == m3u; }));
    ASSERT_TRUE(keyToFocus("Enter", 6));  // on to submit
    shot("keys-playlist-edit-form");
    ASSERT_TRUE(app.key("Enter"));
    ASSERT_TRUE(app.waitForScreen("playlist", 20000));
    ASSERT_TRUE(toastSays("Success to add playlist"));
    const int added = tileIndexOf("Keys M3U");
    ASSERT_GE(added, 0);

    // Connect: the tile's dialog opens on Connect; Enter connects and, after the wait,
    // the screen closes.
    ASSERT_TRUE(toTile(added));
    ASSERT_TRUE(app.key("Enter"));
    ASSERT_TRUE(dialogFocuses("actionConnect"));
    shot("keys-playlist-actions");
    ASSERT_TRUE(app.key("Enter"));
    ASSERT_TRUE(app.waitForScreen("home", 30000));

    // Delete it: Down twice to Delete, Enter; the question opens on NO, Left then Enter.
    ASSERT_TRUE(homePress({{"Right", 1}, {"Right", 3}, {"Down", 4}}, "playlist"));
    const int tile = tileIndexOf("Keys M3U");
    ASSERT_GE(tile, 0);
    ASSERT_TRUE(tile == 0 ? keyToFocus("Right", 0) : (keyToFocus("Right", 0) && toTile(tile)));
    ASSERT_TRUE(app.key("Enter"));
    ASSERT_TRUE(dialogFocuses("actionConnect"));
    ASSERT_TRUE(app.key("Down"));
    ASSERT_TRUE(dialogFocuses("actionEdit"));
    ASSERT_TRUE(app.key("Down"));
    ASSERT_TRUE(dialogFocuses("actionDelete"));
    ASSERT_TRUE(app.key("Enter"));
    ASSERT_TRUE(dialogHolds([](const QJsonObject& d) { return d.value("title").toString() == "Delete Playlist"; }));
    ASSERT_TRUE(dialogFocuses("noButton"));
    shot("keys-delete-question");
    ASSERT_TRUE(app.key("Left"));
    ASSERT_TRUE(dialogFocuses("yesButton"));
    ASSERT_TRUE(app.key("Enter"));
    ASSERT_TRUE(toastSays("Success to delete playlist"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) {
        for (const QJsonValue t : v.value("tiles").toArray())
            if (t.toObject().value("title").toString() == "Keys M3U") return false;
        return true;
    }));
    ASSERT_TRUE(app.key("Escape"));
    ASSERT_TRUE(app.waitForScreen("home", 20000));

    // Settings → the PIN panel → a new PIN by keys, OK by Tab and Enter.
    ASSERT_TRUE(homePress({{"Right", 1}, {"Right", 3}, {"Right", 5}}, "settings"));
    ASSERT_TRUE(keyToFocus("Right", 0));
    ASSERT_TRUE(app.key("Enter"));
    ASSERT_TRUE(keyboardOn("pinCurrent"));
    ASSERT_TRUE(app.type("4826"));
    ASSERT_TRUE(app.key("Down"));
    ASSERT_TRUE(keyboardOn("pinNew"));
    ASSERT_TRUE(app.type("1357"));
    ASSERT_TRUE(app.key("Down"));
    ASSERT_TRUE(keyboardOn("pinConfirm"));
    ASSERT_TRUE(app.type("1357"));
    ASSERT_TRUE(app.key("Tab"));
    ASSERT_TRUE(dialogFocuses("panelOk"));
    shot("keys-pin-change");
    ASSERT_TRUE(app.key("Enter"));
    ASSERT_TRUE(toastSays("Your parent account password changed successfully"));
    EXPECT_EQ(app.sim().getJson("/_sim/device?id=" + app.machineId()).value("pin").toString(), "1357");
    ASSERT_TRUE(noDialog());
    ASSERT_TRUE(
        app.waitFor([](const QJsonObject& s) { return s.value("activeFocus").toString().startsWith("setting"); }));
    ASSERT_TRUE(app.key("Escape"));
    ASSERT_TRUE(app.waitForScreen("home"));

    // Escape on home asks with YES focused; Enter leaves the program.
    ASSERT_TRUE(app.key("Escape"));
    ASSERT_TRUE(dialogHolds([](const QJsonObject& d) { return d.value("kind").toString() == "yesNo"; }));
    ASSERT_TRUE(dialogFocuses("yesButton"));
    shot("keys-exit-question");
    ASSERT_TRUE(app.key("Enter"));
    int code = -1;
    ASSERT_TRUE(app.waitForExit(15000, &code));
    EXPECT_EQ(code, 0);
}

// Live TV by keys: Right from the selected channel moves to the preview's buttons
// (Catch Up, Add to Favorite), Left/Right between them, Enter presses.
TEST_F(KeysE2E, LiveCatchUpAndFavouriteWithoutThePointer)
{
    ASSERT_TRUE(start()) << app.error().toStdString();
    ASSERT_TRUE(homePress({}, "contents"));
    auto live = [this] { return vm().value("live").toObject(); };
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("playing").toBool(); }));

    // Onto the channels, then down to the first channel with an archive.
    ASSERT_TRUE(app.key("Right"));
    ASSERT_TRUE(
        vmHolds([](const QJsonObject& v) { return v.value("live").toObject().value("channelIndex").toInt() == 0; }));
    for (int i = 0; i < 8 && !live().value("selectedChannelArchive").toBool(); ++i) {
        ASSERT_TRUE(app.key("Down"));
        QTest::qWait(200);
    }
    ASSERT_TRUE(live().value("selectedChannelArchive").toBool());
    const QString channel = vm().value("selectedChannelName").toString();

    // Right to the preview's Catch Up, Enter: the catch-up screen; a programme by keys.
    // (Each key is given a moment: the focus moves after the focus convention's wait.)
    ASSERT_TRUE(app.key("Right"));
    QTest::qWait(300);
    shot("keys-live-catch-up-focused");
    ASSERT_TRUE(app.key("Enter"));
    ASSERT_TRUE(app.waitForScreen("catchup"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("loaded").toBool(); }));
    while (vm().value("dayIndex").toInt() > 0) ASSERT_TRUE(app.key("Up"));
    ASSERT_TRUE(app.key("Right"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("programIndex").toInt() == 0; }));
    ASSERT_TRUE(app.key("Enter"));
    ASSERT_TRUE(app.waitForScreen("catchupPlayer"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("playing").toBool(); }));
    ASSERT_TRUE(stopByKeys("catchup"));
    ASSERT_TRUE(app.key("Escape"));
    ASSERT_TRUE(app.waitForScreen("contents"));
    ASSERT_TRUE(vmHolds([&](const QJsonObject& v) { return v.value("selectedChannelName").toString() == channel; }));

    // The favourite: Right along the preview's buttons (the keyboard may still be on "Catch
    // Up" after the archive) to Add to Favorite, then Enter.
    for (int i = 0; i < 3 && vm().value("live").toObject().value("previewButton").toInt() != 1; ++i) {
        ASSERT_TRUE(app.key("Right"));
        QTest::qWait(300);
    }
    ASSERT_EQ(vm().value("live").toObject().value("previewButton").toInt(), 1);
    ASSERT_TRUE(app.key("Enter"));
    ASSERT_TRUE(vmHolds(
        [](const QJsonObject& v) { return v.value("live").toObject().value("selectedChannelLiked").toBool(); }));
    shot("keys-live-favourite");
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
