#pragma once
// The movie and series body of the browser frame: the categories (a list beside the
// tiles, or a grid of category tiles), the order selector and the grid of content tiles of
// the selected category. A tile opens the detail screen; the header's search button opens
// the search screen. One body serves both sections: switching between movies and series
// keeps it (and its order) and resets its selections.
//
// The lists shown are models over the catalogue's shared records; for large catalogues the
// rows are chosen and ordered on a worker and swapped in whole, keeping the selected item.
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>

#include "models/category_model.h"
#include "models/content_model.h"
#include "models/enums.h"
#include "repositories/playlist_session.h"
#include "ui/lists/category_list_model.h"
#include "ui/lists/content_list_model.h"

class AppNavigator;
class ContentBloc;
class DialogService;
class EpisodesBloc;
class UtilRepository;

struct ContentScreenServices {
    ContentBloc* content = nullptr;
    EpisodesBloc* episodes = nullptr;  // M3U series load their episodes before the detail
    SessionPtr session;                // the playlist shown: its hidden categories
    UtilRepository* util = nullptr;
    DialogService* dialogs = nullptr;
    AppNavigator* navigator = nullptr;
    // Whether the active playlist is an M3U list.
    std::function<bool()> m3uPlaylist;
};

struct ContentScreenInputs {
    ContentsType contentType = ContentsType::movie;
    bool isCategoryOpen = false;
    bool isGridLayout = false;
    std::function<void(bool)> onCategoryOpen;
    std::function<void()> onBack;
};

class ContentScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the browser frame")
    Q_PROPERTY(QString section READ section NOTIFY sectionChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY listsChanged)
    Q_PROPERTY(bool noContent READ noContent NOTIFY listsChanged)
    // What the no-content view says: why the catalogue is empty (the provider out of reach,
    // a refused login, an address that is no playlist), else the playlist has no content.
    Q_PROPERTY(QString noContentText READ noContentText NOTIFY listsChanged)
    Q_PROPERTY(CategoryListModel* categories READ categories CONSTANT)
    Q_PROPERTY(ContentListModel* contents READ contents CONSTANT)
    Q_PROPERTY(int categoryIndex READ categoryIndex NOTIFY selectionChanged)
    Q_PROPERTY(int contentIndex READ contentIndex NOTIFY selectionChanged)
    Q_PROPERTY(bool isCategoryFocus READ isCategoryFocus NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedCategoryId READ selectedCategoryId NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedCategoryTitle READ selectedCategoryTitle NOTIFY selectionChanged)
    Q_PROPERTY(bool isGridLayout READ isGridLayout CONSTANT)
    Q_PROPERTY(bool isCategoryOpen READ isCategoryOpen NOTIFY layoutChanged)
    Q_PROPERTY(int categoryColumns READ categoryColumns NOTIFY layoutChanged)
    Q_PROPERTY(int contentColumns READ contentColumns NOTIFY layoutChanged)
    Q_PROPERTY(bool isLargeWindow READ isLargeWindow NOTIFY layoutChanged)
    Q_PROPERTY(int orderIndex READ orderIndex NOTIFY orderChanged)
    // The order selector by keys: Up from the first row of tiles gives it the keyboard,
    // Enter opens its list, Up/Down move the highlight, Enter chooses, Escape closes.
    Q_PROPERTY(bool isOrderFocus READ isOrderFocus NOTIFY orderChanged)
    Q_PROPERTY(bool orderListOpen READ orderListOpen NOTIFY orderChanged)
    Q_PROPERTY(int orderHighlight READ orderHighlight NOTIFY orderChanged)
    Q_PROPERTY(QStringList orderTexts READ orderTexts CONSTANT)
    Q_PROPERTY(int itemCount READ itemCount NOTIFY itemCountChanged)
    // The selected tile's item and how far it was watched (0..1; its resume bar).
    Q_PROPERTY(QString selectedContentId READ selectedContentId NOTIFY selectionChanged)
    Q_PROPERTY(double selectedProgress READ selectedProgress NOTIFY selectionChanged)
    Q_PROPERTY(bool filtering READ filtering NOTIFY filteringChanged)
    Q_PROPERTY(QString backText READ backText CONSTANT)
    Q_PROPERTY(QString searchText READ searchText CONSTANT)

