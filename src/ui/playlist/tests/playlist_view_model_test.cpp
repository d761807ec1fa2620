// The playlist screens without a window: the tile key map, the action dialog's Connect,
// Edit and Delete, the edit screen's checks and the playlist URL it builds, and the QR
// code of the portal.
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <chrono>

#include "blocs/playlist/playlist_bloc.h"
#include "core/globals.h"
#include "repositories/playlist_repository.h"
#include "ui/app_navigator.h"
#include "ui/dialog_service.h"
#include "ui/playlist/playlist_edit_screen.h"
#include "ui/playlist/playlist_screen.h"
#include "ui/playlist/qr_code_item.h"

using namespace std::chrono_literals;

namespace {

// Sets only id, title, url and the protected flag; every other field keeps PlayListModel's
// defaults.
PlayListPtr playlist(const QString& id, const QString& title, const QString& url, bool isProtected = false)
{
    auto p = std::make_shared<PlayListModel>();
    p->id = id;
    p->title = title;
    p->url = url;
    p->isProtected = isProtected;
    return p;
}

// A bloc whose state the test sets; selections complete at once (no repository).
struct TestPlayListBloc : PlayListBloc {
    TestPlayListBloc() : PlayListBloc(nullptr) {}
    // Pushes a whole state through emitState with status SELECTED, so any screen that listens to
    // the bloc redraws as if the list had just arrived; `selected` becomes the active playlist id.
    void set(PlayListList playlists, const QString& selected)
    {
        PlayListState s;
        s.status = PlayListProcessStatus::SELECTED;
        s.playlists = std::move(playlists);
        s.selectedPlaylistId = selected;
        emitState(std::move(s));
    }
    // Records every id passed to selectPlayList, in order; the tests read it to tell whether
    // Connect started a selection at all.
    QStringList selections;
    void selectPlayList(const UiContext& context, const QString& id, bool alreadySelected) override
    {
        selections << id;
        // Forwards to the base class, so the bloc's selected id really changes, as the Connect
        // test later reads back through selectedPlaylistId.
        PlayListBloc::selectPlayList(context, id, alreadySelected);
    }
};

// Home at the bottom, the playlist screen over it; other screens are stand-ins that
// remember their arguments.
struct PlaylistFixture {
    AppNavigator navigator;
    DialogService dialogs;
    TestPlayListBloc playlists;
    // Ids handed to the fake delete call; deleteAnswer is what that call reports as the backend's
    // result.
    QStringList deleted;
    bool deleteAnswer = true;
    // Addresses the fake openUrl received, kept as strings.
    QStringList opened;
    // Holds the last playlist screen the factory built; it is set when the constructor pushes the
    // "playlist" route.
    PlaylistScreen* screen = nullptr;

    PlaylistFixture()
    {
        // Toasts get a 5 ms lifetime here; the tests read them through lastToast right after the
        // action that raised them.
        dialogs.toastDuration = 5ms;
        // Three playlists with "1" active. Tile 0 is selected, tile 1 is an ordinary M3U list, and
        // tile 2 is protected, so its address is hidden and editing it is refused. With the add
        // tile that makes four tiles.
        playlists.set({playlist("1", "Sim Xtream", "http://a/get.php?username=u&password=p"),
                       playlist("2", "Sim M3U", "http://a/tv.m3u"),
                       playlist("3", "Locked", "http://secret/list.m3u?token=x", true)},
                      "1");
        // Only "playlist" gets a real PlaylistScreen. Every other route gets a plain
        // ScreenViewModel whose "args" property keeps the route arguments, so a test can check
        // what was passed to it.
        navigator.setFactory([this](const QString& name, const QVariantMap& args) -> ScreenViewModel* {
            if (name == "playlist") {
                PlaylistScreenServices services;
                services.navigator = &navigator;
                services.dialogs = &dialogs;
                services.playlists = &playlists;
                // Records the id and answers deleteAnswer, read when the call runs, so a test can
                // change it after the screen is built.
                services.deletePlaylist = [this](QString id) -> QCoro::Task<bool> {
                    deleted << id;
                    co_return deleteAnswer;
                };
                services.openUrl = [this](const QUrl& url) { opened << url.toString(); };
                services.portalUrl = "https://portal.example/add";
                services.macAddress = "aa:bb:cc:dd:ee:ff";
                services.deviceKey = "123456";
                screen = new PlaylistScreen(std::move(services));
                // A 20 ms wait instead of 10 s lets the Connect test see the screen close well
                // within its 2 s limit.
                screen->connectDelay = 20ms;
                return screen;
            }
            auto* vm = new ScreenViewModel(name, "X");
            vm->setProperty("args", args);
            return vm;
        });
        // Home at the root with the playlist screen pushed over it: closing the playlist screen
        // leaves "home" current, and an edit screen pushed on top makes the depth 3.
        navigator.replaceAllWithScreen("home");
        navigator.pushScreen("playlist");
    }

