/*
 * Backs the home screen: a fixed table of eight buttons feeds the QML list, arrow and Tab keys
 * walk a hand-written four-column grid, and keys, clicks and hovers reach activate through the
 * shared focus calls. Opening another screen goes through a latch that closes on push and reopens
 * through the navigator's callback. The exit question and the file dialog each keep a shown flag
 * that blocks a second request until their answer arrives. Language and user bloc changes re-emit
 * the label and expiry notifications the view binds to.
 */
#include "ui/home_view_model.h"
#include "ui/ui_text.h"

#include <QDateTime>
#include <QUrl>
#include <QVariantMap>

#include "blocs/localization/localization_bloc.h"
#include "blocs/user/user_bloc.h"
#include "core/globals.h"
#include "repositories/util_repository.h"
#include "ui/app_navigator.h"
#include "ui/dialog_service.h"
#include "ui/focus_keys.h"

namespace {

using ui::text;

// One button's row: key and english feed ui::text for the title, icon names a file under
// qrc:/assets/images/, and kind is passed to QML as the button's size class.
struct ButtonSpec {
    const char* key;
    const char* english;
    const char* icon;
    const char* kind;
};

// In focus order; the layout puts them in four columns: 0 | 1 2 | 3 4 | 5 6 7.
constexpr ButtonSpec kButtons[HomeViewModel::ButtonCount] = {
    {"live_tv", "Live", "tv_icon.png", "large"},
    {"movies", "Movies", "movie_icon.png", "medium"},
    {"account", "Account", "account_icon.png", "medium"},
    {"series", "Series", "icon_series.png", "medium"},
    {"change_playlist", "Change Playlist", "change_m3u_icon.png", "medium"},
    {"settings", "Settings", "setting.png", "small"},
    {"reload_portal", "Reload", "reload_icon.png", "small"},
    {"file", "File", "folder.png", "small"},
};

}  // namespace

HomeViewModel::HomeViewModel(HomeServices services, QObject* parent)
    : ScreenViewModel(QStringLiteral("home"), QStringLiteral("HomeScreen"), parent), services_(std::move(services))
{
    if (services_.localization) {
        // Every text follows the language, the expiry line's label included.
        connect(services_.localization, &BlocBase::stateChanged, this, &HomeViewModel::labelsChanged);
        connect(services_.localization, &BlocBase::stateChanged, this, &HomeViewModel::expiryChanged);
    }
    if (services_.user) connect(services_.user, &BlocBase::stateChanged, this, &HomeViewModel::expiryChanged);
}

// Rebuilt on every read, so after labelsChanged the titles come out in the new language; each
// entry's index matches the Button enum.
QVariantList HomeViewModel::buttons() const
{
    QVariantList list;
    for (int i = 0; i < ButtonCount; ++i) {
        QVariantMap button;
        button[QStringLiteral("index")] = i;
        button[QStringLiteral("title")] = text(kButtons[i].key, kButtons[i].english);
        button[QStringLiteral("icon")] = QStringLiteral("qrc:/assets/images/") + QLatin1String(kButtons[i].icon);
        button[QStringLiteral("kind")] = QLatin1String(kButtons[i].kind);
        list << button;
    }
    return list;
}

QString HomeViewModel::formatExpiry(const QString& expireAt)
{
    if (expireAt.isEmpty()) return QStringLiteral("Unlimited");
    bool ok = false;
    const qint64 seconds = expireAt.toLongLong(&ok);
    // A text such as "never" fails the number parse and is shown as sent; fromSecsSinceEpoch uses
    // local time, so the same number can show a different day in another time zone.
    if (!ok) return expireAt;
    return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy-MM-dd"));
}

bool HomeViewModel::hasAccount() const
{
    // Without a user bloc the account counts as present, so formattedExpiry then yields Unlimited.
    return !services_.user || !services_.user->state().noAccount;
}

QString HomeViewModel::formattedExpiry() const
{
    if (!hasAccount()) return QString();
    return formatExpiry(services_.user ? services_.user->state().expireAt : QString());
}

QString HomeViewModel::expiryLine() const
{
    // An M3U list has no account, so nothing expires.
    if (!hasAccount()) return QString();
    return text("current_expired", "Current playlist expires:") + QLatin1Char(' ') + formattedExpiry();
}

QString HomeViewModel::versionLine() const
{
    return text("version", "version") + QStringLiteral(": ") + appVersion;
}

QStringList HomeViewModel::videoFileFilters() const
{
    return {UtilRepository::videoFileFilter()};
}

// Follows the column layout 0 | 1 2 | 3 4 | 5 6 7: Up and Down move within a column, Left and
// Right jump two indexes between neighbouring columns. Example: from Series (3), Right gives 5 and
// Left gives 1; from File (7), Left gives 4; Tab stops at 7 rather than wrapping.
int HomeViewModel::nextFocus(int focused, int key)
{
    switch (key) {
        case Qt::Key_Down:
            return (focused == 1 || focused == 3 || focused == 5 || focused == 6) ? focused + 1 : -1;
        case Qt::Key_Up:
            return (focused == 2 || focused == 4 || focused == 6 || focused == 7) ? focused - 1 : -1;
        case Qt::Key_Left:
            if (focused >= 2 && focused <= 6) return focused - 2;
            if (focused == 1) return 0;
            if (focused == 7) return 4;
            return -1;
        case Qt::Key_Right:
            if (focused >= 1 && focused <= 4) return focused + 2;
            if (focused == 0) return 1;
            return -1;
        case Qt::Key_Tab:
            return (focused >= 0 && focused <= 6) ? focused + 1 : -1;
        default:
            return -1;
    }
}

