/*
 * Runs the settings grid. entries() lists the items of kEntries with translated titles and icon
 * paths. handleKey moves the focus over the grid, and a click calls onClick, which opens the
 * matching panel through SettingPanel::open or pushes the playlist page. Each panel gets its
 * services from services_ and its size here. Texts are recomputed on each read; labelsChanged,
 * fired by the localization state and by the language panel, makes the view read them again.
 */
#include "ui/settings/setting_screen.h"
#include "ui/ui_text.h"

#include <QPointer>

#include "blocs/localization/localization_bloc.h"
#include "core/globals.h"
#include "repositories/storage_repository.h"
#include "repositories/util_repository.h"
#include "ui/app_navigator.h"
#include "ui/dialog_service.h"
#include "ui/focus_keys.h"
#include "ui/settings/check_list_panels.h"
#include "ui/settings/setting_list_panel.h"
#include "ui/settings/setting_lock_widget.h"
#include "ui/settings/setting_subtitle_widget.h"

namespace {

using ui::text;

// Text key, English fallback and icon file of one entry.
struct EntrySpec {
    const char* key;
    const char* english;
    const char* icon;
};

// Ordered by the entry enum: entries() reports each item's position as its index and onClick maps
// that index back through the enum names, so a reordered row opens the wrong panel.
constexpr EntrySpec kEntries[SettingScreen::EntryCount] = {
    {"parent_control", "Parental Control", "lock.png"},
    {"change_playlist", "Change Playlist", "playlist.png"},
    {"change_language", "Change Language", "change_language.png"},
    {"change_layout", "Change Layout", "widget.png"},
    {"hide_live_category", "Hide Live Categories", "hiding.png"},
    {"hide_vod_category", "Hide Vod Categories", "hiding.png"},
    {"hide_series_category", "Hide Series Categories", "hiding.png"},
    {"clear_history_channels", "Clear History Channels", "delete_history.png"},
    {"clear_history_movies", "Clear History Movies", "delete_history.png"},
    {"clear_history_series", "Clear History Series", "delete_history.png"},
    {"live_sort", "Live Channel Sort", "sort.png"},
    {"live_stream_format", "Live Stream Format", "icon_live.png"},
    {"automatic", "Automatic", "automatic.png"},
    {"time_format", "Time Format", "timmer.png"},
    {"subtitle_settings", "Subtitle Settings", "subtitle.png"},
    {"pip_settings", "Picture Settings", "pip_position.png"},
};

}  // namespace

SettingScreen::SettingScreen(SettingServices services, QObject* parent)
    : ScreenViewModel(QStringLiteral("settings"), QStringLiteral("../settings/SettingScreen"), parent),
      services_(std::move(services))
{
    // A new language redraws every text of the screen.
    if (services_.localization)
        connect(services_.localization, &BlocBase::stateChanged, this, &SettingScreen::labelsChanged);
}

QVariantList SettingScreen::entries() const
{
    QVariantList list;
    for (int i = 0; i < EntryCount; ++i) {
        // Titles are looked up on each call, so a new language shows once the view reads the
        // entries again.
        list << QVariantMap{
            {QStringLiteral("index"), i},
            {QStringLiteral("key"), QString::fromLatin1(kEntries[i].key)},
            {QStringLiteral("title"), text(kEntries[i].key, kEntries[i].english)},
            {QStringLiteral("icon"), QStringLiteral("qrc:/assets/images/") + QLatin1String(kEntries[i].icon)}};
    }
    return list;
}

QString SettingScreen::title() const
{
    return text("settings", "Settings");
}

QString SettingScreen::macLine() const
{
    // The MAC and device key lines put the translated label before the service's raw value.
    return text("mac_address", "Mac Address") + QStringLiteral(": ") + services_.macAddress;
}

QString SettingScreen::deviceKeyLine() const
{
    return text("device_key", "Device Key") + QStringLiteral(": ") + services_.deviceKey;
}

QString SettingScreen::versionLine() const
{
    // The version comes from the global appVersion.
    return text("version", "version") + QStringLiteral(": ") + appVersion;
}