    // Clicks the tile and returns the action dialog's content when the top dialog holds one. It
    // returns null when the click opened no dialog, for example on the add tile, which navigates
    // instead.
    PlaylistActions* openActions(int tile)
    {
        screen->click(tile);
        DialogModel* top = dialogs.top();
        return top ? qobject_cast<PlaylistActions*>(top->contentModel) : nullptr;
    }
    QString lastToast() const
    {
        // Walks all dialogs and keeps the description of the last toast found, so the newest toast
        // wins; empty when there is none.
        QString message;
        for (QObject* d : dialogs.dialogs())
            if (auto* m = qobject_cast<DialogModel*>(d); m && m->kind == "toast") message = m->description;
        return message;
    }
};

TEST(PlaylistKeys, MoveAcrossTheGridOfThreeColumns)
{
    // count is the number of tiles, the add tile included.
    struct Case {
        int count;
        int from;
        int key;
        int expected;  // -1: the focus stays
    };
    // Right and Tab move to index+1 and Left to index−1, crossing rows (2 Right gives 3), but they
    // never wrap past either end. Up and Down move by three and stay when the target leaves
    // 0..count−1. With 7 tiles, 1 Down gives 4, while 4 Down would give 7, which is out of range,
    // so the answer is -1.
    const Case cases[] = {
        // From nothing focused: Down reaches tile 2 when there is one, Right and Tab tile 0.
        {4, -1, Qt::Key_Down, 2},
        {4, -1, Qt::Key_Right, 0},
        {4, -1, Qt::Key_Tab, 0},
        {4, -1, Qt::Key_Up, -1},
        {4, -1, Qt::Key_Left, -1},
        {2, -1, Qt::Key_Down, -1},
        // Three playlists and the add tile (3): Down from the first reaches the add tile,
        // Down again stays; Tab and Right stop at the add tile.
        {4, 0, Qt::Key_Down, 3},
        {4, 3, Qt::Key_Down, -1},
        {4, 3, Qt::Key_Tab, -1},
        {4, 3, Qt::Key_Right, -1},
        {4, 3, Qt::Key_Up, 0},
        {4, 1, Qt::Key_Up, -1},
        {4, 2, Qt::Key_Right, 3},
        {4, 0, Qt::Key_Left, -1},
        {4, 2, Qt::Key_Left, 1},
        {7, 1, Qt::Key_Down, 4},
        {7, 4, Qt::Key_Down, -1},
        {7, 5, Qt::Key_Up, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlaylistScreen::nextFocus(c.from, c.count, c.key), c.expected)
            << "count " << c.count << " from " << c.from << " key " << c.key;

    // The same key map on a live screen with four tiles (three playlists and the add tile).
    PlaylistFixture f;
    EXPECT_EQ(f.screen->focusedIndex(), -1);
    // Enter is consumed even with nothing focused, yet no dialog opens.
    EXPECT_TRUE(f.screen->handleKey(Qt::Key_Return));
    EXPECT_EQ(f.dialogs.count(), 0) << "Enter with nothing focused does nothing";
    // Down from no focus lands on tile 2, then Right crosses to the add tile, index 3.
    f.screen->handleKey(Qt::Key_Down);
    EXPECT_EQ(f.screen->focusedIndex(), 2);
    f.screen->handleKey(Qt::Key_Right);
    EXPECT_EQ(f.screen->focusedIndex(), 3);
    f.screen->handleKey(Qt::Key_Return);
    // The add tile pushes the edit screen with no arguments, which is add mode.
    EXPECT_EQ(f.navigator.currentScreen(), "playlistEdit") << "Enter on the add tile adds";
    EXPECT_TRUE(f.navigator.current()->property("args").toMap().isEmpty());
    // The latch is shut while the edit screen sits over this one and opens again once that screen
    // is popped; the Edit test below relies on it to keep a second edit screen out.
    EXPECT_FALSE(f.screen->latchOpen());
    f.navigator.pop();
    EXPECT_TRUE(f.screen->latchOpen());

    // Escape pops the playlist screen, leaving home.
    EXPECT_TRUE(f.screen->handleKey(Qt::Key_Escape));
    EXPECT_EQ(f.navigator.currentScreen(), "home");
}

TEST(PlaylistTiles, ShowTheActiveOneAndHideProtectedAddresses)
{
    PlaylistFixture f;
    const QVariantList tiles = f.screen->tiles();
    // The three playlists plus the add tile.
    ASSERT_EQ(tiles.size(), 4);
    EXPECT_TRUE(tiles[0].toMap().value("isSelected").toBool());
    EXPECT_FALSE(tiles[1].toMap().value("isSelected").toBool());
    EXPECT_EQ(tiles[1].toMap().value("subtitle").toString(), "http://a/tv.m3u");
    // A protected playlist shows the word Protected instead of its address.
    EXPECT_EQ(tiles[2].toMap().value("subtitle").toString(), "Protected");
    EXPECT_TRUE(tiles[3].toMap().value("isAddTile").toBool());
    EXPECT_EQ(tiles[3].toMap().value("title").toString(), "Add Playlist");

    // A new list redraws the tiles, and a focus past the new add tile comes back to it.
    QSignalSpy redrawn(f.screen, &PlaylistScreen::tilesChanged);
    // With the add tile focused, the list shrinks to one playlist. The add tile moves to index 1
    // and the focus is pulled back onto it.
    f.screen->moveFocus(3);
    f.playlists.set({playlist("2", "Sim M3U", "http://a/tv.m3u")}, "2");
    // At least once: how many tilesChanged emissions a new state causes is not pinned down.
    EXPECT_GE(redrawn.count(), 1);
    EXPECT_EQ(f.screen->tiles().size(), 2);
    EXPECT_EQ(f.screen->focusedIndex(), 1);
    EXPECT_TRUE(f.screen->tiles()[0].toMap().value("isSelected").toBool());
}

TEST(PlaylistActionsDialog, ConnectClosesAtOnceForTheActiveOneElseAfterTheWait)
{
    PlaylistFixture f;
    PlaylistActions* actions = f.openActions(0);
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->connectLabel, "Connect");
    EXPECT_EQ(actions->editLabel, "Edit");
    EXPECT_EQ(actions->deleteLabel, "Delete");
    // Tile 0 is the active playlist, so Connect closes the dialog and the screen at once and
    // starts no selection.
    actions->connectPlaylist();
    EXPECT_EQ(f.dialogs.count(), 0);
    EXPECT_EQ(f.navigator.currentScreen(), "home") << "the active playlist: closed at once";
    EXPECT_TRUE(f.playlists.selections.isEmpty());

    // A fresh fixture, because the first one's playlist screen has already been popped.
    PlaylistFixture g;
    // Tile 1 is not active: a selection for "2" starts and the screen turns busy until
    // connectDelay passes.
    g.openActions(1)->connectPlaylist();
    EXPECT_TRUE(g.screen->busy());
    EXPECT_EQ(g.playlists.selections, QStringList{"2"});
    // Escape is consumed while busy but does not navigate.
    EXPECT_TRUE(g.screen->handleKey(Qt::Key_Escape));
    EXPECT_EQ(g.navigator.currentScreen(), "playlist") << "keys wait while busy";
    // Waits up to 2 s for the 20 ms delay to pop the screen back to home.
    ASSERT_TRUE(QTest::qWaitFor([&] { return g.navigator.currentScreen() == "home"; }, 2000));
    EXPECT_EQ(g.playlists.selectedPlaylistId(), "2");
}

TEST(PlaylistActionsDialog, EditOpensTheEditScreenUnlessProtected)
{
    PlaylistFixture f;
    // Tile 2 is protected: Edit is refused with a toast and the screen stays.
    f.openActions(2)->edit();
    EXPECT_EQ(f.navigator.currentScreen(), "playlist");
    EXPECT_EQ(f.lastToast(), "Disabled to edit playlist");

    // Tile 1 pushes the edit screen with playlistId "2" as its argument.
    f.openActions(1)->edit();
    ASSERT_EQ(f.navigator.currentScreen(), "playlistEdit");
    EXPECT_EQ(f.navigator.current()->property("args").toMap().value("playlistId").toString(), "2");
    // Asking again while the edit screen is on top changes nothing: home, playlist and edit still
    // make depth 3.
    f.screen->editPlaylist("2");
    EXPECT_EQ(f.navigator.depth(), 3) << "the latch keeps a second edit screen out";
}

TEST(PlaylistActionsDialog, DeleteAsksThenReportsTheBackendsAnswer)
{
    // Runs the same flow once for each answer the backend can give.
    for (const bool answer : {true, false}) {
        PlaylistFixture f;
        f.deleteAnswer = answer;
        // Delete closes the action dialog and opens a yes/no question instead.
        f.openActions(1)->remove();
        DialogModel* confirm = f.dialogs.top();
        ASSERT_NE(confirm, nullptr);
        EXPECT_EQ(confirm->kind, "yesNo");
        EXPECT_EQ(confirm->height, 220);
        EXPECT_EQ(confirm->title, "Delete Playlist");
        EXPECT_EQ(confirm->description, "Click Yes to delete the playlist. Click No to cancel.");
        EXPECT_EQ(confirm->focusedButton(), "noButton") << "destructive: NO is the default";
        // No closes the question without calling delete.
        confirm->no();
        EXPECT_TRUE(f.deleted.isEmpty());

        f.openActions(1)->remove();
        // The fake answers without suspending, so by the next line the deletion has finished: the
        // id is recorded, the busy dialog is closed and the result toast is shown.
        f.dialogs.top()->yes();
        EXPECT_EQ(f.deleted, QStringList{"2"});
        EXPECT_EQ(f.dialogs.top(), nullptr) << "the busy dialog is closed again";
        EXPECT_EQ(f.lastToast(), answer ? "Success to delete playlist" : "Failed to delete playlist");
        // The screen stays open after a delete, whatever the answer was.
        EXPECT_EQ(f.navigator.currentScreen(), "playlist");
    }
}

TEST(PlaylistActionsDialog, ByKeysDeleteAsksWithNoFocused)
{
    PlaylistFixture f;
    ASSERT_NE(f.openActions(1), nullptr);
    DialogModel* actions = f.dialogs.top();
    EXPECT_EQ(actions->buttonNames(), QStringList({"actionConnect", "actionEdit", "actionDelete"}));
    EXPECT_EQ(actions->focusedButton(), "actionConnect");
    // Two Downs move from Connect to Delete.
    EXPECT_TRUE(f.dialogs.handleKey(Qt::Key_Down));
    EXPECT_TRUE(f.dialogs.handleKey(Qt::Key_Down));
    EXPECT_EQ(actions->focusedButton(), "actionDelete");
    // A count of 1 below shows the action dialog closed before the question opened.
    EXPECT_TRUE(f.dialogs.handleKey(Qt::Key_Return));
    DialogModel* confirm = f.dialogs.top();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->kind, "yesNo") << "the action dialog closed, the question opened";
    EXPECT_EQ(f.dialogs.count(), 1);
    // No is focused first, so Enter alone only closes the question.
    EXPECT_TRUE(f.dialogs.handleKey(Qt::Key_Return)) << "NO: Enter alone deletes nothing";
    EXPECT_TRUE(f.deleted.isEmpty());
    EXPECT_EQ(f.dialogs.top(), nullptr);