// Hands the key to the shared grid handler with three callbacks: one shows the exit question, one
// runs a button's action, and one picks the next index, giving Live whenever nothing is focused
// yet.
bool HomeViewModel::handleKey(int key)
{
    // While the exit question is open its dialog owns the keys (YES focused).
    return focus_keys::handleGridKey(*this, key,
                                     {[this] { requestExit(); }, [this](int index) { activate(index); },
                                      // The first arrow or Tab only brings the focus onto the buttons.
                                      [](int from, int move) { return from < 0 ? Live : nextFocus(from, move); }});
}

void HomeViewModel::hover(int index)
{
    if (index >= 0 && index < ButtonCount) moveFocus(index);
}

void HomeViewModel::click(int index)
{
    if (index < 0 || index >= ButtonCount) return;
    // Focus moves first so the clicked button is the focused one when its action opens another
    // screen or dialog.
    moveFocus(index);
    activate(index);
}

void HomeViewModel::activate(int index)
{
    switch (index) {
        case Live:
            openScreen(QStringLiteral("contents"), {{QStringLiteral("contentType"), QStringLiteral("channel")}});
            break;
        case Movies:
            openScreen(QStringLiteral("contents"), {{QStringLiteral("contentType"), QStringLiteral("movie")}});
            break;
        case Series:
            openScreen(QStringLiteral("contents"), {{QStringLiteral("contentType"), QStringLiteral("series")}});
            break;
        case ChangePlaylist:
            openScreen(QStringLiteral("playlist"), {});
            break;
        case Settings:
            openScreen(QStringLiteral("settings"), {});
            break;
        case Account:
            showAccount();
            break;
        case Reload:
            reload();
            break;
        case File:
            // The flag blocks a second file dialog request until fileChosen or fileCancelled
            // clears it.
            if (!fileDialogOpen_) {
                fileDialogOpen_ = true;
                emit fileDialogOpenChanged();
                emit fileDialogRequested();
            }
            break;
        default:
            break;
    }
}

void HomeViewModel::setLatch(bool open)
{
    if (latchOpen_ == open) return;
    latchOpen_ = open;
    emit latchOpenChanged();
}

void HomeViewModel::setExitShown(bool shown)
{
    if (exitShown_ == shown) return;
    exitShown_ = shown;
    emit exitConfirmationShownChanged();
}

void HomeViewModel::openScreen(const QString& screen, const QVariantMap& args)
{
    // Until the navigator's callback reopens the latch, every further request is dropped, so a
    // double click pushes one screen.
    if (!latchOpen_ || !services_.navigator) return;
    setLatch(false);
    // The callback can run after this model is destroyed; the QPointer turns that case into a
    // no-op.
    QPointer<HomeViewModel> self(this);
    const bool pushed = services_.navigator->pushScreen(screen, args, [self] {
        if (self) self->setLatch(true);
    });
    // A refused push would otherwise leave the latch shut and every screen-opening button dead.
    if (!pushed) setLatch(true);
}

void HomeViewModel::showAccount()
{
    if (!services_.dialogs) return;
    auto row = [](const QString& label, const QString& value) {
        return QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("value"), value}};
    };
    AlertOptions options;
    options.content = QStringLiteral("AccountContent");
    // Each row is a label/value map for the AccountContent view; the expiry row reuses
    // formattedExpiry, so an M3U list shows an empty value.
    options.contentData[QStringLiteral("rows")] = QVariantList{
        row(text("mac_address", "Mac Address"), services_.macAddress),
        row(text("device_key", "Device Key"), services_.deviceKey),
        row(text("playlist_expire_date", "Playlist Expiry Date"), formattedExpiry()),
    };
    services_.dialogs->showAlertDialog(text("account", "Account"), 700, 350, options);
}

void HomeViewModel::reload()
{
    // Each step runs only if its service was given; saved copies are emptied before the whole
    // stack is replaced by the splash screen.
    if (services_.clearSavedContents) services_.clearSavedContents();
    if (services_.navigator) services_.navigator->replaceAllWithScreen(QStringLiteral("splash"));
}

void HomeViewModel::requestExit()
{
    // While a question is open a second request, such as Escape pressed twice, shows nothing.
    if (exitShown_ || !services_.dialogs) return;
    setExitShown(true);
    QPointer<HomeViewModel> self(this);
    // Copied out so the YES callback holds its own exit function rather than reaching through this
    // object.
    auto exitApp = services_.exitApp;
    // Asked for by Back or Exit: YES is focused, so the same key then Enter leaves.
    services_.dialogs->showYesNoAlertDialog(
        220, DefaultAnswer::Yes,
        [exitApp] {
            if (exitApp) exitApp();
        },
        text("exit_description", "Click Yes to exit the app. Click No to cancel."), text("exit", "Exit"), {},
        // NO, a tap outside and Escape all end here.
        [self] {
            if (self) self->setExitShown(false);
        });
}

bool HomeViewModel::handleCloseRequest()
{
    requestExit();
    return false;
}

void HomeViewModel::fileChosen(const QString& path)
{
    // Cleared before the empty check, so a cancelled dialog also unlocks the File button.
    if (fileDialogOpen_) {
        fileDialogOpen_ = false;
        emit fileDialogOpenChanged();
    }
    if (path.isEmpty()) return;
    // The dialog answers with a file URL.
    pickedFile_ = path.startsWith(QLatin1String("file:")) ? QUrl(path).toLocalFile() : path;
    emit pickedFileChanged();
    // Still goes through the latch, so a file chosen while another push is pending opens no
    // player.
    openScreen(QStringLiteral("player"),
               {{QStringLiteral("contentType"), QStringLiteral("file")}, {QStringLiteral("path"), pickedFile_}});
}

void HomeViewModel::fileCancelled()
{
    // A cancel is an empty choice: it clears the open flag and opens nothing.
    fileChosen(QString());
}
