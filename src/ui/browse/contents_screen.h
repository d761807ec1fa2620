#pragma once
// The browser frame: the app bar (Home, the three section buttons, the title search box,
// the logo) over the body of the current section — the live channels screen for live TV
// (the movie and series bodies come with their screens). The frame owns the engine
// player the live body shares between its preview and its full-screen player, the
// per-section "category open" flags of the grid layout, and the way out.
//
// Keys: the app bar and the body each hold the keyboard in turn. While the body holds it
// the body's map runs first; Tab moves to the app bar (to the position after the
// cursor, wrapping). While the app bar holds it: Tab, Left and Right move along it,
// Enter presses the button under the cursor, Down goes back into the body, Escape
// leaves as the Back button does.
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

#include "models/enums.h"
#include "ui/focus_view_model.h"
#include "ui/browse/content_screen.h"
#include "ui/live/channels_screen.h"

class PlaybackEngine;

struct ContentsServices {
    ChannelsServices channels;       // everything the live body needs (navigator included)
    ContentScreenServices contents;  // the movie and series body
    // Makes the frame's engine player (tests hand in a scripted one).
    std::function<PlaybackEngine*()> makeEngine;
};

class ContentsScreen : public ScreenViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("view-models are created by the app root")
    Q_PROPERTY(QString section READ section NOTIFY sectionChanged)
    Q_PROPERTY(bool isGridLayout READ isGridLayout CONSTANT)
    Q_PROPERTY(bool isFromSearch READ isFromSearch CONSTANT)
    Q_PROPERTY(bool hasBackButton READ hasBackButton CONSTANT)
    Q_PROPERTY(bool isAppBarHidden READ isAppBarHidden NOTIFY appBarHiddenChanged)
    Q_PROPERTY(int appBarIndex READ appBarIndex NOTIFY appBarChanged)
    Q_PROPERTY(bool appBarFocused READ appBarFocused NOTIFY appBarChanged)
    Q_PROPERTY(QString searchText READ searchText NOTIFY searchTextChanged)
    Q_PROPERTY(QStringList appBarTitles READ appBarTitles CONSTANT)
    Q_PROPERTY(QString searchHint READ searchHint CONSTANT)
    Q_PROPERTY(bool isChannelCategoryOpen READ isChannelCategoryOpen NOTIFY categoryOpenChanged)
    Q_PROPERTY(bool isMovieCategoryOpen READ isMovieCategoryOpen NOTIFY categoryOpenChanged)
    Q_PROPERTY(bool isSeriesCategoryOpen READ isSeriesCategoryOpen NOTIFY categoryOpenChanged)
    Q_PROPERTY(ChannelsScreen* live READ live NOTIFY bodyChanged)
    Q_PROPERTY(ContentScreen* browse READ browse NOTIFY bodyChanged)
    // For scripted checks: the current body's item count, the live selection and engine.
    Q_PROPERTY(int itemCount READ itemCount NOTIFY bodyStateChanged)
    Q_PROPERTY(QString selectedChannelName READ selectedChannelName NOTIFY bodyStateChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY bodyStateChanged)

public:
    enum AppBar { Home = 0, Live, Movies, Series, Search, AppBarCount };
    Q_ENUM(AppBar)

    ContentsScreen(ContentsType contentType, bool isFromSearch, ContentsServices services, QObject* parent = nullptr);
    ~ContentsScreen() override;

    ContentsType contentType() const { return contentType_; }
    QString section() const;
    bool isGridLayout() const { return isGridLayout_; }
    bool isFromSearch() const { return isFromSearch_; }
    bool hasBackButton() const { return isGridLayout_ || isFromSearch_; }
    bool isAppBarHidden() const { return isAppBarHidden_; }
    int appBarIndex() const { return appBarIndex_; }
    bool appBarFocused() const { return appBarFocused_; }
    QString searchText() const;
    QStringList appBarTitles() const;
    QString searchHint() const;
    bool isChannelCategoryOpen() const { return isChannelCategoryOpen_; }
    bool isMovieCategoryOpen() const { return isMovieCategoryOpen_; }
    bool isSeriesCategoryOpen() const { return isSeriesCategoryOpen_; }
    ChannelsScreen* live() const { return live_; }
    ContentScreen* browse() const { return browse_; }
    PlaybackEngine* player() const { return player_; }
    int itemCount() const;
    QString selectedChannelName() const;
    bool playing() const;
    bool canLeave() const { return canLeave_; }

    bool handleKey(int key) override;

    // Moves the app-bar cursor there and gives it the keyboard.
    Q_INVOKABLE void changeFocus(int index);
    // A section button (1 live, 2 movies, 3 series) pressed.
    Q_INVOKABLE void pressSection(int position);
    // The Back button, and the body's way out.
    Q_INVOKABLE void onBack();
    // Leaves the frame (once).
    Q_INVOKABLE void goBack();
    // Every change of the search box's text.
    Q_INVOKABLE void search(const QString& text);
    // Enter in the search box: the keyboard goes back to the body.
    Q_INVOKABLE void searchFinished();
    // Gives the keyboard to the body.
    Q_INVOKABLE void focusBody();

    static bool isGridValue(const QString& stored) { return !stored.isEmpty() && stored != QLatin1String("list"); }

signals:
    void sectionChanged();
    void appBarHiddenChanged();
    void appBarChanged();
    void searchTextChanged();
    void categoryOpenChanged();
    void bodyChanged();
    void bodyStateChanged();
    // The view gives the keyboard focus to the app-bar element (4: the search box).
    void appBarFocusRequested(int index);
    // The view takes the keyboard focus away from the app bar.
    void bodyFocusRequested();

private:
    void setSection(ContentsType type);
    void buildBody();
    void setAppBarFocused(bool focused);
    void bodyTakesKeys();

    ContentsType contentType_;
    bool isFromSearch_ = false;
    ContentsServices services_;
    PlaybackEngine* player_ = nullptr;
    QPointer<ChannelsScreen> live_;
    QPointer<ContentScreen> browse_;
    bool isGridLayout_ = false;
    bool isChannelCategoryOpen_ = false;
    bool isMovieCategoryOpen_ = false;
    bool isSeriesCategoryOpen_ = false;
    bool isAppBarHidden_ = false;
    bool canLeave_ = true;
    int appBarIndex_ = -1;
    bool appBarFocused_ = false;
    QTimer appBarTimer_;
};