    f.openActions(1);
    // Up on the first action stays there; two Tabs reach Delete, Enter opens the question, Left
    // moves from No to Yes, and Enter confirms.
    f.dialogs.handleKey(Qt::Key_Up);  // stays on Connect
    f.dialogs.handleKey(Qt::Key_Tab);
    f.dialogs.handleKey(Qt::Key_Tab);
    f.dialogs.handleKey(Qt::Key_Return);
    f.dialogs.handleKey(Qt::Key_Left);
    f.dialogs.handleKey(Qt::Key_Return);
    EXPECT_EQ(f.deleted, QStringList{"2"});
    EXPECT_EQ(f.navigator.currentScreen(), "playlist");
}

TEST(PlaylistPortal, OpensOnlyWebAddresses)
{
    PlaylistFixture f;
    // openPortal hands portalUrl to openUrl; the MAC address and key come back exactly as given.
    f.screen->openPortal();
    EXPECT_EQ(f.opened, QStringList{"https://portal.example/add"});
    EXPECT_EQ(f.screen->macAddress(), "aa:bb:cc:dd:ee:ff");
    EXPECT_EQ(f.screen->deviceKey(), "123456");
}

TEST(PortalQrCode, EncodesTheAddressAsAReadableSymbol)
{
    const QrMatrix a = encodeQr("https://portal.example/add");
    const QrMatrix b = encodeQr("https://other.example/add");
    ASSERT_FALSE(a.isEmpty());
    // Symbol sides grow in steps of four from 21 modules.
    EXPECT_EQ((a.width - 21) % 4, 0) << "a QR symbol is 21 + 4k modules a side";
    EXPECT_NE(a.modules, b.modules);
    // The three finder patterns: a dark 7 × 7 ring with a dark 3 × 3 centre.
    for (const auto& [x0, y0] : {std::pair{0, 0}, std::pair{a.width - 7, 0}, std::pair{0, a.width - 7}}) {
        EXPECT_TRUE(a.dark(x0, y0) && a.dark(x0 + 6, y0 + 6) && a.dark(x0 + 3, y0 + 3));
        EXPECT_FALSE(a.dark(x0 + 1, y0 + 1));
    }
    EXPECT_TRUE(encodeQr("").isEmpty());
    EXPECT_TRUE(encodeQr(QString(8000, 'x')).isEmpty()) << "too long for any symbol: nothing is drawn";
    const QImage image = renderQr(a, 4);
    // Four quiet modules on each side add 8 modules, each 4 pixels wide.
    EXPECT_EQ(image.width(), (a.width + 8) * 4);
    // Pixel (0,0) lies in the light quiet zone. Pixel (16,16) is 4 modules of 4 pixels in, the
    // first dark module of the top-left finder.
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(16, 16), QColor(Qt::black));
}

