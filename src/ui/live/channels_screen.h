#pragma once
// The live-TV body of the browser frame: the live categories, the channels of the
// selected category and, for the selected channel, a small live preview with its name,
// the programmes now and next, "Catch Up" and the favourite button. Choosing the
// selected channel again (or clicking the preview) turns the body into the full-screen
// live player; "Catch Up" pushes the catch-up screen. By keys, Right from the selected
// channel reaches the preview's two buttons (Left/Right between them, Enter presses,
// Escape or Left from the first returns to the list); in full screen the player has the
// keys alone and Up/Down change the channel.
//
// What the user selected lives in the content state (the category and channel
// indexes), so it survives switching sections. The lists shown are models over the
// catalogue's shared records; for large catalogues the channel rows are chosen and
// ordered on a worker and swapped in whole.
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>

#include "models/category_model.h"
#include "models/channel_model.h"
#include "models/program_model.h"
#include "ui/live/channel_player.h"
#include "ui/lists/category_list_model.h"
#include "ui/lists/channel_list_model.h"
#include "ui/lists/program_list_model.h"

class AppNavigator;
class ContentBloc;
class ContentRepository;
class DialogService;
class PlaybackEngine;
class StorageRepository;
class UtilRepository;

struct ChannelsServices {
    ContentBloc* content = nullptr;
    ContentRepository* repository = nullptr;  // the programme guide
    StorageRepository* storage = nullptr;     // the sort order
    UtilRepository* util = nullptr;
    DialogService* dialogs = nullptr;
    AppNavigator* navigator = nullptr;
    // Its session is the channels' playlist: their addresses, guide, hidden categories and
    // watched list.
    ChannelPlayerServices player;
};

// What the frame hands to the body.
struct ChannelsInputs {
    PlaybackEngine* player = nullptr;  // the frame's engine, shared by preview and full screen
    bool isChannelCategoryOpen = false;
    bool isGridLayout = false;
    std::function<void(bool)> onCategoryOpen;
    std::function<void(bool)> onFullScreen;
    std::function<void()> onBack;
};

class ChannelsScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the browser frame")
    Q_PROPERTY(bool loading READ loading NOTIFY listsChanged)
    Q_PROPERTY(bool noContent READ noContent NOTIFY listsChanged)
    // What the no-content view says: why the catalogue is empty (the provider out of reach,
    // a refused login, an address that is no playlist), else the playlist has no content.
    Q_PROPERTY(QString noContentText READ noContentText NOTIFY listsChanged)
    Q_PROPERTY(CategoryListModel* categories READ categories CONSTANT)
    Q_PROPERTY(ChannelListModel* channels READ channels CONSTANT)
    Q_PROPERTY(ProgramListModel* programs READ programs CONSTANT)
    Q_PROPERTY(int categoryIndex READ categoryIndex NOTIFY selectionChanged)
    Q_PROPERTY(int channelIndex READ channelIndex NOTIFY selectionChanged)
    Q_PROPERTY(bool isCategoryFocus READ isCategoryFocus NOTIFY selectionChanged)
    // The preview's button holding the keyboard: -1 none (the lists have it), 0 "Catch Up",
    // 1 the favourite button.
    Q_PROPERTY(int previewButton READ previewButton NOTIFY selectionChanged)
    Q_PROPERTY(bool isGridLayout READ isGridLayout CONSTANT)
    Q_PROPERTY(bool isChannelCategoryOpen READ isChannelCategoryOpen NOTIFY layoutChanged)
    Q_PROPERTY(int categoryColumns READ categoryColumns NOTIFY layoutChanged)
    Q_PROPERTY(bool isFullScreenPlayer READ isFullScreenPlayer NOTIFY layoutChanged)
    Q_PROPERTY(bool isPreviewPlaying READ isPreviewPlaying NOTIFY layoutChanged)
    Q_PROPERTY(QString selectedCategoryId READ selectedCategoryId NOTIFY selectionChanged)
    Q_PROPERTY(int channelCount READ channelCount NOTIFY channelCountChanged)
    Q_PROPERTY(bool hasSelectedChannel READ hasSelectedChannel NOTIFY selectedChannelChanged)
    Q_PROPERTY(QString selectedChannelId READ selectedChannelId NOTIFY selectedChannelChanged)
    Q_PROPERTY(QString selectedChannelName READ selectedChannelName NOTIFY selectedChannelChanged)
    Q_PROPERTY(QString selectedChannelLogo READ selectedChannelLogo NOTIFY selectedChannelChanged)
    Q_PROPERTY(bool selectedChannelLiked READ selectedChannelLiked NOTIFY selectedChannelChanged)
    Q_PROPERTY(bool selectedChannelArchive READ selectedChannelArchive NOTIFY selectedChannelChanged)
    Q_PROPERTY(QString favoriteText READ favoriteText NOTIFY selectedChannelChanged)
    Q_PROPERTY(QString catchUpText READ catchUpText CONSTANT)
    Q_PROPERTY(QString guideText READ guideText CONSTANT)
    Q_PROPERTY(ChannelPlayer* player READ player NOTIFY playerChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(bool filtering READ filtering NOTIFY filteringChanged)
    // While an M3U playlist's programme guide downloads: "Loading programme guide… 12.5 MB".
    Q_PROPERTY(QString guideStatus READ guideStatus NOTIFY guideStatusChanged)
    // Milliseconds from the last key to the first picture of the channel it brought up
    // (-1 until one did): zapping as the user feels it.
    Q_PROPERTY(int zapMs READ zapMs NOTIFY zapMeasured)

public:
    ChannelsScreen(ChannelsInputs inputs, ChannelsServices services, QObject* parent = nullptr);
    ~ChannelsScreen() override;

    bool loading() const { return loading_; }
    bool noContent() const { return !loading_ && categoriesAll_.isEmpty(); }
    QString noContentText() const;
    CategoryListModel* categories() { return &categories_; }
    ChannelListModel* channels() { return &channels_; }
    ProgramListModel* programs() { return &programs_; }
    int categoryIndex() const { return categoryIndex_; }
    int channelIndex() const { return channelIndex_; }
    bool isCategoryFocus() const { return isCategoryFocus_; }
    int previewButton() const { return previewButton_; }
    enum PreviewButton { NoPreviewButton = -1, CatchUpButton = 0, FavoriteButton = 1, GuideButton = 2 };
    bool isGridLayout() const { return inputs_.isGridLayout; }
    bool isChannelCategoryOpen() const { return isChannelCategoryOpen_; }
    int categoryColumns() const { return isLargeWindow_ ? 4 : 3; }
    bool isFullScreenPlayer() const { return isFullScreenPlayer_; }
    bool isPreviewPlaying() const { return isPreviewPlaying_; }
    QString selectedCategoryId() const { return selectedCategory_ ? selectedCategory_->id : QStringLiteral("none"); }
    int channelCount() const { return channels_.count(); }
    bool hasSelectedChannel() const { return selectedChannel_ != nullptr; }
    QString selectedChannelId() const { return selectedChannel_ ? selectedChannel_->id : QStringLiteral("none"); }
    QString selectedChannelName() const { return selectedChannel_ ? selectedChannel_->title : QString(); }
    QString selectedChannelLogo() const { return selectedChannel_ ? selectedChannel_->icon : QString(); }
    bool selectedChannelLiked() const
    {
        if (!selectedChannel_) return false;
        const bool marked = selectedMarks_ && selectedMarks_->id == selectedChannel_->id;
        return marked ? selectedMarks_->liked : selectedChannel_->liked;
    }
    bool selectedChannelArchive() const { return selectedChannel_ && selectedChannel_->tvArchive; }
    QString favoriteText() const;
    QString catchUpText() const;
    QString guideText() const;
    ChannelPlayer* player() const { return player_; }
    bool playing() const;
    bool filtering() const { return filterGeneration_ != appliedGeneration_; }
    QString guideStatus() const;
    int zapMs() const { return zapMs_; }
    const ProgramPtr& currentProgram() const { return currentProgram_; }
    bool programsLoaded() const { return programsLoaded_; }
    bool canLeave() const { return canLeave_; }

    // The screen's operations.
    Q_INVOKABLE void selectCategory(int index, bool isKeyboard = false, bool willScroll = false);
    Q_INVOKABLE void selectChannel(int index);
    void getPrograms();
    Q_INVOKABLE bool handleKeyboard(int key);
    bool checkFocusExist();
    Q_INVOKABLE void goBack();
    void onSkip(bool next);
    Q_INVOKABLE void onCatchUp();
    // The TV guide of the shown category (G or the remote's Guide key, or its button).
    Q_INVOKABLE void openGuide();
    Q_INVOKABLE void afterFirstLayout();

    // Pointer: a click on an entry (asking the PIN first for adult ones), the preview,
    // the favourite button.
    Q_INVOKABLE void clickCategory(int index);
    Q_INVOKABLE void clickChannel(int index);
    Q_INVOKABLE void clickPreview();
    Q_INVOKABLE void toggleFavorite();
    // The drawing area's height (a taller window shows four category columns).
    Q_INVOKABLE void setWindowHeight(int height);

    // Channel lists larger than this are chosen and ordered on a worker.
    static constexpr int kInlineRows = 20000;

signals:
    void listsChanged();
    void selectionChanged();
    void layoutChanged();
    void channelCountChanged();
    void selectedChannelChanged();
    void playerChanged();
    void playingChanged();
    void filteringChanged();
    void guideStatusChanged();
    void zapMeasured();
    // The view scrolls a list to an entry (animated for `ms`) and focuses it.
    void categoryScrollRequested(int index, int ms);
    void channelScrollRequested(int index, int ms);
    void categoryFocusRequested(int index);
    void channelFocusRequested(int index);

private:
    void build();
    void buildCategories(const struct ContentState& state);
    void requestRows();
    void applyRows(quint64 generation, const ChannelList& source, QVector<int> rows);
    void afterRows();
    void setSelectedChannel(ChannelPtr channel);
    void updatePlayer();
    void leaveFullScreen();
    void enterFullScreen();
    void categoryMove(int index);
    void channelMove(int index);
    void withPin(bool ask, std::function<void()> action);
    // The preview's buttons: the keyboard moves to one, or back to the channel list.
    void setPreviewButton(int button);
    bool previewButtonKey(int key);
    bool fullScreenKey(int key);
    void focusLater(bool category, int index);
    void setLoading(bool loading);

    ChannelsInputs inputs_;
    ChannelsServices services_;
    ChannelPtr selectedMarks_;  // the state's current copy of the selected channel, after a mark
    CategoryListModel categories_;
    ChannelListModel channels_;
    ProgramListModel programs_;

    // Every category of the state without the locked ones (the grid may show fewer).
    CategoryList categoriesAll_;
    CategoryPtr selectedCategory_;
    ChannelPtr selectedChannel_;
    ProgramPtr currentProgram_;
    QPointer<ChannelPlayer> player_;
    bool playerFullScreen_ = false;

    int categoryIndex_ = -1;
    int channelIndex_ = -1;
    bool loading_ = false;
    bool programsLoaded_ = false;
    quint64 programsToken_ = 0;
    bool canLeave_ = true;
    bool isChannelCategoryOpen_ = false;
    bool isFirstBuild_ = true;
    bool isPreviewPlaying_ = true;
    bool isLargeWindow_ = false;
    bool isFullScreenPlayer_ = false;
    bool isCategoryFocus_ = true;
    int previewButton_ = NoPreviewButton;

    // What the shown rows were built from; a build with the same inputs keeps them.
    struct RowsKey {
        const void* channels = nullptr;
        qsizetype size = -1;
        QString categoryId;
        QString search;
        QString sort;
        quint64 marks = 0;
        bool operator==(const RowsKey&) const = default;
    };
    RowsKey rowsKey_;
    // The record of `channels` with `channel`'s id (a mark's changed copy), or nullptr.
    ChannelPtr recordOf(const ChannelList& channels, const ChannelPtr& channel) const;
    quint64 filterGeneration_ = 0;
    quint64 appliedGeneration_ = 0;
    // Favourite and watched marks change "favorites", "recent" and the counts.
    quint64 marksGeneration_ = 0;
    const void* countedChannels_ = nullptr;
    qsizetype countedSize_ = -1;
    quint64 countedMarks_ = 0;
    QTimer focusTimer_;
    QElapsedTimer keyClock_;
    int zapMs_ = -1;
    std::function<void()> pendingFocus_;
};
