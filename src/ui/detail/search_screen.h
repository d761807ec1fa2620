#pragma once
// Search over the loaded catalogue: a search box and up to three rows of results — live
// channels, movies, series — whose titles contain the text, case ignored. A movie or a
// series opens its detail screen; a channel opens the live-TV browser on it.
//
// The text lives in the content state (secondSearchTitle), so it survives a trip to a
// detail screen; every change of the box is sent there, and the rows follow the state.
// The rows are list models over the content state's lists, holding positions. The title
// index of a large catalogue is built and asked on a worker; only the newest answer is
// applied, and the window never waits for one.
#include <QFutureWatcher>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <functional>
#include <memory>

#include "models/enums.h"
#include "repositories/playlist_session.h"
#include "ui/detail/catalog_search.h"
#include "ui/focus_view_model.h"
#include "ui/lists/channel_list_model.h"
#include "ui/lists/content_list_model.h"

class AppNavigator;
class ContentBloc;
class DialogService;
class StorageRepository;

struct SearchServices {
    ContentBloc* content = nullptr;
    StorageRepository* storage = nullptr;  // the channel order
    SessionPtr session;                    // the playlist searched: its hidden live categories
    DialogService* dialogs = nullptr;      // the parental PIN
    AppNavigator* navigator = nullptr;
};

class SearchScreen : public ScreenViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("view-models are created by the app root")
    Q_PROPERTY(QString searchText READ searchText NOTIFY searchTextChanged)
    Q_PROPERTY(QString hint READ hint CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY resultsChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY resultsChanged)
    Q_PROPERTY(ChannelListModel* channels READ channels CONSTANT)
    Q_PROPERTY(ContentListModel* movies READ movies CONSTANT)
    Q_PROPERTY(ContentListModel* series READ series CONSTANT)
    Q_PROPERTY(int channelCount READ channelCount NOTIFY resultsChanged)
    Q_PROPERTY(int movieCount READ movieCount NOTIFY resultsChanged)
    Q_PROPERTY(int seriesCount READ seriesCount NOTIFY resultsChanged)
    Q_PROPERTY(QString selectedSection READ selectedSectionName NOTIFY selectionChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedTitle READ selectedTitle NOTIFY selectionChanged)
    Q_PROPERTY(bool canNavigate READ canNavigate NOTIFY canNavigateChanged)
    Q_PROPERTY(QStringList rowTitles READ rowTitles CONSTANT)
    Q_PROPERTY(QString noResultsText READ noResultsText CONSTANT)

public:
    SearchScreen(SearchServices services, QObject* parent = nullptr);
    ~SearchScreen() override;

    QString searchText() const;
    QString hint() const;
    bool loading() const { return loading_; }
    bool searching() const { return requested_ != applied_; }
    ChannelListModel* channels() { return &channels_; }
    ContentListModel* movies() { return &movies_; }
    ContentListModel* series() { return &series_; }
    int channelCount() const { return channels_.count(); }
    int movieCount() const { return movies_.count(); }
    int seriesCount() const { return series_.count(); }
    ContentsType selectedSection() const { return selectedSection_; }
    QString selectedSectionName() const;
    int selectedIndex() const { return selectedIndex_; }
    // The highlighted result's title ("" while none is).
    QString selectedTitle() const;
    bool canNavigate() const { return canNavigate_; }
    QStringList rowTitles() const;
    QString noResultsText() const;

    // Every change of the search box.
    Q_INVOKABLE void search(const QString& text);
    // The search box took the keyboard: nothing is highlighted, and a pending move of the
    // keyboard to a result is dropped.
    Q_INVOKABLE void searchFinished();
    // A result of a row ("channel", "movie", "series") highlighted: pointer entry, keys. It
    // takes the keyboard too, unless `keepKeyboard`: the pointer over the results while
    // the box holds the keyboard (the results change under a resting pointer with every
    // key typed, and the typing must stay in the box).
    Q_INVOKABLE void selectItem(const QString& section, int index, bool willScroll = false, bool keepKeyboard = false);
    // A click on a result: it is highlighted and opened.
    Q_INVOKABLE void clickItem(const QString& section, int index);
    // Opens the highlighted row's result at `index` (the PIN first for adult ones).
    Q_INVOKABLE void onClickItem(int index);
    Q_INVOKABLE void goBack();
    bool handleKey(int key) override;

    void select(ContentsType section, int index, bool willScroll = false, bool takeKeyboard = true);

    // Catalogues up to this many titles are searched on the UI thread.
    static constexpr qsizetype kInlineTitles = 20000;

signals:
    void searchTextChanged();
    void resultsChanged();
    void selectionChanged();
    void canNavigateChanged();
    // The view scrolls a row to a result (and the page to the row when `page`), and
    // focuses a result; or gives the keyboard to the search box.
    void rowScrollRequested(const QString& section, int index, bool page);
    void itemFocusRequested(const QString& section, int index);
    void searchFocusRequested();

private:
    void build();
    void requestResults();
    void applyResults(quint64 generation, const SearchCatalog& catalog, SearchRows rows);
    void goToDetail(ContentsType section, int index);
    void openChannel(const ChannelPtr& channel);
    void withPin(bool ask, std::function<void()> action);
    void setCanNavigate(bool can);
    // Back from a pushed screen.
    void returnedWith(bool canNavigate);
    int countOf(ContentsType section) const;
    // The rows that have results, in screen order.
    QList<ContentsType> presentRows() const;

    SearchServices services_;
    ChannelListModel channels_;
    ContentListModel movies_;
    ContentListModel series_;
    bool loading_ = false;
    ContentsType selectedSection_ = ContentsType::none;
    int selectedIndex_ = -1;
    bool canNavigate_ = true;
    bool leaving_ = false;

    // What the shown results were asked for.
    QString query_;
    const void* channelData_ = nullptr;
    const void* movieData_ = nullptr;
    const void* seriesData_ = nullptr;
    qsizetype listSizes_ = -1;
    quint64 requested_ = 0;
    quint64 applied_ = 0;
    std::shared_ptr<const CatalogTitleIndex> inlineIndex_;
    std::shared_ptr<std::atomic<quint64>> latest_ = std::make_shared<std::atomic<quint64>>(0);
    QTimer focusTimer_;
    std::function<void()> pendingFocus_;
};