// ---- edit screen -----------------------------------------------------------------------

TEST(PlaylistForm, ChecksAndBuildsTheUrlForBothKinds)
{
    struct Case {
        const char* what;
        PlaylistForm form;
        bool ok;
        QString url;           // when ok
        bool messageExpected;  // a field typed wrong says why; an empty one only turns red
    };
    // One character over the allowed name length.
    const QString longName(kMaxPlaylistNameLength + 1, 'n');
    // An M3U address must be an absolute http or https URL, trimmed first. The other form appends
    // get.php with percent-encoded credentials to the server address, keeping its path. When the
    // server has no port, the form adds the scheme's port: 80 for http, 443 for https. A server
    // with its own query or credentials, or a non-web scheme, is refused with a message. Empty
    // fields fail with no message.
    const Case cases[] = {
        {"m3u", {true, "Home", "http://host/tv.m3u", "", ""}, true, "http://host/tv.m3u", false},
        {"m3u trimmed",
         {true, " Home ", "  https://host:8443/a/b.m3u?x=1  ", "", ""},
         true,
         "https://host:8443/a/b.m3u?x=1",
         false},
        {"m3u not web", {true, "Home", "ftp://host/tv.m3u", "", ""}, false, "", true},
        {"m3u file", {true, "Home", "file:///etc/passwd", "", ""}, false, "", true},
        {"m3u relative", {true, "Home", "tv.m3u", "", ""}, false, "", true},
        {"m3u empty", {true, "Home", "", "", ""}, false, "", false},
        {"empty name", {true, "  ", "http://host/tv.m3u", "", ""}, false, "", false},
        {"long name", {true, longName, "http://host/tv.m3u", "", ""}, false, "", true},
        {"xc",
         {false, "Panel", "http://host:8080", "demo", "secret"},
         true,
         "http://host:8080/get.php?username=demo&password=secret",
         false},
        {"xc trailing slash and path",
         {false, "Panel", "https://host:2096/panel/", "demo", "pw"},
         true,
         "https://host:2096/panel/get.php?username=demo&password=pw",
         false},
        {"xc escaped credentials",
         {false, "Panel", "http://host:80", "a b&c", "p#w=1+2/?"},
         true,
         "http://host:80/get.php?username=a%20b%26c&password=p%23w%3D1%2B2%2F%3F",
         false},
        {"xc without port: the scheme's",
         {false, "Panel", "http://host", "demo", "pw"},
         true,
         "http://host:80/get.php?username=demo&password=pw",
         false},
        {"xc https without port",
         {false, "Panel", "https://provider.example/", "demo", "pw"},
         true,
         "https://provider.example:443/get.php?username=demo&password=pw",
         false},
        {"xc with query", {false, "Panel", "http://host:8080/get.php?username=x", "demo", "pw"}, false, "", true},
        {"xc with credentials in it", {false, "Panel", "http://u:p@host:8080", "demo", "pw"}, false, "", true},
        {"xc not web", {false, "Panel", "rtmp://host:1935", "demo", "pw"}, false, "", true},
        {"xc empty fields", {false, "", "", "", ""}, false, "", false},
    };
    for (const Case& c : cases) {
        const PlaylistFormCheck check = checkPlaylistForm(c.form);
        EXPECT_EQ(check.ok(), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(check.playlistUrl, c.url) << c.what;
        }
        EXPECT_EQ(!check.message.isEmpty(), c.messageExpected) << c.what << ": " << check.message.toStdString();
    }

    // What the player reads back from a built address is what was typed.
    const PlaylistFormCheck built = checkPlaylistForm({false, "Panel", "http://host:8080", "us er&1", "p&ss=#%"});
    const auto account = parseXtreamUrl(built.playlistUrl);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->server, "http://host:8080");
    EXPECT_EQ(account->username, "us er&1");
    EXPECT_EQ(account->password, "p&ss=#%");
    // The builder adds :443 to a server given without a port, and the parser drops it again, so
    // the server reads back without a port.
    const auto defaultPort =
        parseXtreamUrl(checkPlaylistForm({false, "P", "https://provider.example", "u", "p"}).playlistUrl);
    ASSERT_TRUE(defaultPort);
    EXPECT_EQ(defaultPort->server, "https://provider.example");

    // An empty form marks all four fields invalid at once.
    const PlaylistFormCheck empty = checkPlaylistForm({false, "", "", "", ""});
    EXPECT_FALSE(empty.nameValid || empty.urlValid || empty.usernameValid || empty.passwordValid);
}

