#pragma once
// The home screen: eight buttons (Live, Movies, Account, Series, Change Playlist,
// Settings, Reload, File) in four columns, the playlist expiry line and the version line.
// Owns the key map, the navigation latch and the exit confirmation.
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

#include "ui/focus_view_model.h"

class AppNavigator;
class DialogService;
class DialogModel;
class LocalizationBloc;
class UserBloc;

struct HomeServices {
    AppNavigator* navigator = nullptr;
    DialogService* dialogs = nullptr;
    UserBloc* user = nullptr;                  // expiry of the active account
    LocalizationBloc* localization = nullptr;  // labels are rebuilt on every change
    std::function<void()> clearSavedContents;  // empties the saved catalogue copies
    std::function<void()> exitApp;             // ends the program
    QString macAddress;                        // the device's, shown in the account dialog
    QString deviceKey;                         // likewise
};

class HomeViewModel : public ScreenViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("view-models are created by the app root")
    Q_PROPERTY(QVariantList buttons READ buttons NOTIFY labelsChanged)
    Q_PROPERTY(QString expiryLine READ expiryLine NOTIFY expiryChanged)
    Q_PROPERTY(QString formattedExpiry READ formattedExpiry NOTIFY expiryChanged)
    Q_PROPERTY(QString versionLine READ versionLine NOTIFY labelsChanged)
    Q_PROPERTY(bool latchOpen READ latchOpen NOTIFY latchOpenChanged)
    Q_PROPERTY(bool exitConfirmationShown READ exitConfirmationShown NOTIFY exitConfirmationShownChanged)
    Q_PROPERTY(bool fileDialogOpen READ fileDialogOpen NOTIFY fileDialogOpenChanged)
    Q_PROPERTY(QString pickedFile READ pickedFile NOTIFY pickedFileChanged)
    Q_PROPERTY(QStringList videoFileFilters READ videoFileFilters CONSTANT)

public:
    enum Button { Live = 0, Movies, Account, Series, ChangePlaylist, Settings, Reload, File, ButtonCount };
    Q_ENUM(Button)

    explicit HomeViewModel(HomeServices services, QObject* parent = nullptr);

    QVariantList buttons() const;
    QString expiryLine() const;
    QString formattedExpiry() const;
    QString versionLine() const;
    bool latchOpen() const { return latchOpen_; }
    bool exitConfirmationShown() const { return exitShown_; }
    bool fileDialogOpen() const { return fileDialogOpen_; }
    QString pickedFile() const { return pickedFile_; }
    QStringList videoFileFilters() const;

    bool handleKey(int key) override;
    // The focus an arrow key or Tab moves to from `focused`; -1 when it stays.
    static int nextFocus(int focused, int key);

    // Pointer entry focuses a button; a click runs its action.
    Q_INVOKABLE void hover(int index);
    Q_INVOKABLE void click(int index);
    void activate(int index);

    // Shows the exit confirmation (Escape, and the window's close request).
    void requestExit();
    // The window's close button: shows the confirmation and keeps the window open.
    bool handleCloseRequest();

    // The file dialog's answer.
    Q_INVOKABLE void fileChosen(const QString& path);
    Q_INVOKABLE void fileCancelled();

    // The account's expiry as shown: "Unlimited" when empty, the local date of a
    // Unix-seconds number, otherwise the text as the server sent it.
    static QString formatExpiry(const QString& expireAt);
    // False while the active playlist is an M3U list: it shows no expiry.
    bool hasAccount() const;

signals:
    void labelsChanged();
    void expiryChanged();
    void latchOpenChanged();
    void exitConfirmationShownChanged();
    void fileDialogOpenChanged();
    void pickedFileChanged();
    // The view opens the system's file dialog for one video file.
    void fileDialogRequested();

private:
    // Pushes a screen while the latch is open; the latch reopens when it returns.
    void openScreen(const QString& screen, const QVariantMap& args);
    void showAccount();
    void reload();
    void setLatch(bool open);
    void setExitShown(bool shown);

    HomeServices services_;
    bool latchOpen_ = true;
    bool exitShown_ = false;
    bool fileDialogOpen_ = false;
    QString pickedFile_;
};