public:
    ContentScreen(ContentScreenInputs inputs, ContentScreenServices services, QObject* parent = nullptr);
    ~ContentScreen() override;

    ContentsType contentType() const { return inputs_.contentType; }
    QString section() const
    {
        return inputs_.contentType == ContentsType::series ? QStringLiteral("series") : QStringLiteral("movies");
    }
    bool loading() const { return loading_; }
    bool noContent() const { return !loading_ && categoriesAll_.isEmpty(); }
    QString noContentText() const;
    CategoryListModel* categories() { return &categories_; }
    ContentListModel* contents() { return &contents_; }
    int categoryIndex() const { return categoryIndex_; }
    int contentIndex() const { return contentIndex_; }
    bool isCategoryFocus() const { return isCategoryFocus_; }
    QString selectedCategoryId() const { return selectedCategory_ ? selectedCategory_->id : QString(); }
    QString selectedCategoryTitle() const;
    bool isGridLayout() const { return inputs_.isGridLayout; }
    bool isCategoryOpen() const { return inputs_.isCategoryOpen; }
    bool isLargeWindow() const { return isLargeWindow_; }
    int categoryColumns() const { return isLargeWindow_ ? 4 : 3; }
    int contentColumns() const { return isLargeWindow_ || inputs_.isGridLayout ? 6 : 5; }
    int orderIndex() const { return orderIndex_; }
    bool isOrderFocus() const { return isOrderFocus_; }
    bool orderListOpen() const { return orderListOpen_; }
    int orderHighlight() const { return orderHighlight_; }
    QStringList orderTexts() const;
    QString selectedContentId() const;
    double selectedProgress() const;
    int itemCount() const { return contents_.count(); }
    bool filtering() const { return filterGeneration_ != appliedGeneration_; }
    QString backText() const;
    QString searchText() const;
    bool canNavigate() const { return canNavigate_; }

    // The frame switches the section (movies ⇄ series) or its category-open flag.
    void setContentType(ContentsType type);
    void setCategoryOpen(bool open);

    Q_INVOKABLE void selectCategory(int index, bool isKeyboard = false, bool isResetContentIndex = true);
    Q_INVOKABLE void selectContent(int index);
    Q_INVOKABLE void onClickContent(int index);
    Q_INVOKABLE void clickCategory(int index);
    Q_INVOKABLE void setOrder(int index);
    // The selector's face clicked: opens or closes its list.
    Q_INVOKABLE void toggleOrderList();
    Q_INVOKABLE void goBack();
    Q_INVOKABLE void openSearch();
    Q_INVOKABLE bool handleKeyboard(int key);
    Q_INVOKABLE void afterFirstLayout();
    Q_INVOKABLE void setWindowHeight(int height);
    void goToDetail(const ContentPtr& content);

    // Lists larger than this are chosen and ordered on a worker.
    static constexpr int kInlineRows = 20000;

signals:
    void sectionChanged();
    void listsChanged();
    void selectionChanged();
    void layoutChanged();
    void orderChanged();
    void itemCountChanged();
    void filteringChanged();
    // The view scrolls the content grid to its top, or a list to an entry, and focuses.
    void contentScrollRequested(int index, int ms);
    void categoryScrollRequested(int index, int ms);
    void categoryFocusRequested(int index);
    void contentFocusRequested(int index);

private:
    void build();
    void requestRows();
    void withPin(bool ask, std::function<void()> action);
    void categoryMove(int index);
    void contentMove(int index, bool adultCheck);
    void later(int ms, std::function<void()> action);
    bool orderKey(int key);
    void setOrderFocus(bool focus, bool open = false);
    bool categoryAdult() const;

    ContentScreenInputs inputs_;
    ContentScreenServices services_;
    CategoryListModel categories_;
    ContentListModel contents_;
    CategoryList categoriesAll_;
    CategoryPtr selectedCategory_;
    int categoryIndex_ = -1;
    int contentIndex_ = -1;
    bool isCategoryFocus_ = true;
    bool canNavigate_ = true;
    bool loading_ = false;
    bool isLargeWindow_ = false;
    int orderIndex_ = 0;
    bool isOrderFocus_ = false;
    bool orderListOpen_ = false;
    int orderHighlight_ = 0;

    struct RowsKey {
        const void* contents = nullptr;
        qsizetype size = -1;
        QString categoryId;
        QString search;
        int order = 0;
        quint64 marks = 0;
        bool operator==(const RowsKey&) const = default;
    };
    RowsKey rowsKey_;
    quint64 filterGeneration_ = 0;
    quint64 appliedGeneration_ = 0;
    quint64 marksGeneration_ = 0;
    const void* countedContents_ = nullptr;
    qsizetype countedSize_ = -1;
    quint64 countedMarks_ = 0;
    // The item selected when new rows were asked for: it stays selected in them.
    QString keepSelectedId_;
};
