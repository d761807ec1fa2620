/*
 * Builds the app's long-lived pieces and wires them together: the dialogs, the navigator with a
 * name-to-builder screen factory, and state containers created lazily from services found in the
 * registry. It hands those containers to flows as a UiContext. It also takes the active playlist
 * session and passes each new one to the containers that already exist. Keys go to the dialogs
 * first, then to the current screen. The window's close request goes to the home screen's handler
 * while a home route is on the stack. start() opens the splash screen as the only route.
 */
#include "ui/app_root.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>

#include "blocs/content/content_bloc.h"
#include "blocs/episodes/episodes_bloc.h"
#include "blocs/localization/localization_bloc.h"
#include "blocs/playlist/playlist_bloc.h"
#include "blocs/theme/theme_bloc.h"
#include "blocs/user/user_bloc.h"
#include "core/service_registry.h"
#include "repositories/content/content_repository.h"
#include "repositories/player_repository.h"
#include "repositories/playlist_repository.h"
#include "repositories/storage_repository.h"
#include "repositories/util_repository.h"
#include "ui/home_view_model.h"
#include "ui/input/input_adapter.h"
#include "ui/splash_view_model.h"
#include "ui/ui_tools.h"

AppRoot::AppRoot(QObject* parent) : QObject(parent), dialogs_(service<UtilRepository>())
{
    // exitApp is a reassignable member; by default it ends the event loop with code 0.
    exitApp = [] { QCoreApplication::exit(0); };
    tools_ = std::make_unique<UiTools>(service<UtilRepository>(), &dialogs_, &navigator_);
    // Unknown names come back null from createScreen, and the navigator then pushes nothing.
    navigator_.setFactory(
        [this](const QString& screen, const QVariantMap& args) { return createScreen(screen, args); });
    registerBuiltInScreens();
    // A catalogue that could not be kept on the disk serves this run; the user hears why the
    // next start downloads it again.
    if (auto* repository = service<ContentRepository>()) {
        // Without a content service nothing is connected, and no save failure is announced.
        QObject::connect(repository->catalogueSaveEvents(), &CatalogueSaveEvents::notSaved, this,
                         [this] { dialogs_.showToast(UtilRepository::catalogSaveFailedText()); });
    }
}

AppRoot::~AppRoot() = default;

LocalizationBloc* AppRoot::localization()
{
    // Each getter creates its container on first call and keeps it for the root's lifetime; later
    // calls return the same object.
    if (!localization_) {
        localization_ = std::make_unique<LocalizationBloc>(service<StorageRepository>());
        localization_->setDialogs(&dialogs_);
    }
    return localization_.get();
}

ThemeBloc* AppRoot::theme()
{
    if (!theme_) theme_ = std::make_unique<ThemeBloc>();
    return theme_.get();
}

PlayListBloc* AppRoot::playlists()
{
    if (!playlists_) playlists_ = std::make_unique<PlayListBloc>(service<PlaylistRepository>());
    return playlists_.get();
}

EpisodesBloc* AppRoot::episodes()
{
    if (!episodes_) {
        episodes_ = std::make_unique<EpisodesBloc>(service<PlayerRepository>(), service<StorageRepository>());
        episodes_->setDialogs(&dialogs_);
        episodes_->setSession(session_);
    }
    return episodes_.get();
}

UserBloc* AppRoot::user()
{
    if (!user_) user_ = std::make_unique<UserBloc>();
    return user_.get();
}

ContentBloc* AppRoot::content()
{
    if (!content_) {
        content_ = std::make_unique<ContentBloc>(service<ContentRepository>(), service<PlayerRepository>(),
                                                 service<StorageRepository>());
        content_->setDialogs(&dialogs_);
        content_->setSession(session_);
        // A load that could not reach the provider shows the saved catalogue, and says so.
        ContentBloc* bloc = content_.get();
        // Runs on every state change, so each emission that is LOADED with the saved catalogue
        // shows the notice again.
        QObject::connect(bloc, &BlocBase::stateChanged, this, [this, bloc] {
            const ContentState& state = bloc->state();
            if (state.status == ContentProcessStatus::LOADED && state.showingSavedCatalogue)
                dialogs_.showToast(savedCatalogueNoticeText(), std::nullopt, 600);
        });
    }
    return content_.get();
}

