/*
 * Shows the playlists as a three-column grid of tiles followed by one add tile, whose index equals
 * the playlist count. Keys, hover and clicks move the focus over indexes 0 to count. Activating a
 * tile either opens the edit screen for a new playlist or opens an action dialog offering connect,
 * edit and delete. latchOpen_ blocks a second edit screen until the one pushed closes. busy_
 * blocks input while a connect waits. closing_ lets the screen pop itself at most once.
 */
#include "ui/playlist/playlist_screen.h"
#include "ui/ui_text.h"

#include <QCoroTimer>

#include "blocs/playlist/playlist_bloc.h"
#include "core/globals.h"
#include "repositories/util_repository.h"
#include "ui/app_navigator.h"
#include "ui/dialog_service.h"
#include "ui/focus_keys.h"

namespace {

using ui::text;

// The number of tiles per grid row, used by gridStep for Up and Down moves.
constexpr int kColumns = 3;

}  // namespace

PlaylistScreen::PlaylistScreen(PlaylistScreenServices services, QObject* parent)
    : ScreenViewModel(QStringLiteral("playlist"), QStringLiteral("../playlist/PlaylistScreen"), parent),
      services_(std::move(services))
{
    if (services_.playlists) {
        connect(services_.playlists, &BlocBase::stateChanged, this, [this] {
            // A shorter list must not leave the focus past the add tile.
            const int last = playlistCount();
            // For example, with 5 playlists the focus may be on index 5, the add tile. If the list
            // shrinks to 3, the focus moves to 3, the new add tile.
            if (focusedIndex() > last) moveFocus(last);
            emit tilesChanged();
        });
    }
}

int PlaylistScreen::playlistCount() const
{
    // The add tile is not counted, so valid tile indexes run from 0 to this value inclusive.
    return services_.playlists ? int(services_.playlists->currentPlaylists().size()) : 0;
}

QVariantList PlaylistScreen::tiles() const
{
    QVariantList list;
    const PlayListList playlists = services_.playlists ? services_.playlists->currentPlaylists() : PlayListList{};
    const QString selected = services_.playlists ? services_.playlists->selectedPlaylistId() : QString();
    const QString protectedText = text("protected", "Protected");
    int index = 0;
    for (const PlayListPtr& playlist : playlists) {
        QVariantMap tile;
        tile[QStringLiteral("index")] = index++;
        tile[QStringLiteral("id")] = playlist->id;
        tile[QStringLiteral("title")] = playlist->title;
        // The URL carries the provider's credentials: a protected playlist shows none of it.
        tile[QStringLiteral("subtitle")] = playlist->isProtected ? protectedText : playlist->url;
        tile[QStringLiteral("isProtected")] = playlist->isProtected;
        // An empty selected id marks no tile, even one with an empty id.
        tile[QStringLiteral("isSelected")] = !selected.isEmpty() && playlist->id == selected;
        tile[QStringLiteral("isAddTile")] = false;
        list << tile;
    }
    QVariantMap add;
    // The add tile takes the index after the last playlist, which is the index activate treats as
    // "add".
    add[QStringLiteral("index")] = index;
    add[QStringLiteral("title")] = text("add_playlist", "Add Playlist");
    add[QStringLiteral("isAddTile")] = true;
    add[QStringLiteral("isSelected")] = false;
    list << add;
    return list;
}

QVariantMap PlaylistScreen::texts() const
{
    return {
        {QStringLiteral("header"), text("change_playlist", "Change Playlist")},
        {QStringLiteral("title"), text("playlsit_title", "Tavlo doesn't sell playlists or subscriptions")},
        {QStringLiteral("description"),
         text("playlsit_description", "Tavlo is a general media player and it doesn't include any content.")},
        {QStringLiteral("scanCode"), text("scan_code", "Scan QR to add playlist.")},
        {QStringLiteral("manage"), QStringLiteral("To add/manage playlists, use \nfollowing values on website:")},
        {QStringLiteral("macAddress"), text("mac_address", "Mac Address")},
        {QStringLiteral("deviceKey"), text("device_key", "Device Key")},
        {QStringLiteral("connected"), text("connected", "Connected")},
        {QStringLiteral("copiedMac"), QStringLiteral("Copied MAC address")},
        {QStringLiteral("copiedKey"), QStringLiteral("Copied Device Key")},
        {QStringLiteral("versionLine"), text("version", "version") + QStringLiteral(": ") + appVersion},
    };
}