int SettingScreen::nextFocus(int current, int key)
{
    // From no entry every move lands on the first one.
    if (current < 0) return focus_keys::isMove(key) ? 0 : -1;
    // Other moves step through focus_keys over a grid of kColumns columns and EntryCount items.
    return focus_keys::gridStep(current, key, kColumns, EntryCount);
}

bool SettingScreen::handleKey(int key)
{
    // The grid keys get a back action, a click action and the move function.
    return focus_keys::handleGridKey(*this, key,
                                     {[this] { goBack(); }, [this](int index) { onClick(index); }, &nextFocus});
}

void SettingScreen::selectItem(int index)
{
    // Indexes outside the grid are ignored.
    if (index >= 0 && index < EntryCount) moveFocus(index);
}

void SettingScreen::onClick(int index)
{
    switch (index) {
        case ParentControl:
            changePassword();
            break;
        case ChangePlaylist:
            changePlaylist();
            break;
        case ChangeLanguage:
            selectLanguage();
            break;
        case ChangeLayout:
            changeLayout();
            break;
        case HideLive:
            hideCategories(ContentsType::channel);
            break;
        case HideMovies:
            hideCategories(ContentsType::movie);
            break;
        case HideSeries:
            hideCategories(ContentsType::series);
            break;
        case ClearChannels:
            clearData(ContentsType::channel);
            break;
        case ClearMovies:
            clearData(ContentsType::movie);
            break;
        case ClearSeries:
            clearData(ContentsType::series);
            break;
        case LiveSort:
            sortChannel();
            break;
        case StreamFormat:
            setStreamFormat();
            break;
        case Automatic:
            setUpdatePeriod();
            break;
        case TimeFormat:
            setTimeFormat();
            break;
        case Subtitle:
            setSubtitle();
            break;
        case Picture:
            setPicture();
            break;
        // Any other index opens nothing.
        default:
            break;
    }
}

void SettingScreen::goBack()
{
    // Pops only while this screen is on top, so a late call never pops another screen.
    if (services_.navigator && services_.navigator->current() == this) services_.navigator->pop();
}

void SettingScreen::setLatch(bool open)
{
    // Emits only on a change.
    if (latchOpen_ == open) return;
    latchOpen_ = open;
    emit latchOpenChanged();
}

void SettingScreen::changePassword()
{
    SettingLockServices lock;
    lock.storage = services_.storage;
    lock.util = services_.util;
    lock.updatePin = services_.updatePin;
    // The PIN panel gets the storage, the util repository and the backend update service, in a
    // borderless dialog with a larger title.
    SettingPanel::open(services_.dialogs, new SettingLockWidget(std::move(lock)), QStringLiteral("SettingLockWidget"),
                       text("parent_control", "Parent Control"), 550, 500, /*centredTitle=*/true,
                       /*showBorder=*/false, /*titleSize=*/24);
}

void SettingScreen::changePlaylist()
{
    // Pushed as a page, once while it is open.
    if (!latchOpen_ || !services_.navigator) return;
    // The latch closes before the push, so a second click while the page opens does nothing.
    setLatch(false);
    QPointer<SettingScreen> self(this);
    if (!services_.navigator->pushScreen(QStringLiteral("playlist"), {}, [self] {
            // The callback handed to pushScreen reopens the latch, guarded in case this screen is
            // gone by then.
            if (self) self->setLatch(true);
        }))
        setLatch(true);
}

int SettingScreen::languagePanelHeight(int languages)
{
    // 60 per language plus 100, capped at 600: 3 languages give 280, and 9 give 640, so 600.
    return std::min(60 * languages + 100, 600);
}