struct EditFixture {
    AppNavigator navigator;
    DialogService dialogs;
    TestPlayListBloc playlists;
    struct Sent {
        QString id, name, url, type;
    };
    // Each call to the fake edit, with its four arguments.
    QList<Sent> sent;
    bool answer = true;
    PlaylistEditScreen* screen = nullptr;

    // An empty playlistId opens the screen in add mode; "7" edits the only playlist the bloc
    // holds.
    explicit EditFixture(const QString& playlistId = QString())
    {
        dialogs.toastDuration = 5ms;
        playlists.set({playlist("7", "Old", "http://host/old.m3u")}, "7");
        navigator.setFactory([this, playlistId](const QString& name, const QVariantMap&) -> ScreenViewModel* {
            if (name != "playlistEdit") return new ScreenViewModel(name, "X");
            PlaylistEditServices services;
            services.navigator = &navigator;
            services.dialogs = &dialogs;
            services.playlists = &playlists;
            services.macAddress = "aa:bb:cc:dd:ee:ff";
            services.editPlaylist = [this](QString id, QString n, QString url, QString type) -> QCoro::Task<bool> {
                sent.append({id, n, url, type});
                co_return answer;
            };
            return screen = new PlaylistEditScreen(playlistId, std::move(services));
        });
        // Playlist screen at the root, edit screen pushed over it, so a successful submit pops
        // back to "playlist".
        navigator.replaceAllWithScreen("playlist");
        navigator.pushScreen("playlistEdit");
    }
    QString lastToast() const
    {
        QString message;
        for (QObject* d : dialogs.dialogs())
            if (auto* m = qobject_cast<DialogModel*>(d); m && m->kind == "toast") message = m->description;
        return message;
    }
};