int PlaylistScreen::nextFocus(int focused, int count, int key)
{
    // From nothing focused (-1) the same rules give: Down tile 2, Right and Tab tile 0.
    // The last of the `count` tiles is the add tile.
    return focus_keys::gridStep(focused, key, kColumns, count);
}

bool PlaylistScreen::handleKey(int key)
{
    // The busy indicator covers the screen until the connection closes it.
    if (busy_) return true;
    // The step uses count + 1 so the add tile is part of the grid.
    return focus_keys::handleGridKey(
        *this, key,
        {[this] { back(); }, [this](int index) { activate(index); },
         [this](int from, int move) { return nextFocus(from, playlistCount() + 1, move); }});
}

void PlaylistScreen::hover(int index)
{
    // Hover accepts the same range as click, including the add tile.
    if (!busy_ && index >= 0 && index <= playlistCount()) moveFocus(index);
}

void PlaylistScreen::click(int index)
{
    if (busy_ || index < 0 || index > playlistCount()) return;
    moveFocus(index);
    activate(index);
}

void PlaylistScreen::activate(int index)
{
    const int count = playlistCount();
    // The add tile pushes the edit screen with no playlistId, which means adding.
    if (index == count) {
        // The add tile: the edit screen with no playlist.
        if (!latchOpen_ || !services_.navigator) return;
        setLatch(false);
        QPointer<PlaylistScreen> self(this);
        if (!services_.navigator->pushScreen(QStringLiteral("playlistEdit"), {}, [self] {
                if (self) self->setLatch(true);
            }))
            setLatch(true);
        return;
    }
    if (index >= 0 && index < count) showActions(index);
}

void PlaylistScreen::showActions(int index)
{
    // The index is checked against a fresh copy of the list, since it may have changed after the
    // tile was focused.
    if (!services_.dialogs || !services_.playlists) return;
    const PlayListList playlists = services_.playlists->currentPlaylists();
    if (index < 0 || index >= playlists.size()) return;
    const QString id = playlists[index]->id;

    auto* actions = new PlaylistActions;
    actions->playlistId = id;
    actions->connectLabel = text("connect", "Connect");
    actions->editLabel = text("edit", "Edit");
    actions->deleteLabel = text("delete", "Delete");
    QPointer<PlaylistScreen> self(this);
    actions->onConnect = [self, id] {
        if (self) self->connectPlaylist(id);
    };
    actions->onEdit = [self, id] {
        if (self) self->editPlaylist(id);
    };
    actions->onDelete = [self, id] {
        if (self) self->deletePlaylist(id);
    };

    AlertOptions options;
    // One under the other, Connect focused first.
    QPointer<PlaylistActions> guard(actions);
    options.buttons = {{QStringLiteral("actionConnect"),
                        [guard] {
                            if (guard) guard->connectPlaylist();
                        }},
                       {QStringLiteral("actionEdit"),
                        [guard] {
                            if (guard) guard->edit();
                        }},
                       {QStringLiteral("actionDelete"), [guard] {
                            if (guard) guard->remove();
                        }}};
    options.content = QStringLiteral("../playlist/PlaylistActionsContent");
    options.contentModel = actions;
    options.showBorder = false;
    options.contentPadding = 0;
    DialogModel* dialog = services_.dialogs->showAlertDialog(QString(), 290, 230, options);
    QPointer<DialogService> dialogs(services_.dialogs);
    QPointer<DialogModel> dialogGuard(dialog);
    // Actions close the dialog through this callback, and only while both the dialog and the
    // service still exist.
    actions->close = [dialogs, dialogGuard] {
        if (dialogs && dialogGuard) dialogs->close(dialogGuard);
    };
}

void PlaylistScreen::connectPlaylist(const QString& playlistId)
{
    if (busy_) return;
    // Selecting the active playlist again just closes the screen, with no busy wait.
    if (services_.playlists && services_.playlists->selectedPlaylistId() == playlistId) {
        // Already the active playlist: nothing to wait for.
        close();
        return;
    }
    auto task = connectTask(playlistId);
    Q_UNUSED(task);
}

