// The playlist screens as a user meets them, against the local provider under Xvfb: a
// device without playlists reaches the home screen, adds an M3U playlist from the live
// section's no-content view and watches its channels, adds an Xtream Codes account,
// edits one and deletes the active one (its neighbour takes over); three playlists with
// the portal panel, connecting to another one, and a backend that refuses or hangs.
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <gtest/gtest.h>

#include "e2e_fixture.h"

namespace {

class PlaylistE2E : public AppE2ETest {
protected:
    QJsonObject vm() { return app.state().value("vm").toObject(); }
    QJsonArray tiles() { return vm().value("tiles").toArray(); }
    bool vmHolds(const std::function<bool(const QJsonObject&)>& test, int timeoutMs = 15000)
    {
        return app.waitFor([&](const QJsonObject& s) { return test(s.value("vm").toObject()); }, timeoutMs);
    }
    bool dialogHolds(const std::function<bool(const QJsonObject&)>& test, int timeoutMs = 10000)
    {
        return app.waitFor([&](const QJsonObject& s) { return test(topDialog(s)); }, timeoutMs);
    }
    // The newest notice on screen.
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
    // Clicks an input and types into it.
    bool typeInto(const QString& input, const QString& text)
    {
        // A screen just pushed may still be laying out: click until the field has the keys.
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (!app.click(input)) return false;
            if (app.waitFor([&](const QJsonObject&) { return app.item(input).value("activeFocus").toBool(); }, 1000))
                return app.type(text);
        }
        return false;
    }
    bool tileHolds(int index, const std::function<bool(const QJsonObject&)>& test, int timeoutMs = 15000)
    {
        return vmHolds([&](const QJsonObject& v) { return test(v.value("tiles").toArray().at(index).toObject()); },
                       timeoutMs);
    }
    QJsonArray devicePlaylists()
    {
        return app.sim().getJson("/_sim/device?id=" + app.machineId()).value("playlists").toArray();
    }
    bool startWith(QStringList simArgs)
    {
        AppHarness::Options options;
        options.simArgs = QStringList{QStringLiteral("--media"), QStringLiteral(TAVLO_MEDIA_DIR)} + simArgs;
        if (!app.start(options)) return false;
        return app.waitForScreen("home", 25000);
    }
};

