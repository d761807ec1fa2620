/*
 * Checks and submits a playlist form that holds either an M3U address or an Xtream Codes account,
 * and moves the keyboard focus across the form. checkPlaylistForm is a pure function, and the
 * screen calls it through check() on every validity read, so validity is worked out again from
 * form_ each time and never stored. Each setter changes form_ and emits formChanged, which
 * refreshes every bound property, texts included. submit sets submitted_ so that invalid fields
 * start to show, then starts send. send keeps busy_ true while the editPlaylist service runs and
 * pops the screen when the save succeeds.
 */
#include "ui/playlist/playlist_edit_screen.h"
#include "ui/ui_text.h"

#include <QUrl>

#include <optional>

#include "blocs/playlist/playlist_bloc.h"
#include "core/text_util.h"
#include "repositories/util_repository.h"
#include "ui/app_navigator.h"
#include "ui/dialog_service.h"

namespace {

using ui::text;

// A value of only spaces counts as empty, so "  " fails a required field the same way "" does.
bool blank(const QString& value)
{
    return value.trimmed().isEmpty();
}

// An absolute http or https address with a host, or nothing.
std::optional<QUrl> webAddress(const QString& typed)
{
    // StrictMode keeps QUrl from repairing bad input, so malformed text leaves the URL invalid
    // instead of being quietly corrected.
    const QUrl url(typed.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    return url;
}

}  // namespace

PlaylistFormCheck checkPlaylistForm(const PlaylistForm& form)
{
    // All four flags start true, and each failing check clears one of them.
    PlaylistFormCheck check;
    // Only the first message is kept, so a name that is too long wins over a bad address in the
    // toast. Empty fields clear their flag directly and add no message.
    auto fail = [&check](bool& valid, const QString& message) {
        valid = false;
        if (check.message.isEmpty()) check.message = message;
    };

    // The length is counted after trimming, so surrounding spaces never count toward the
    // 100-character limit.
    if (blank(form.name))
        check.nameValid = false;
    else if (form.name.trimmed().size() > kMaxPlaylistNameLength)
        fail(check.nameValid,
             QStringLiteral("The playlist name can have at most %1 characters.").arg(kMaxPlaylistNameLength));

    // The address is trimmed once here, and this trimmed text is what an M3U playlist sends as its
    // URL.
    const QString address = form.url.trimmed();
    std::optional<QUrl> url;
    if (address.isEmpty())
        check.urlValid = false;
    else if (address.size() > kMaxPlaylistUrlLength)
        fail(check.urlValid, QStringLiteral("The address is too long."));
    else if (!(url = webAddress(address))) {
        // The hint depends on the tab: an M3U address for M3U, or a server with an example port
        // for Xtream Codes.
        fail(check.urlValid, form.m3u ? QStringLiteral("Enter the playlist address starting with http:// or https://.")
                                      : QStringLiteral("Enter the server starting with http:// or https://, "
                                                       "e.g. http://example.com:8080."));
    }

    // M3U stops here, so the username and password are never checked. playlistUrl stays empty
    // unless every flag passed.
    if (form.m3u) {
        if (check.ok()) check.playlistUrl = address;
        return check;
    }

    if (url) {
        // The server alone: scheme, host, port and perhaps a path; never credentials,
        // a query or a fragment, which the account's URL adds itself.
        // A server typed without a port is reached on its scheme's, written out so the
        // account's URL always names one.
        if (url->port() < 0) url->setPort(url->scheme().toLower() == QLatin1String("https") ? 443 : 80);
        // This is checked after the port is filled in, so a server with a query still fails even
        // when it has a valid port.
        if (url->hasQuery() || url->hasFragment() || !url->userInfo().isEmpty())
            fail(check.urlValid, QStringLiteral("Enter only the server and its port, e.g. http://example.com:8080."));
    }
    // For Xtream Codes, both credentials are required but have no format rule.
    if (blank(form.username)) check.usernameValid = false;
    if (blank(form.password)) check.passwordValid = false;
    // Past this line url is always set, because every branch that leaves it empty also clears
    // urlValid.
    if (!check.ok()) return check;

    QString server = url->toString();
    while (server.endsWith(QLatin1Char('/'))) server.chop(1);
    // The values are escaped so that a "&", "#" or space in them cannot change the
    // address; the player reads them back decoded.
    check.playlistUrl = server + QStringLiteral("/get.php?username=") + escaped(form.username) +
                        QStringLiteral("&password=") + escaped(form.password);
    return check;
}

// The screen starts on the M3U tab with empty credentials, even when it edits an existing
// playlist.
PlaylistEditScreen::PlaylistEditScreen(QString playlistId, PlaylistEditServices services, QObject* parent)
    : ScreenViewModel(QStringLiteral("playlistEdit"), QStringLiteral("../playlist/PlaylistEditScreen"), parent),
      playlistId_(std::move(playlistId)),
      services_(std::move(services))
{
    // The M3U tab holds the keyboard first.
    moveFocus(TabM3u);
    // Only the name and URL are filled in. If no playlist matches the id, the form stays empty
    // while isEditing() is still true.
    if (!playlistId_.isEmpty() && services_.playlists) {
        for (const PlayListPtr& playlist : services_.playlists->currentPlaylists()) {
            // The loop does not stop at a match, so when ids repeat, the last matching playlist
            // fills the form.
            if (playlist->id != playlistId_) continue;
            form_.name = playlist->title;
            form_.url = playlist->url;
        }
    }
}

// The labels depend on the add or edit mode and on the selected tab, and they are exposed with
// NOTIFY formChanged, so switching tabs relabels the URL field.
QVariantMap PlaylistEditScreen::texts() const
{
    const bool editing = isEditing();
    return {
        {QStringLiteral("header"),
         (editing ? text("str_edit_playlist", "Edit Playlist") : text("add_playlist", "Add Playlist")).toUpper()},
        {QStringLiteral("m3uTab"), text("add_m3u_url", "Add M3U Url").toUpper()},
        {QStringLiteral("xtreamTab"), text("xtream_code_api", "XTREAM-CODES-API").toUpper()},
        {QStringLiteral("macAddress"), text("mac_address", "Mac Address")},
        {QStringLiteral("name"), text("playlist_name", "Playlist Name")},
        {QStringLiteral("nameHint"), QStringLiteral("name")},
        {QStringLiteral("url"), form_.m3u ? text("enter_m3u", "Enter M3U") : text("url_post", "URL + Port")},
        {QStringLiteral("urlHint"), QStringLiteral("http://example.com:8080")},
        {QStringLiteral("username"), text("user_name", "Username")},
        {QStringLiteral("usernameHint"), QStringLiteral("Username")},
        {QStringLiteral("password"), text("password", "Password")},
        {QStringLiteral("passwordHint"), QStringLiteral("Password")},
        {QStringLiteral("submit"),
         (editing ? text("str_update_playlist", "Update Playlist") : text("add_playlist", "Add Playlist")).toUpper()},
    };
}

void PlaylistEditScreen::setField(QString& field, const QString& value)
{
    // Setting an equal value emits nothing, which avoids re-running every validity getter for no
    // change.
    if (field == value) return;
    field = value;
    emit formChanged();
}

void PlaylistEditScreen::setM3u(bool m3u)
{
    if (form_.m3u == m3u) return;
    form_.m3u = m3u;
    emit formChanged();
}

void PlaylistEditScreen::setName(const QString& name)
{
    setField(form_.name, name);
}
void PlaylistEditScreen::setUrl(const QString& url)
{
    setField(form_.url, url);
}
void PlaylistEditScreen::setUsername(const QString& username)
{
    setField(form_.username, username);
}
void PlaylistEditScreen::setPassword(const QString& password)
{
    setField(form_.password, password);
}

int PlaylistEditScreen::nextFocus(int from, int key, bool m3u)
{
    // With nothing focused, Escape gives -1 and every other key gives the M3U tab.
    if (from < 0) return key == Qt::Key_Escape ? -1 : int(TabM3u);
    // Rows of elements, the second column -1 where a row has one element.
    struct Row {
        int first, second;
    };
    // The credential row exists only for Xtream Codes, so in M3U the Down key from the URL input
    // goes straight to submit.
    QList<Row> rows{{TabM3u, TabXtream}, {NameInput, UrlInput}};
    if (!m3u) rows.append({UsernameInput, PasswordInput});
    rows.append({SubmitButton, -1});
    // A `from` that is in no row, such as UsernameInput while in M3U, counts as row 0, column 0.
    int row = 0, column = 0;
    for (int r = 0; r < rows.size(); ++r) {
        if (rows[r].first == from)
            row = r, column = 0;
        else if (rows[r].second == from)
            row = r, column = 1;
    }
    // A one-element row falls back to its first column. For example, Down from UrlInput (row 1,
    // column 1) in M3U lands on SubmitButton.
    auto at = [&rows](int r, int c) { return c == 1 && rows[r].second >= 0 ? rows[r].second : rows[r].first; };
    switch (key) {
        case Qt::Key_Left:
            return column == 1 ? rows[row].first : -1;
        case Qt::Key_Right:
            return column == 0 && rows[row].second >= 0 ? rows[row].second : -1;
        case Qt::Key_Up:
            return row > 0 ? at(row - 1, column) : -1;
        case Qt::Key_Down:
            return row + 1 < rows.size() ? at(row + 1, column) : -1;
        case Qt::Key_Tab: {
            // Along the rows, then round to the first tab.
            QList<int> order;
            for (const Row& r : rows) {
                order << r.first;
                if (r.second >= 0) order << r.second;
            }
            // An element that is not in the order gives index -1, and (−1 + 1) % size is 0, so Tab
            // then goes to TabM3u. Tab from SubmitButton also wraps to TabM3u.
            const int i = int(order.indexOf(from));
            return order[(i + 1) % order.size()];
        }
        default:
            return -1;
    }
}

bool PlaylistEditScreen::handleKey(int key)
{
    // While busy, every key counts as handled, so nothing reaches the form during a save.
    if (busy_) return true;
    const int focused = focusedIndex();
    switch (key) {
        case Qt::Key_Escape:
            back();
            return true;
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Tab:
            // A move with no target leaves the focus where it is, but the key is still consumed.
            if (const int next = nextFocus(focused, key, form_.m3u); next >= 0) moveFocus(next);
            return true;
        case Qt::Key_Space:
            // Space on an input or on submit is reported as unhandled and is not used here.
            if (focused != TabM3u && focused != TabXtream) return false;
            [[fallthrough]];
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter or Space on a tab selects it, so a tab is chosen, not toggled.
            if (focused == TabM3u || focused == TabXtream)
                setM3u(focused == TabM3u);
            else if (focused == SubmitButton)
                submit();
            // Enter in an input ends its edit: on to the next element.
            else if (const int next = nextFocus(focused, Qt::Key_Tab, form_.m3u); next >= 0)
                moveFocus(next);
            return true;
        default:
            return false;
    }
}

void PlaylistEditScreen::back()
{
    // The screen pops only when it is on top, so a late call cannot pop a screen that is covering
    // it.
    if (services_.navigator && services_.navigator->current() == this) services_.navigator->pop();
}

void PlaylistEditScreen::submit()
{
    if (busy_) return;
    // submitted_ changes only once. The signal makes the xxxValid getters start reporting real
    // check results.
    if (!submitted_) {
        submitted_ = true;
        emit formChanged();
    }
    const PlaylistFormCheck result = check();
    if (!result.ok()) {
        // Empty fields only turn red; a field typed wrong also says why.
        if (!result.message.isEmpty() && services_.dialogs)
            services_.dialogs->showToast(result.message, std::nullopt, 500);
        return;
    }
    // The task starts at once and runs to its first co_await; it is not awaited here.
    auto task = send(result.playlistUrl, form_.m3u ? QStringLiteral("general") : QStringLiteral("xc"));
    Q_UNUSED(task);
}

QCoro::Task<void> PlaylistEditScreen::send(QString url, QString type)
{
    // QPointers are kept because the screen, the dialogs or the navigator may be destroyed during
    // the co_await.
    QPointer<PlaylistEditScreen> self(this);
    QPointer<DialogService> dialogs(services_.dialogs);
    QPointer<AppNavigator> navigator(services_.navigator);
    // The mode is read before the wait, so the toast's verb does not depend on the screen still
    // existing.
    const bool adding = !isEditing();
    // Setting busy_ makes submit and handleKey ignore input until the save ends.
    busy_ = true;
    emit busyChanged();
    QPointer<DialogModel> progress = dialogs ? dialogs->showProgressing() : nullptr;

    bool saved = false;
    // Without an editPlaylist service, saved stays false and the failure toast is shown.
    if (services_.editPlaylist) {
        auto editing = services_.editPlaylist(playlistId_, form_.name.trimmed(), url, type);
        saved = co_await editing;
    }

    // Only the progress dialog opened by this call is closed.
    if (dialogs && progress) dialogs->close(progress);
    const QString verb = adding ? QStringLiteral("add") : QStringLiteral("edit");
    // busy_ is reset only while the screen still exists, and it stays true if the save failed,
    // until it is reset here.
    if (self) {
        busy_ = false;
        emit busyChanged();
        if (saved && navigator && navigator->current() == self) navigator->pop();
    }
    // The result toast is shown even after the screen is gone, as long as the dialog service still
    // exists.
    if (dialogs) {
        dialogs->showToast(saved ? QStringLiteral("Success to %1 playlist").arg(verb)
                                 : QStringLiteral("Failed to %1 playlist").arg(verb),
                           std::nullopt);
    }
}
