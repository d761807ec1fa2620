#pragma once
// The settings screen (route "settings"): sixteen entries in a grid of four columns, each
// opening a panel in a dialog (or, for Change Playlist, the playlist screen), and under
// them the MAC address, the device key and the version. Arrow keys, Tab, Enter and
// Escape drive it; the pointer selects by entering an entry and runs it by a click.
#include <QCoroTask>
#include <QString>
#include <QVariantList>

#include <functional>

#include "models/enums.h"
#include "repositories/playlist_session.h"
#include "ui/focus_view_model.h"

class AppNavigator;
class ContentBloc;
class DialogModel;
class DialogService;
class LocalizationBloc;
class StorageRepository;
class UtilRepository;

struct SettingServices {
    AppNavigator* navigator = nullptr;
    DialogService* dialogs = nullptr;
    StorageRepository* storage = nullptr;
    SessionPtr session;  // the selected playlist: its hidden categories
    UtilRepository* util = nullptr;
    LocalizationBloc* localization = nullptr;
    ContentBloc* content = nullptr;
    // PlaylistRepository::updatePin.
    std::function<QCoro::Task<bool>(QString pin)> updatePin;
    QString macAddress;
    QString deviceKey;
};

class SettingScreen : public ScreenViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("view-models are created by the app root")
    // The sixteen entries: index, key, title, icon.
    Q_PROPERTY(QVariantList entries READ entries NOTIFY labelsChanged)
    Q_PROPERTY(QString title READ title NOTIFY labelsChanged)
    Q_PROPERTY(QString macLine READ macLine NOTIFY labelsChanged)
    Q_PROPERTY(QString deviceKeyLine READ deviceKeyLine NOTIFY labelsChanged)
    Q_PROPERTY(QString versionLine READ versionLine NOTIFY labelsChanged)
    Q_PROPERTY(bool latchOpen READ latchOpen NOTIFY latchOpenChanged)

public:
    enum Entry {
        ParentControl = 0,
        ChangePlaylist,
        ChangeLanguage,
        ChangeLayout,
        HideLive,
        HideMovies,
        HideSeries,
        ClearChannels,
        ClearMovies,
        ClearSeries,
        LiveSort,
        StreamFormat,
        Automatic,
        TimeFormat,
        Subtitle,
        Picture,
        EntryCount
    };
    Q_ENUM(Entry)
    static constexpr int kColumns = 4;

    explicit SettingScreen(SettingServices services, QObject* parent = nullptr);

    QVariantList entries() const;
    QString title() const;
    QString macLine() const;
    QString deviceKeyLine() const;
    QString versionLine() const;
    bool latchOpen() const { return latchOpen_; }

    bool handleKey(int key) override;
    // The entry an arrow key or Tab moves to from `current`; -1 when nothing moves.
    static int nextFocus(int current, int key);

    // Makes an entry current (pointer entry).
    Q_INVOKABLE void selectItem(int index);
    // Runs an entry's action (a click; Enter on the current one); outside 0–15 nothing.
    Q_INVOKABLE void onClick(int index);
    Q_INVOKABLE void goBack();

    // The entries' actions; each opens its panel.
    void changePassword();
    void changePlaylist();
    void selectLanguage();
    void changeLayout();
    void hideCategories(ContentsType contentType);
    void clearData(ContentsType contentType);
    void sortChannel();
    void setStreamFormat();
    void setUpdatePeriod();
    void setTimeFormat();
    void setSubtitle();
    void setPicture();

    // Height of the language panel for a number of languages: 60 each and 100, at most 600.
    static int languagePanelHeight(int languages);

signals:
    void labelsChanged();
    void latchOpenChanged();

private:
    void setLatch(bool open);

    SettingServices services_;
    bool latchOpen_ = true;
};
