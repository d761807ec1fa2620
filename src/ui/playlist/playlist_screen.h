#pragma once
// The playlist screen (route "playlist"): the device's playlists as tiles in a grid of
// three columns, the active one marked, and an add tile last; beside them the web
// portal with its QR code, the MAC address and the device key. A tile opens the action
// dialog (Connect, Edit, Delete); the add tile opens the edit screen to add.
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>
#include <functional>

#include "repositories/ui_ports.h"
#include "ui/focus_view_model.h"

class AppNavigator;
class DialogModel;
class DialogService;
class PlayListBloc;

struct PlaylistScreenServices {
    AppNavigator* navigator = nullptr;
    DialogService* dialogs = nullptr;
    PlayListBloc* playlists = nullptr;  // the list, the active one, and selection
    UiContext context;                  // handed to the selection
    // PlaylistRepository::deletePlaylist; true when the backend deleted it.
    std::function<QCoro::Task<bool>(QString playlistId)> deletePlaylist;
    // Opens an address in the system browser (failures are ignored).
    std::function<void(const QUrl&)> openUrl;
    QString portalUrl;  // the deployment's web portal
    QString macAddress;
    QString deviceKey;
};

class PlaylistScreen : public ScreenViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("view-models are created by the app root")
    // One entry per playlist, then the add tile: index, id, title, subtitle (the URL or
    // "Protected"), isProtected, isSelected, isAddTile.
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY tilesChanged)
    Q_PROPERTY(int playlistCount READ playlistCount NOTIFY tilesChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool latchOpen READ latchOpen NOTIFY latchOpenChanged)
    Q_PROPERTY(QString portalUrl READ portalUrl CONSTANT)
    Q_PROPERTY(QString macAddress READ macAddress CONSTANT)
    Q_PROPERTY(QString deviceKey READ deviceKey CONSTANT)
    // The texts of the page, looked up in the active language.
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY tilesChanged)

public:
    explicit PlaylistScreen(PlaylistScreenServices services, QObject* parent = nullptr);

    QVariantList tiles() const;
    int playlistCount() const;
    bool busy() const { return busy_; }
    bool latchOpen() const { return latchOpen_; }
    QString portalUrl() const { return services_.portalUrl; }
    QString macAddress() const { return services_.macAddress; }
    QString deviceKey() const { return services_.deviceKey; }
    QVariantMap texts() const;

    bool handleKey(int key) override;
    // The tile an arrow key or Tab moves to from `focused` among `count` tiles (the add
    // tile included); -1 when the focus stays.
    static int nextFocus(int focused, int count, int key);

    Q_INVOKABLE void hover(int index);
    // Pointer click on a tile: focuses it and runs the click action.
    Q_INVOKABLE void click(int index);
    // The click action of a tile: the add tile opens the edit screen, a playlist tile the
    // action dialog.
    void activate(int index);
    Q_INVOKABLE void openPortal();
    Q_INVOKABLE void back();

    // The action dialog's three choices for a playlist.
    void connectPlaylist(const QString& playlistId);
    void editPlaylist(const QString& playlistId);
    void deletePlaylist(const QString& playlistId);

    // Wait after a new selection before the screen closes (content loading goes on).
    std::chrono::milliseconds connectDelay{10000};

signals:
    void tilesChanged();
    void busyChanged();
    void latchOpenChanged();

private:
    QCoro::Task<void> connectTask(QString playlistId);
    QCoro::Task<void> deleteTask(QString playlistId);
    void showActions(int index);
    void setBusy(bool busy);
    void setLatch(bool open);
    // Pops this screen when it is the current route.
    void close();

    PlaylistScreenServices services_;
    bool busy_ = false;
    bool latchOpen_ = true;
    bool closing_ = false;
};

// The action dialog's content: Connect, Edit and Delete for one playlist, named
// actionConnect, actionEdit and actionDelete; the dialog's keys move along them.
class PlaylistActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by the playlist screen")
    Q_PROPERTY(QString playlistId MEMBER playlistId CONSTANT)
    Q_PROPERTY(QString connectLabel MEMBER connectLabel CONSTANT)
    Q_PROPERTY(QString editLabel MEMBER editLabel CONSTANT)
    Q_PROPERTY(QString deleteLabel MEMBER deleteLabel CONSTANT)

public:
    using QObject::QObject;

    QString playlistId;
    QString connectLabel;
    QString editLabel;
    QString deleteLabel;
    // Each first closes the dialog, then runs its action.
    std::function<void()> close;
    std::function<void()> onConnect;
    std::function<void()> onEdit;
    std::function<void()> onDelete;

    Q_INVOKABLE void connectPlaylist() { run(onConnect); }
    Q_INVOKABLE void edit() { run(onEdit); }
    Q_INVOKABLE void remove() { run(onDelete); }

private:
    void run(std::function<void()> action)
    {
        auto closeDialog = close;  // copies: closing the dialog deletes this object
        if (closeDialog) closeDialog();
        if (action) action();
    }
};
