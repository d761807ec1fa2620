#pragma once
// The edit screen (route "playlistEdit", argument playlistId; none to add): a playlist as
// an M3U URL or as an Xtream Codes account (server and port, user name, password).
// Submitting checks the form, sends it through PlaylistRepository::editPlaylist behind
// the busy dialog, and closes the screen once the backend accepted it.
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>

#include "ui/focus_view_model.h"

class AppNavigator;
class DialogService;
class PlayListBloc;

// What the user typed, and what the checks make of it.
struct PlaylistForm {
    bool m3u = true;
    QString name;
    QString url;  // the M3U address, or the Xtream Codes server with its port
    QString username;
    QString password;
};

struct PlaylistFormCheck {
    bool nameValid = true;
    bool urlValid = true;
    bool usernameValid = true;
    bool passwordValid = true;
    // Why the form cannot be sent, beyond empty fields (which only turn red); "" when none.
    QString message;
    // The playlist URL to send when every field is valid.
    QString playlistUrl;
    bool ok() const { return nameValid && urlValid && usernameValid && passwordValid; }
};

// Longest playlist name and address the screen sends.
constexpr int kMaxPlaylistNameLength = 100;
constexpr int kMaxPlaylistUrlLength = 2048;

// Checks the form. M3U: a name and an absolute http/https address. Xtream Codes: a name,
// an http/https server (without a port: the scheme's default, 80 or 443, written out; a
// path is kept, a trailing "/" dropped; no query),
// a user name and a password. The account's URL is the server followed by
// "/get.php?username=…&password=…" with both values percent-escaped.
PlaylistFormCheck checkPlaylistForm(const PlaylistForm& form);

struct PlaylistEditServices {
    AppNavigator* navigator = nullptr;
    DialogService* dialogs = nullptr;
    PlayListBloc* playlists = nullptr;  // the playlist being edited, by id
    // PlaylistRepository::editPlaylist: id ("" to add), name, URL and type ("general" for
    // M3U, "xc" for Xtream Codes); true when the backend accepted it.
    std::function<QCoro::Task<bool>(QString id, QString name, QString url, QString type)> editPlaylist;
    QString macAddress;
};

class PlaylistEditScreen : public ScreenViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("view-models are created by the app root")
    Q_PROPERTY(bool isEditing READ isEditing CONSTANT)
    Q_PROPERTY(QString playlistId READ playlistId CONSTANT)
    Q_PROPERTY(bool isM3u READ isM3u WRITE setM3u NOTIFY formChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY formChanged)
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY formChanged)
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY formChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY formChanged)
    Q_PROPERTY(bool submitted READ submitted NOTIFY formChanged)
    Q_PROPERTY(bool nameValid READ nameValid NOTIFY formChanged)
    Q_PROPERTY(bool urlValid READ urlValid NOTIFY formChanged)
    Q_PROPERTY(bool usernameValid READ usernameValid NOTIFY formChanged)
    Q_PROPERTY(bool passwordValid READ passwordValid NOTIFY formChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString macAddress READ macAddress CONSTANT)
    // Header title, tab labels, input labels and hints, the submit button's label.
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY formChanged)

public:
    // `playlistId` empty: adding.
    PlaylistEditScreen(QString playlistId, PlaylistEditServices services, QObject* parent = nullptr);

    bool isEditing() const { return !playlistId_.isEmpty(); }
    QString playlistId() const { return playlistId_; }
    bool isM3u() const { return form_.m3u; }
    void setM3u(bool m3u);
    QString name() const { return form_.name; }
    void setName(const QString& name);
    QString url() const { return form_.url; }
    void setUrl(const QString& url);
    QString username() const { return form_.username; }
    void setUsername(const QString& username);
    QString password() const { return form_.password; }
    void setPassword(const QString& password);
    bool submitted() const { return submitted_; }
    // Before the first submit every field shows valid; after it, a field is red while it
    // fails its check.
    bool nameValid() const { return !submitted_ || check().nameValid; }
    bool urlValid() const { return !submitted_ || check().urlValid; }
    bool usernameValid() const { return !submitted_ || check().usernameValid; }
    bool passwordValid() const { return !submitted_ || check().passwordValid; }
    bool busy() const { return busy_; }
    QString macAddress() const { return services_.macAddress; }
    QVariantMap texts() const;

    // The elements the keys move along, in Tab order (the focus index): the two type
    // tabs, the name and URL inputs, the user name and password inputs (Xtream Codes
    // only) and the submit button.
    enum Element { TabM3u, TabXtream, NameInput, UrlInput, UsernameInput, PasswordInput, SubmitButton, ElementCount };
    Q_ENUM(Element)
    // The element `key` moves to from `from` (-1: none yet); -1 when the focus stays.
    // Rows: the tabs, name and URL, user name and password (Xtream Codes), submit;
    // Left/Right move within a row, Up/Down between rows, Tab along all of them.
    static int nextFocus(int from, int key, bool m3u);

    // Escape goes back; arrows and Tab move the focus; Enter chooses the focused tab,
    // moves on from an input, presses submit; Space chooses a tab.
    bool handleKey(int key) override;
    Q_INVOKABLE void submit();
    Q_INVOKABLE void back();

signals:
    void formChanged();
    void busyChanged();

private:
    PlaylistFormCheck check() const { return checkPlaylistForm(form_); }
    QCoro::Task<void> send(QString url, QString type);
    void setField(QString& field, const QString& value);

    QString playlistId_;
    PlaylistEditServices services_;
    PlaylistForm form_;
    bool submitted_ = false;
    bool busy_ = false;
};