TEST_F(PlaylistE2E, NoPlaylistsThenAddConnectEditAndDelete)
{
    ASSERT_TRUE(startWith({QStringLiteral("--no-playlists")})) << app.error().toStdString();
    EXPECT_EQ(app.state().value("routes").toArray().size(), 1);

    // Live shows the no-content view, whose Change Playlist opens the playlist screen.
    ASSERT_TRUE(app.click("homeButton0"));
    ASSERT_TRUE(app.waitForScreen("contents"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("live").toObject().value("noContent").toBool(); }));
    // The body is built over several frames: click once its view is laid out.
    ASSERT_TRUE(app.waitFor(
        [&](const QJsonObject&) { return app.item("noContentChangePlaylist").value("y").toDouble() > 300; }));
    shot("playlist-no-content");
    // Its button holds the body's keyboard: Enter opens the playlist screen; so does a click.
    ASSERT_TRUE(app.key("Enter"));
    ASSERT_TRUE(app.waitForScreen("playlist"));
    ASSERT_TRUE(app.key("Escape"));
    ASSERT_TRUE(app.waitForScreen("contents"));
    ASSERT_TRUE(app.click("noContentChangePlaylist"));
    ASSERT_TRUE(app.waitForScreen("playlist"));
    ASSERT_EQ(tiles().size(), 1) << "only the add tile";
    const QJsonObject device = app.sim().getJson("/_sim/device?id=" + app.machineId());
    EXPECT_EQ(vm().value("macAddress").toString(), device.value("mac_address").toString());
    EXPECT_EQ(vm().value("deviceKey").toString(), device.value("device_key").toString());
    EXPECT_EQ(vm().value("portalUrl").toString(), app.sim().base() + "/portal");
    EXPECT_GT(app.item("portalQrCode").value("width").toDouble(), 100);
    shot("playlist-empty");

    // The add tile by keys: Right focuses it, Enter opens the edit screen.
    ASSERT_TRUE(app.key("Right"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("focusedIndex").toInt() == 0; }));
    ASSERT_TRUE(app.key("Enter"));
    ASSERT_TRUE(app.waitForScreen("playlistEdit"));
    EXPECT_FALSE(vm().value("isEditing").toBool());
    EXPECT_TRUE(vm().value("isM3u").toBool());

    // Submitting the empty form turns it red and sends nothing.
    ASSERT_TRUE(app.click("playlistSubmit"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("submitted").toBool(); }));
    EXPECT_FALSE(vm().value("nameValid").toBool());
    EXPECT_FALSE(vm().value("urlValid").toBool());
    shot("playlist-edit-invalid");

    // An address that is no web address says so; the corrected one goes through.
    ASSERT_TRUE(typeInto("inputName", "Demo M3U"));
    ASSERT_TRUE(typeInto("inputUrl", "tv.m3u"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("url").toString() == "tv.m3u"; }));
    EXPECT_TRUE(vm().value("nameValid").toBool()) << "typing clears the red";
    ASSERT_TRUE(app.click("playlistSubmit"));
    ASSERT_TRUE(toastSays("Enter the playlist address starting with http:// or https://."));
    EXPECT_EQ(app.state().value("screen").toString(), "playlistEdit");
    for (int i = 0; i < 6; ++i) app.key("Backspace");
    const QString m3u = app.sim().base() + "/m3u/demo/demo/tv.m3u";
    ASSERT_TRUE(app.type(m3u));
    ASSERT_TRUE(vmHolds([&](const QJsonObject& v) { return v.value("url").toString() == m3u; }));
    shot("playlist-edit-m3u");
    ASSERT_TRUE(app.click("playlistSubmit"));
    ASSERT_TRUE(app.waitForScreen("playlist", 20000));
    ASSERT_TRUE(toastSays("Success to add playlist"));
    ASSERT_EQ(tiles().size(), 2);
    EXPECT_EQ(tiles()[0].toObject().value("title").toString(), "Demo M3U");
    const QJsonArray saved = app.sim().getJson("/_sim/log?match=playlists").value("items").toArray();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].toObject().value("envelope").toObject().value("playlist_url").toString(), m3u);
    EXPECT_EQ(saved[0].toObject().value("envelope").toObject().value("playlist_type").toString(), "general");
    // The first playlist of the device becomes the active one.
    ASSERT_TRUE(tileHolds(0, [](const QJsonObject& t) { return t.value("isSelected").toBool(); }));

    // Connect on the active playlist closes at once; the live section shows its channels.
    ASSERT_TRUE(app.click("playlistTile0"));
    ASSERT_TRUE(
        dialogHolds([](const QJsonObject& d) { return d.value("contentModel").toObject().contains("connectLabel"); }));
    shot("playlist-actions");
    ASSERT_TRUE(app.click("actionConnect"));
    ASSERT_TRUE(app.waitForScreen("contents"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("itemCount").toInt() > 0; }, 30000));
    EXPECT_FALSE(vm().value("live").toObject().value("noContent").toBool());
    shot("playlist-live-after-add");

    // An Xtream Codes account as a second playlist: the selection stays.
    ASSERT_TRUE(app.key("Escape"));
    ASSERT_TRUE(app.waitForScreen("home"));
    ASSERT_TRUE(app.click("homeButton4"));
    ASSERT_TRUE(app.waitForScreen("playlist"));
    ASSERT_TRUE(app.click("playlistTile1"));
    ASSERT_TRUE(app.waitForScreen("playlistEdit"));
    ASSERT_TRUE(app.click("tabXtream"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return !v.value("isM3u").toBool(); }));
    ASSERT_TRUE(typeInto("inputName", "Sim Panel"));
    ASSERT_TRUE(typeInto("inputUrl", app.sim().base()));
    ASSERT_TRUE(typeInto("inputUsername", "demo"));
    ASSERT_TRUE(typeInto("inputPassword", "demo"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("password").toString() == "demo"; }));
    shot("playlist-edit-xtream");
    ASSERT_TRUE(app.click("playlistSubmit"));
    ASSERT_TRUE(app.waitForScreen("playlist", 20000));
    ASSERT_EQ(tiles().size(), 3);
    EXPECT_EQ(tiles()[1].toObject().value("subtitle").toString(),
              app.sim().base() + "/get.php?username=demo&password=demo");
    EXPECT_TRUE(tiles()[0].toObject().value("isSelected").toBool());
    EXPECT_FALSE(tiles()[1].toObject().value("isSelected").toBool());

    // Edit the first: the name gets a suffix.
    ASSERT_TRUE(app.click("playlistTile0"));
    ASSERT_TRUE(app.click("actionEdit"));
    ASSERT_TRUE(app.waitForScreen("playlistEdit"));
    EXPECT_TRUE(vm().value("isEditing").toBool());
    EXPECT_EQ(vm().value("name").toString(), "Demo M3U");
    EXPECT_EQ(vm().value("url").toString(), m3u);
    // The screen gives its first field the focus once it is shown; a click that comes
    // before that loses the focus to it, so the name field is clicked until it holds it.
    ASSERT_TRUE(app.waitFor(
        [&](const QJsonObject& s) {
            if (s.value("activeFocus").toString() == "inputName") return true;
            app.click("inputName");
            return false;
        },
        10000))
        << app.error().toStdString();
    ASSERT_TRUE(app.key("End"));
    ASSERT_TRUE(app.type(" HD"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("name").toString() == "Demo M3U HD"; }));
    ASSERT_TRUE(app.click("playlistSubmit"));
    ASSERT_TRUE(app.waitForScreen("playlist", 20000));
    ASSERT_TRUE(toastSays("Success to edit playlist"));
    EXPECT_EQ(tiles()[0].toObject().value("title").toString(), "Demo M3U HD");

    // Delete the active first playlist: after the confirmation the second takes over.
    ASSERT_TRUE(app.click("playlistTile0"));
    ASSERT_TRUE(app.click("actionDelete"));
    ASSERT_TRUE(dialogHolds([](const QJsonObject& d) { return d.value("kind").toString() == "yesNo"; }));
    EXPECT_EQ(topDialog(app.state()).value("title").toString(), "Delete Playlist");
    shot("playlist-delete-confirmation");
    ASSERT_TRUE(app.click("yesButton"));
    ASSERT_TRUE(toastSays("Success to delete playlist"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("tiles").toArray().size() == 2; }));
    EXPECT_EQ(tiles()[0].toObject().value("title").toString(), "Sim Panel");
    ASSERT_TRUE(tileHolds(
        0, [](const QJsonObject& t) { return t.value("isSelected").toBool(); }, 20000));
    const QJsonArray left = devicePlaylists();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].toObject().value("name").toString(), "Sim Panel");
}

