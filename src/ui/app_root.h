#pragma once
// The app root: places the state containers above every screen (built the first time
// something asks for them, in the order localization, theme, playlists, episodes, user,
// content), owns the navigator, the dialog service and the active playlist's session,
// builds the screens' view-models with the builders registered with it (its own splash and
// home; the feature folders' builders are registered by the program's composition,
// app/screen_setup), and routes the window's keys and close request. The view (Main.qml)
// receives it as its `app` property.
#include <QHash>
#include <QObject>
#include <QSize>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

#include "repositories/device_identity.h"
#include "repositories/playlist_session.h"
#include "repositories/ui_ports.h"
#include "ui/app_navigator.h"
#include "ui/dialog_service.h"

class ContentBloc;
class EpisodesBloc;
class LocalizationBloc;
class PlayListBloc;
class ThemeBloc;
class UiTools;
class UserBloc;

class AppRoot : public QObject, public SessionPort {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the app root is created at start-up")
    Q_PROPERTY(AppNavigator* navigator READ navigator CONSTANT)
    Q_PROPERTY(DialogService* dialogs READ dialogs CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString background READ background CONSTANT)

public:
    // Builds a screen's view-model from its arguments.
    using ScreenBuilder = std::function<ScreenViewModel*(AppRoot& root, const QVariantMap& args)>;

    explicit AppRoot(QObject* parent = nullptr);
    ~AppRoot() override;

    AppNavigator* navigator() { return &navigator_; }
    DialogService* dialogs() { return &dialogs_; }
    QString title() const { return QStringLiteral("Tavlo"); }
    // The theme's background picture.
    QString background();

    LocalizationBloc* localization();
    ThemeBloc* theme();
    PlayListBloc* playlists();
    EpisodesBloc* episodes();
    UserBloc* user();
    ContentBloc* content();
    // What the services reach through the screen that started them.
    UiContext context();
    // The device as the backend knows it, as the playlist service holds it now (the key
    // and MAC address are there once the start-up's authentication or offline path ran).
    DeviceIdentity device() const;

    // The active playlist's session: null before the first selection. Playlist selection
    // replaces it whole (through the context's session port); the state containers that
    // work for a playlist get it at once, and every screen built afterwards with it.
    const SessionPtr& session() const { return session_; }
    void replaceSession(SessionPtr session) override;

    // Adds or replaces the view-model builder of a named screen.
    void registerScreen(const QString& screen, ScreenBuilder builder);
    bool hasScreen(const QString& screen) const { return builders_.contains(screen); }
    ScreenViewModel* createScreen(const QString& screen, const QVariantMap& args);

    // Shows the first screen (the splash screen).
    void start();

    // A key-down event from the window: open dialogs first, then the current screen. The
    // key is first turned into the one the maps know (input/input_adapter.h).
    Q_INVOKABLE bool handleKey(int key);
    // The window's close button; true lets the window close.
    Q_INVOKABLE bool handleCloseRequest();
    // While set, a close request goes here instead of closing the window.
    void setCloseHandler(std::function<bool()> handler) { closeHandler_ = std::move(handler); }
    // Pushes a named screen (the no-content view's Change Playlist).
    Q_INVOKABLE bool pushScreen(const QString& screen);

    // The window's drawing area, for the dialogs' placement.
    Q_INVOKABLE void setWindowSize(int width, int height) { dialogs_.setWindowSize(QSize(width, height)); }

    // Every screen keeps what the user would lose (a playing item's position); called
    // once the event loop has ended, before anything is taken apart.
    void saveBeforeExit() { navigator_.saveBeforeExit(); }

    // Ends the program (tests replace it).
    std::function<void()> exitApp;

private:
    // The splash and home screens, which live beside the app root.
    void registerBuiltInScreens();
    // Whether a text field has the keyboard focus (Backspace edits it then).
    static bool editingText();

    AppNavigator navigator_;
    DialogService dialogs_;
    std::unique_ptr<UiTools> tools_;
    std::unique_ptr<LocalizationBloc> localization_;
    std::unique_ptr<ThemeBloc> theme_;
    std::unique_ptr<PlayListBloc> playlists_;
    std::unique_ptr<EpisodesBloc> episodes_;
    std::unique_ptr<UserBloc> user_;
    std::unique_ptr<ContentBloc> content_;
    SessionPtr session_;
    QHash<QString, ScreenBuilder> builders_;
    std::function<bool()> closeHandler_;
};
