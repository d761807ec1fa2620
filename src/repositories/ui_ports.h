#pragma once
// What the services need of the screens and state containers, as small interfaces: the
// UI layer implements them (and tests use fakes), so the services never see a window.
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class PlaylistSession;
struct PlayListModel;
struct UiContext;

// Route changes the services ask for.
class Navigator {
public:
    virtual ~Navigator() = default;
    // Replaces every route with the home screen, so back cannot return to the splash.
    virtual void replaceAllWithHome() = 0;
};

// One entry of a track picker: a subtitle or audio track of the running media.
struct EngineTrack {
    QString id;  // "auto", "no" or the engine's track id
    QString title;
    QString language;  // "" when the track names none
    bool operator==(const EngineTrack& o) const { return id == o.id && title == o.title && language == o.language; }
};

// The no-connection dialog: modal, not closed by a tap outside; its texts are already
// looked up in the active language.
struct NoConnectionDialog {
    QString message;                 // may hold line breaks
    QString image;                   // asset path of the picture
    QString reloadLabel;             // upper case
    QString exitLabel;               // upper case
    std::function<void()> onReload;  // run after the dialog has closed
    std::function<void()> onExit;    // ends the program
};

// A picker over the running player listing its subtitle or audio tracks.
struct TrackPickerDialog {
    QString title;
    int width = 400;
    int height = 200;
    QList<EngineTrack> tracks;
    int selectedIndex = -1;
    std::function<void(const EngineTrack&)> onSelected;
};

class DialogPort {
public:
    virtual ~DialogPort() = default;
    virtual void showNoConnection(NoConnectionDialog dialog) = 0;
    // A one-second notice.
    virtual void showToast(const QString& message) = 0;
    virtual void showTrackPicker(TrackPickerDialog dialog) = 0;
};

// The playlist state container as the playlist service uses it.
class PlayListStatePort {
public:
    virtual ~PlayListStatePort() = default;
    // The playlists of the current state (empty when none were delivered yet).
    virtual QList<std::shared_ptr<PlayListModel>> currentPlaylists() const = 0;
    // The selected playlist's id; "" before the first selection.
    virtual QString selectedPlaylistId() const = 0;
    virtual void updatePlayList(QList<std::shared_ptr<PlayListModel>> playlists) = 0;
    virtual void selectPlayList(const UiContext& context, const QString& playlistId, bool alreadySelected) = 0;
};

// The account state container (expiry date of the active Xtream Codes account).
class UserStatePort {
public:
    virtual ~UserStatePort() = default;
    virtual void updateExpired(const QString& expDate) = 0;
    // Whether the active playlist has an account: an M3U list has none, so no expiry is
    // shown and the last account's is forgotten.
    virtual void updateHasAccount(bool hasAccount) = 0;
};

// The holder of the active playlist's session (the app root): a selection hands it every
// new session, which replaces the previous one whole.
class SessionPort {
public:
    virtual ~SessionPort() = default;
    virtual void replaceSession(std::shared_ptr<const PlaylistSession> session) = 0;
};

// The content state container as playlist loading drives it.
class ContentStatePort {
public:
    virtual ~ContentStatePort() = default;
    // Without an URL for an Xtream Codes account, with the playlist URL for an M3U list.
    virtual void loadContents(const QString& m3uUrl = QString()) = 0;
    virtual void clear() = 0;
};

// Everything a flow reaches through the screen that started it. Any member may be null;
// the flows then skip that step.
struct UiContext {
    PlayListStatePort* playlists = nullptr;
    UserStatePort* user = nullptr;
    ContentStatePort* content = nullptr;
    Navigator* navigator = nullptr;
    DialogPort* dialogs = nullptr;
    SessionPort* session = nullptr;
};