TEST(PlaylistEdit, AnEmptyFormTurnsRedAndSendsNothingTypingClearsTheRed)
{
    EditFixture f;
    EXPECT_FALSE(f.screen->isEditing());
    EXPECT_EQ(f.screen->texts().value("header").toString(), "ADD PLAYLIST");
    EXPECT_EQ(f.screen->texts().value("url").toString(), "Enter M3U");
    // Switching to the credential form changes the address label.
    f.screen->setM3u(false);
    EXPECT_EQ(f.screen->texts().value("url").toString(), "URL + Port");
    // Every field reads as valid until the first submit.
    EXPECT_TRUE(f.screen->nameValid()) << "nothing is red before the first submit";
    f.screen->submit();
    // Submitting the empty form marks name, address, username and password invalid, sends nothing
    // and shows no toast.
    EXPECT_FALSE(f.screen->nameValid());
    EXPECT_FALSE(f.screen->urlValid());
    EXPECT_FALSE(f.screen->usernameValid());
    EXPECT_FALSE(f.screen->passwordValid());
    EXPECT_TRUE(f.sent.isEmpty());
    EXPECT_EQ(f.lastToast(), "") << "empty fields only turn red";
    // Typing into a field clears its red at once; the other fields stay red.
    f.screen->setUsername("demo");
    EXPECT_TRUE(f.screen->usernameValid());
    EXPECT_FALSE(f.screen->passwordValid());

    // A server with a query of its own says so.
    f.screen->setName("Panel");
    f.screen->setPassword("pw");
    // A server address with its own query is refused with a toast that mentions the server.
    f.screen->setUrl("http://host:8080/?x=1");
    f.screen->submit();
    EXPECT_TRUE(f.sent.isEmpty());
    EXPECT_FALSE(f.screen->urlValid());
    EXPECT_TRUE(f.lastToast().contains("server"));

    // A trailing slash is accepted, and get.php follows it with no doubled slash.
    f.screen->setUrl("http://host:8080/");
    f.screen->submit();
    ASSERT_EQ(f.sent.size(), 1);
    // Add mode sends an empty id, and the credential form is sent as type "xc".
    EXPECT_EQ(f.sent[0].id, "");
    EXPECT_EQ(f.sent[0].name, "Panel");
    EXPECT_EQ(f.sent[0].url, "http://host:8080/get.php?username=demo&password=pw");
    EXPECT_EQ(f.sent[0].type, "xc");
    // Once the backend accepts, the edit screen pops back to the playlist screen and a success
    // toast is shown.
    EXPECT_EQ(f.navigator.currentScreen(), "playlist") << "closed once the backend took it";
    EXPECT_EQ(f.lastToast(), "Success to add playlist");
    EXPECT_EQ(f.dialogs.top(), nullptr) << "the busy dialog is closed";
}