TEST_F(PlaylistE2E, ThreePlaylistsPortalConnectAndABackendThatRefusesOrHangs)
{
    ASSERT_TRUE(startWith({"--playlist", "Sim Xtream|{base}/get.php?username=demo&password=demo&type=m3u_plus",
                           "--playlist", "Sim M3U|{base}/m3u/demo/demo/tv.m3u", "--playlist",
                           "Family|{base}/m3u/demo/demo/plain.m3u|protected"}))
        << app.error().toStdString();
    ASSERT_TRUE(app.click("homeButton4"));
    ASSERT_TRUE(app.waitForScreen("playlist"));
    QJsonArray list = tiles();
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[0].toObject().value("title").toString(), "Sim Xtream");
    EXPECT_TRUE(list[0].toObject().value("isSelected").toBool());
    EXPECT_EQ(list[2].toObject().value("subtitle").toString(), "Protected");
    ASSERT_TRUE(app.key("Down"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("focusedIndex").toInt() == 2; }));
    QTest::qWait(200);
    shot("playlist-three");

    // A protected playlist cannot be edited.
    ASSERT_TRUE(app.key("Enter"));
    ASSERT_TRUE(app.click("actionEdit"));
    ASSERT_TRUE(toastSays("Disabled to edit playlist"));
    EXPECT_EQ(app.state().value("screen").toString(), "playlist");

    // The backend refuses an addition: the notice, the edit screen stays, the list is intact.
    app.sim().postJson("/_sim/fault",
                       QJsonObject{{"match", "playlists"}, {"mode", "status"}, {"status", 500}, {"times", 1}});
    ASSERT_TRUE(app.click("playlistTile3"));
    ASSERT_TRUE(app.waitForScreen("playlistEdit"));
    ASSERT_TRUE(typeInto("inputName", "Refused"));
    ASSERT_TRUE(typeInto("inputUrl", app.sim().base() + "/m3u/demo/demo/tv.m3u"));
    ASSERT_TRUE(app.click("playlistSubmit"));
    ASSERT_TRUE(toastSays("Failed to add playlist"));
    EXPECT_EQ(app.state().value("screen").toString(), "playlistEdit");
    ASSERT_TRUE(app.key("Escape"));
    ASSERT_TRUE(app.waitForScreen("playlist"));
    EXPECT_EQ(tiles().size(), 4);
    EXPECT_EQ(devicePlaylists().size(), 3);

    // A backend that hangs on a deletion: the busy dialog, then after its time-out the
    // notice; nothing is removed.
    app.sim().postJson("/_sim/fault",
                       QJsonObject{{"match", "playlists/delete"}, {"mode", "hang"}, {"ms", 30000}, {"times", 1}});
    ASSERT_TRUE(app.click("playlistTile1"));
    ASSERT_TRUE(app.click("actionDelete"));
    ASSERT_TRUE(dialogHolds([](const QJsonObject& d) { return d.value("kind").toString() == "yesNo"; }));
    ASSERT_TRUE(app.click("yesButton"));
    ASSERT_TRUE(dialogHolds([](const QJsonObject& d) { return d.value("kind").toString() == "progress"; }));
    ASSERT_TRUE(toastSays("Failed to delete playlist", 30000));
    EXPECT_EQ(tiles().size(), 4);
    EXPECT_EQ(devicePlaylists().size(), 3);
    EXPECT_TRUE(topDialog(app.state()).isEmpty()) << "the busy dialog is gone";

    // Connect to the second playlist: busy for the wait, then back home; it is active.
    ASSERT_TRUE(app.click("playlistTile1"));
    ASSERT_TRUE(app.click("actionConnect"));
    ASSERT_TRUE(vmHolds([](const QJsonObject& v) { return v.value("busy").toBool(); }));
    shot("playlist-connecting");
    ASSERT_TRUE(app.waitForScreen("home", 20000));
    // The M3U list has no account: home shows no expiry line, not the Xtream account's.
    ASSERT_TRUE(vmHolds(
        [](const QJsonObject& v) { return v.contains("expiryLine") && v.value("expiryLine").toString().isEmpty(); }));
    shot("home-after-m3u-connect");
    ASSERT_TRUE(app.click("homeButton4"));
    ASSERT_TRUE(app.waitForScreen("playlist"));
    EXPECT_TRUE(tiles()[1].toObject().value("isSelected").toBool());
    EXPECT_FALSE(tiles()[0].toObject().value("isSelected").toBool());
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