QString AppRoot::background()
{
    // Calling this creates the theme container if it does not exist yet.
    return QStringLiteral("qrc:/") + theme()->state().backgroundPath();
}

UiContext AppRoot::context()
{
    // Building the context creates the playlist, user and content containers when needed; the root
    // itself serves as the SessionPort.
    return UiContext{playlists(), user(), content(), &dialogs_, this};
}

DeviceIdentity AppRoot::device() const
{
    const PlaylistRepository* repository = service<PlaylistRepository>();
    // Without a playlist service the identity is default-constructed.
    return repository ? repository->device() : DeviceIdentity{};
}

void AppRoot::replaceSession(SessionPtr session)
{
    // Containers not yet built are skipped; they pick up the current session when their getter
    // creates them.
    session_ = std::move(session);
    if (episodes_) episodes_->setSession(session_);
    if (content_) content_->setSession(session_);
}

void AppRoot::registerScreen(const QString& screen, ScreenBuilder builder)
{
    builders_.insert(screen, std::move(builder));
}

ScreenViewModel* AppRoot::createScreen(const QString& screen, const QVariantMap& args)
{
    auto it = builders_.constFind(screen);
    // The builder receives the root so it can reach the containers and services; an unregistered
    // name gives null.
    return it == builders_.constEnd() ? nullptr : (*it)(*this, args);
}

void AppRoot::registerBuiltInScreens()
{
    registerScreen(QStringLiteral("splash"), [](AppRoot& root, const QVariantMap&) -> ScreenViewModel* {
        auto* vm = new SplashViewModel(service<UtilRepository>(), service<PlaylistRepository>(), root.context());
        // The splash flow starts before the view-model is returned, so it is already running
        // before the navigator pushes it.
        vm->start();
        return vm;
    });
    registerScreen(QStringLiteral("home"), [](AppRoot& root, const QVariantMap&) -> ScreenViewModel* {
        HomeServices services;
        services.navigator = root.navigator();
        services.dialogs = root.dialogs();
        services.user = root.user();
        services.localization = root.localization();
        const DeviceIdentity device = root.device();
        services.macAddress = device.macAddress;
        services.deviceKey = device.key;
        // Reload fetches every list afresh; the saved copies stay until the fresh ones
        // replace them, so a provider out of reach leaves the saved catalogue in place.
        services.clearSavedContents = [] {
            if (auto* content = service<ContentRepository>()) content->requestRefresh();
        };
        // Captures the root by reference and reads exitApp at call time, so a later reassignment
        // takes effect.
        services.exitApp = [&root] {
            if (root.exitApp) root.exitApp();
        };
        auto* vm = new HomeViewModel(std::move(services));
        // While the home screen exists, the window's close button asks for confirmation.
        QPointer<HomeViewModel> home(vm);
        // The QPointer turns null once the home view-model is deleted, and the handler then allows
        // the close.
        root.setCloseHandler([home] { return home ? home->handleCloseRequest() : true; });
        return vm;
    });
}

void AppRoot::start()
{
    navigator_.replaceAllWithScreen(QStringLiteral("splash"));
}

bool AppRoot::handleKey(int key)
{
    // Remote, keypad and media-keyboard keys become the keys the maps know.
    key = input::windowKey(key, {editingText()});
    // A key the dialogs take never reaches the current screen.
    if (dialogs_.handleKey(key)) return true;
    ScreenViewModel* screen = navigator_.current();
    return screen && screen->handleKey(key);
}

bool AppRoot::handleCloseRequest()
{
    // Only the home screen holds the window open; it installs its handler when created.
    if (closeHandler_ && navigator_.screens().contains(QStringLiteral("home"))) return closeHandler_();
    return true;
}

bool AppRoot::editingText()
{
    // Qt Quick's text fields (TextInput, TextEdit and the controls built on them).
    const QObject* focus = QGuiApplication::focusObject();
    // inherits() follows the class hierarchy, so subclasses of these Quick text items also count
    // as editing.
    return focus && (focus->inherits("QQuickTextInput") || focus->inherits("QQuickTextEdit"));
}

bool AppRoot::pushScreen(const QString& screen)
{
    return navigator_.pushScreen(screen);
}