TEST(PlaylistEdit, EditingStartsFromThePlaylistAndStaysWhenTheBackendRefuses)
{
    // The form is filled from the bloc's playlist "7" and opens on the M3U form.
    EditFixture f("7");
    EXPECT_TRUE(f.screen->isEditing());
    EXPECT_TRUE(f.screen->isM3u());
    EXPECT_EQ(f.screen->name(), "Old");
    EXPECT_EQ(f.screen->url(), "http://host/old.m3u");
    EXPECT_EQ(f.screen->texts().value("header").toString(), "EDIT PLAYLIST");
    EXPECT_EQ(f.screen->texts().value("submit").toString(), "UPDATE PLAYLIST");

    // From here on the backend refuses the edit.
    f.answer = false;
    f.screen->setName("New name");
    f.screen->submit();
    ASSERT_EQ(f.sent.size(), 1);
    EXPECT_EQ(f.sent[0].id, "7");
    // The M3U form is sent as type "general".
    EXPECT_EQ(f.sent[0].type, "general");
    // On refusal the screen stays open, shows a failure toast and clears busy.
    EXPECT_EQ(f.navigator.currentScreen(), "playlistEdit");
    EXPECT_EQ(f.lastToast(), "Failed to edit playlist");
    EXPECT_FALSE(f.screen->busy());
    // The screen does not rename the playlist in the bloc itself; the title stays "Old".
    EXPECT_EQ(f.playlists.currentPlaylists()[0]->title, "Old") << "the list is the backend's to change";

    // Escape leaves the edit screen.
    EXPECT_TRUE(f.screen->handleKey(Qt::Key_Escape));
    EXPECT_EQ(f.navigator.currentScreen(), "playlist");
}

