#pragma once
// What the QML controls ask of the program while they draw: text lookup in the active
// language, the text styles, the clock's time, the larger sizes of a full-screen window,
// the clipboard and a notice. One instance, created by the app root and handed to QML
// as the singleton UiTools.
#include <QFont>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class AppNavigator;
class DialogService;
class QJSEngine;
class QQmlEngine;
class UtilRepository;

class UiTools : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    UiTools(UtilRepository* util, DialogService* dialogs, AppNavigator* navigator, QObject* parent = nullptr);
    ~UiTools() override;

    // The instance QML sees; set by the app root before the view is loaded.
    static UiTools* instance();
    static UiTools* create(QQmlEngine*, QJSEngine*);

    Q_INVOKABLE static QString getText(const QString& key, const QString& defaultText);
    // A text style of the dark theme (Roboto, white): its size, weight and letter spacing,
    // with the size and weight replaced when given (> 0) and the letter spacing when it is
    // a number.
    Q_INVOKABLE static QFont font(const QString& style, int size = -1, int weight = -1, double letterSpacing = qQNaN());
    // Roboto followed by the fallback families of AppFonts, for text in any script.
    static QStringList fontFamilies();
    // The current local time in the chosen clock format.
    Q_INVOKABLE QString currentTime() const;
    // Whether a window of this height uses the larger sizes.
    Q_INVOKABLE static bool isFullScreen(int windowHeight) { return windowHeight > 720; }
    // Puts the text on the clipboard and, when the message is not empty, shows it as a notice.
    Q_INVOKABLE void copyText(const QString& text, const QString& toastMessage);
    Q_INVOKABLE void showToast(const QString& message, int bottomPadding = -1, int width = 300);
    // "version: " and the program's version.
    Q_INVOKABLE static QString versionLine();
    // Pushes a named screen (the no-content view's Change Playlist).
    Q_INVOKABLE bool openScreen(const QString& screen);

private:
    UtilRepository* util_;
    DialogService* dialogs_;
    AppNavigator* navigator_;
};
