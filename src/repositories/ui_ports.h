#pragma once
// What the services need of the screens and state containers, as small interfaces: the
// UI layer implements them (and tests use fakes), so the services never see a window.
#include <QList>
#include <QString>

#include <memory>

class PlaylistSession;
struct PlayListModel;
struct UiContext;

// Where the state containers' notices go. Routes and dialogs are the UI's own: services
// report results and events, and the UI decides what the screen shows.
class DialogPort {
public:
    virtual ~DialogPort() = default;
    // A one-second notice.
    virtual void showToast(const QString& message) = 0;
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
    DialogPort* dialogs = nullptr;
    SessionPort* session = nullptr;
};