// The connect waits a fixed connectDelay instead of waiting for the selection to finish, and holds
// busy_ meanwhile.
QCoro::Task<void> PlaylistScreen::connectTask(QString playlistId)
{
    QPointer<PlaylistScreen> self(this);
    setBusy(true);
    if (services_.playlists) services_.playlists->selectPlayList(services_.context, playlistId, false);
    co_await QCoro::sleepFor(connectDelay);
    // If the screen was destroyed during the wait, nothing more is touched.
    if (!self) co_return;
    setBusy(false);
    close();
}

void PlaylistScreen::editPlaylist(const QString& playlistId)
{
    PlayListPtr playlist;
    if (services_.playlists) {
        for (const PlayListPtr& p : services_.playlists->currentPlaylists())
            if (p->id == playlistId) playlist = p;
    }
    if (!playlist) return;
    // A protected playlist cannot be edited; its URL holds credentials that the tiles also hide.
    if (playlist->isProtected) {
        if (services_.dialogs) services_.dialogs->showToast(QStringLiteral("Disabled to edit playlist"), std::nullopt);
        return;
    }
    if (!latchOpen_ || !services_.navigator) return;
    setLatch(false);
    QPointer<PlaylistScreen> self(this);
    if (!services_.navigator->pushScreen(QStringLiteral("playlistEdit"), {{QStringLiteral("playlistId"), playlistId}},
                                         [self] {
                                             if (self) self->setLatch(true);
                                         }))
        setLatch(true);
}

void PlaylistScreen::deletePlaylist(const QString& playlistId)
{
    if (!services_.dialogs) return;
    // The confirm callback runs later and checks self before starting the delete.
    QPointer<PlaylistScreen> self(this);
    // Destructive and one step away from a tile: NO is focused.
    services_.dialogs->showYesNoAlertDialog(
        220, DefaultAnswer::No,
        [self, playlistId] {
            if (!self) return;
            auto task = self->deleteTask(playlistId);
            Q_UNUSED(task);
        },
        QStringLiteral("Click Yes to delete the playlist. Click No to cancel."),
        text("delelte_playlist", "Delete Playlist"));
}

QCoro::Task<void> PlaylistScreen::deleteTask(QString playlistId)
{
    // Nothing of the screen is touched after the wait: it may be gone by then.
    QPointer<DialogService> dialogs(services_.dialogs);
    QPointer<DialogModel> progress = dialogs ? dialogs->showProgressing() : nullptr;
    bool deleted = false;
    if (services_.deletePlaylist) {
        auto deleting = services_.deletePlaylist(playlistId);
        deleted = co_await deleting;
    }
    // The busy dialog may have been tapped away meanwhile; only that one is closed.
    if (dialogs && progress) dialogs->close(progress);
    if (dialogs) {
        dialogs->showToast(
            deleted ? QStringLiteral("Success to delete playlist") : QStringLiteral("Failed to delete playlist"),
            std::nullopt);
    }
}

// openPortal applies the same web-address test as the edit form, but without StrictMode.
void PlaylistScreen::openPortal()
{
    const QUrl url(services_.portalUrl);
    const QString scheme = url.scheme().toLower();
    // Only a web address goes to the browser.
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return;
    // Without an openUrl service, a valid address is simply ignored.
    if (services_.openUrl) services_.openUrl(url);
}

void PlaylistScreen::back()
{
    // Back is ignored while a connect is waiting, just as keys are.
    if (busy_) return;
    close();
}

void PlaylistScreen::close()
{
    // closing_ is never reset, so later calls never pop again, even when this screen is on top
    // once more.
    if (closing_ || !services_.navigator || services_.navigator->current() != this) return;
    closing_ = true;
    services_.navigator->pop();
}

void PlaylistScreen::setBusy(bool busy)
{
    // An unchanged value emits nothing.
    if (busy_ == busy) return;
    busy_ = busy;
    emit busyChanged();
}

void PlaylistScreen::setLatch(bool open)
{
    // Reopening an open latch emits nothing, so the edit-screen callbacks are harmless when
    // repeated.
    if (latchOpen_ == open) return;
    latchOpen_ = open;
    emit latchOpenChanged();
}
