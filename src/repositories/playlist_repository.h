#pragma once
// The path from a started program to a loaded catalogue: authenticates the device with
// the backend (or falls back to the last saved answer), installs the interface languages
// and the device's playlists, selects the active playlist, recognises it as an Xtream
// Codes account (and logs in) or as an M3U list, and hands it to the content state. Also
// carries out playlist edits and deletions and sends the parental-control PIN.
//
// It never chooses a route, a dialog or a notice: what the screen side must act on (home
// may follow, no backend, a damaged data box, a value not saved) is sent through events().
#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

#include "repositories/backend_client.h"
#include "repositories/playlist_flow_events.h"
#include "repositories/playlist_session.h"
#include "repositories/ui_ports.h"

namespace boxstore {
class Box;
}
class DataEncodeRepository;
struct PlayListModel;
class StorageRepository;
class UtilRepository;

class PlaylistRepository {
public:
    // Without a gateway the program's shared one is used (backend calls and the login).
    PlaylistRepository(StorageRepository* storage, UtilRepository* util, DataEncodeRepository* encoder,
                       net::NetworkGateway* gateway = nullptr);
    ~PlaylistRepository();

    // Authenticates the device and continues with the delivered data, or with the offline
    // path. Completes when the whole path, including the wait before the home screen, ended;
    // events() tells how it ended.
    QCoro::Task<void> load(UiContext context);
    // The offline path: the saved playlists and languages, or — with nothing saved — more
    // attempts and then backendUnreachable. Runs on by itself.
    void loadLocalContents(UiContext context);
    // Installs languages and playlists from the backend's data (JSON text of an object),
    // or from the saved copies when isFromLocal, then selects the active playlist.
    QCoro::Task<void> loadData(UiContext context, bool isFromLocal, QByteArray data);
    // Makes a playlist (by default the last used one) active and starts loading its content:
    // its data box is opened, its account settled (login), and only then does its session
    // replace the previous one. A later selection that starts meanwhile wins: this one
    // then ends without touching the active playlist. A box that cannot be opened holds the
    // selection (dataBoxDamaged) until continueWithEmptyCache.
    QCoro::Task<void> select(UiContext context, QString playlistId, bool fromSplash);
    QCoro::Task<bool> editPlaylist(UiContext context, QString playlistId, QString name, QString url, QString type);
    QCoro::Task<bool> deletePlaylist(UiContext context, QString playlistId);
    // Sends the parental-control PIN; true once the backend answered.
    QCoro::Task<bool> updatePin(QString pin);
    // Goes on with the selection held by a damaged data box: the box's files are moved aside
    // and an empty box opened. Nothing happens when no selection waits, or a newer one began.
    void continueWithEmptyCache();

    // Where the flow reports what the screen side must act on.
    PlaylistFlowEvents* events() const { return events_.get(); }

    int retryCounter() const { return retryCounter_; }

    // Wait between the selection from the splash screen and the home screen.
    std::chrono::milliseconds homeDelay{10000};
    // Instead of the Login row of the limits table (tests).
    std::optional<net::Limits> loginLimits;

    BackendClient& backend() { return *backend_; }

    // The device as the backend knows it: the identifier is set before load(); the key and
    // MAC address are filled in by load() (from the backend, or their saved copies).
    const DeviceIdentity& device() const { return device_; }
    void setDeviceId(const QString& id) { device_.id = id; }

private:
    QCoro::Task<void> loadLocalContentsTask(UiContext context);
    // The rest of a selection once the playlist's data box is open (or given up: null).
    QCoro::Task<void> continueSelect(UiContext context, std::shared_ptr<PlayListModel> chosen,
                                     std::shared_ptr<boxstore::Box> box, bool fromSplash, quint64 ticket);
    // The way on from a damaged data box: the box's files moved aside, an empty box opened.
    QCoro::Task<void> continueWithEmptyCache(UiContext context, QString playlistId, bool fromSplash, quint64 ticket);
    // Reports notSaved when the save fails; nothing waits for it.
    void reportIfNotSaved(QCoro::Task<SaveResult> saving);
    // Stores the playlist list (JSON text) under "playlists"; a failed save is reported.
    void storePlaylists(const QString& json);
    // What the login learned: the clock offset and the account's expiry ("" when absent).
    struct LoginAnswer {
        qint64 serverTimeOffset = 0;
        std::optional<QString> expDate;
    };
    struct LoginResult {
        std::optional<LoginAnswer> answer;  // the server accepted the account
        bool refused = false;               // it answered, and refused the user name or password
        bool unreachable = false;           // no answer at all (connection, timeouts)
    };
    QCoro::Task<LoginResult> loginTo(QString playerApiUrl);
    // The account a playlist URL names, logged into; an M3U account when it is none.
    // `box` is the playlist's data box: with the server out of reach, the playlist is loaded
    // the way its saved catalogue was saved.
    QCoro::Task<PlaylistAccount> resolveAccount(QString url, std::shared_ptr<boxstore::Box> box = nullptr);

    StorageRepository* storage_;
    UtilRepository* util_;
    DataEncodeRepository* encoder_;
    net::NetworkGateway* gateway_;
    std::unique_ptr<BackendClient> backend_;
    DeviceIdentity device_;
    int retryCounter_ = 0;
    quint64 selectGeneration_ = 0;
    // The selection a damaged data box holds.
    struct HeldSelection {
        UiContext context;
        QString playlistId;
        bool fromSplash = false;
        quint64 ticket = 0;
    };
    std::optional<HeldSelection> held_;
    std::unique_ptr<PlaylistFlowEvents> events_ = std::make_unique<PlaylistFlowEvents>();
};

// The Xtream Codes account named by a playlist URL: server address (scheme "://" host,
// plus ":" port when the URL names one other than its scheme's default), user name and
// password, all empty when the URL has neither form; nullopt when taking it apart fails.
// Values come decoded, so they are the account's real user name and password.
struct XtreamAccount {
    QString server;
    QString username;
    QString password;
};
std::optional<XtreamAccount> parseXtreamUrl(const QString& url);
// serverUrl + "/player_api.php?username=" + user + "&password=" + password, the two
// values escaped as query values.
QString buildPlayerApiUrl(const QString& server, const QString& username, const QString& password);