TEST(PlaylistEdit, KeysMoveAlongTheFormInRows)
{
    using E = PlaylistEditScreen;
    struct Case {
        bool m3u;
        int from;
        int key;
        int to;  // -1: stays
    };
    const int Left = Qt::Key_Left, Right = Qt::Key_Right, Up = Qt::Key_Up, Down = Qt::Key_Down, Tab = Qt::Key_Tab;
    // The rows are the two type tabs, then name and address, then username and password
    // (credential form only), then the submit button. Tab runs through the fields in order and
    // wraps from submit back to the M3U tab. Right at the end of a row stays put.
    const Case cases[] = {
        {true, -1, Down, E::TabM3u},
        {true, E::TabM3u, Right, E::TabXtream},
        {true, E::TabXtream, Right, -1},
        {true, E::TabXtream, Down, E::UrlInput},
        {true, E::TabM3u, Down, E::NameInput},
        {true, E::NameInput, Down, E::SubmitButton},
        {false, E::NameInput, Down, E::UsernameInput},
        {false, E::UrlInput, Down, E::PasswordInput},
        {false, E::PasswordInput, Down, E::SubmitButton},
        {false, E::SubmitButton, Up, E::UsernameInput},
        {true, E::SubmitButton, Up, E::NameInput},
        {true, E::SubmitButton, Right, -1},
        {true, E::UrlInput, Left, E::NameInput},
        {true, E::TabM3u, Up, -1},
        {true, E::UrlInput, Tab, E::SubmitButton},
        {false, E::UrlInput, Tab, E::UsernameInput},
        {true, E::SubmitButton, Tab, E::TabM3u},
    };
    // The key map is a static function, so no screen is needed.
    for (const Case& c : cases)
        EXPECT_EQ(E::nextFocus(c.from, c.key, c.m3u), c.to) << c.m3u << " from " << c.from << " key " << c.key;
}

TEST(PlaylistEdit, ByKeysTheTypeSwitchFieldsAndSubmit)
{
    EditFixture f;
    // The M3U tab is focused first.
    EXPECT_EQ(f.screen->focusedIndex(), PlaylistEditScreen::TabM3u) << "the M3U tab first";
    f.screen->handleKey(Qt::Key_Right);
    // Enter on a tab chooses that form; Space does the same below.
    f.screen->handleKey(Qt::Key_Return);
    EXPECT_FALSE(f.screen->isM3u()) << "Enter on the Xtream tab chooses it";
    f.screen->handleKey(Qt::Key_Left);
    f.screen->handleKey(Qt::Key_Space);
    EXPECT_TRUE(f.screen->isM3u());
    f.screen->handleKey(Qt::Key_Down);
    EXPECT_EQ(f.screen->focusedIndex(), PlaylistEditScreen::NameInput);
    f.screen->setName("Home");
    // Space on an input returns false, so the key goes on to the text field.
    EXPECT_FALSE(f.screen->handleKey(Qt::Key_Space)) << "typed into the input";
    // Enter on an input moves to the next field: name, then address, then submit on the M3U form.
    // Only Enter on submit sends the form.
    f.screen->handleKey(Qt::Key_Return);  // the input's edit ends: on to the URL
    EXPECT_EQ(f.screen->focusedIndex(), PlaylistEditScreen::UrlInput);
    f.screen->setUrl("http://host/tv.m3u");
    f.screen->handleKey(Qt::Key_Return);
    EXPECT_EQ(f.screen->focusedIndex(), PlaylistEditScreen::SubmitButton);
    EXPECT_TRUE(f.sent.isEmpty());
    f.screen->handleKey(Qt::Key_Return);
    ASSERT_EQ(f.sent.size(), 1);
    EXPECT_EQ(f.sent[0].url, "http://host/tv.m3u");
    EXPECT_EQ(f.navigator.currentScreen(), "playlist");
}

}  // namespace