void SettingScreen::selectLanguage()
{
    // The list is read here to size the dialog and to refuse an empty list; create() reads and
    // parses it again for the items.
    const QString stored = services_.storage ? services_.storage->getCoreData(QStringLiteral("languages")) : QString();
    const StoredLanguages languages = parseStoredLanguages(stored);
    if (languages.codes.isEmpty()) {
        if (services_.dialogs) services_.dialogs->showToast(QStringLiteral("No languages available"), std::nullopt);
        return;
    }
    QPointer<SettingScreen> self(this);
    auto* panel =
        SettingListPanel::create(SettingListPanel::Kind::Language, services_.storage, services_.localization, [self] {
            // After a new language the screen redraws its texts, if it still exists.
            if (self) emit self->labelsChanged();
        });
    SettingPanel::open(services_.dialogs, panel, QStringLiteral("SettingListPanel"),
                       text("change_language", "Change Language"), 600,
                       languagePanelHeight(int(languages.codes.size())));
}

void SettingScreen::changeLayout()
{
    // Layout, sort, stream format, update period and time panels share one QML view; only the
    // kind, title and size differ.
    SettingPanel::open(services_.dialogs, SettingListPanel::create(SettingListPanel::Kind::Layout, services_.storage),
                       QStringLiteral("SettingListPanel"), text("change_layout", "Change Layout"), 600, 300);
}

void SettingScreen::hideCategories(ContentsType contentType)
{
    // Hiding categories gets the content and session services and the CheckListPanel view.
    SettingPanel::open(services_.dialogs, new LockCategoryList(contentType, services_.content, services_.session),
                       QStringLiteral("CheckListPanel"),
                       text("select_categories_you_want_to_hide", "Select Categories you want to hide"), 600, 530);
}

void SettingScreen::clearData(ContentsType contentType)
{
    QString title;
    // Channels are the default: any type other than movie or series gets the channel title.
    if (contentType == ContentsType::movie)
        title = text("clear_movie_header", "Select movie names that you want to clear.");
    else if (contentType == ContentsType::series)
        title = text("clear_series_header", "Select series names that you want to clear.");
    else
        title = text("clear_channel_header", "Select channel names that you want to clear.");
    SettingPanel::open(services_.dialogs, new SettingClearWidget(contentType, services_.content),
                       QStringLiteral("CheckListPanel"), title, 600, 600, /*centredTitle=*/true);
}

void SettingScreen::sortChannel()
{
    SettingPanel::open(services_.dialogs, SettingListPanel::create(SettingListPanel::Kind::Sort, services_.storage),
                       QStringLiteral("SettingListPanel"), text("live_sort", "Live Channel Sort"), 600, 350);
}

void SettingScreen::setStreamFormat()
{
    SettingPanel::open(services_.dialogs,
                       SettingListPanel::create(SettingListPanel::Kind::StreamFormat, services_.storage),
                       QStringLiteral("SettingListPanel"), text("live_stream_format", "Live Stream Format"), 600, 350);
}

void SettingScreen::setUpdatePeriod()
{
    SettingPanel::open(services_.dialogs,
                       SettingListPanel::create(SettingListPanel::Kind::Automatic, services_.storage),
                       QStringLiteral("SettingListPanel"), text("automatic", "Automatic"), 600, 350);
}

void SettingScreen::setTimeFormat()
{
    SettingPanel::open(services_.dialogs, SettingListPanel::create(SettingListPanel::Kind::Time, services_.storage),
                       QStringLiteral("SettingListPanel"), text("time_format", "Time Format"), 600, 300);
}

void SettingScreen::setSubtitle()
{
    // The subtitle and picture panels get storage and the util repository.
    SettingPanel::open(services_.dialogs, new SettingSubtitleWidget(services_.storage, services_.util),
                       QStringLiteral("SettingSubtitleWidget"), text("subtitle_settings", "Subtitle Setting"), 600, 450,
                       /*centredTitle=*/true);
}

void SettingScreen::setPicture()
{
    // The picture panel's title key is picture_settings, while its grid entry uses pip_settings.
    SettingPanel::open(services_.dialogs, new SettingPictureWidget(services_.storage, services_.util),
                       QStringLiteral("SettingPictureWidget"), text("picture_settings", "Picture-in-Picture Setting"),
                       600, 320, /*centredTitle=*/true);
}
