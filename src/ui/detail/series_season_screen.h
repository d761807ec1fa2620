#pragma once
// The seasons of a series and the episodes of the selected season; an episode opens the
// player. Everything shown comes from the episode state, which the detail screen (or, for
// an M3U playlist, the browser) has filled; the screen keeps no selection of its own:
// choices go to the episode state and come back with its next state, so they survive a
// trip to the player.
//
// The episodes are matched to the seasons by number once per list (not by walking every
// episode for every season); a series whose state has episodes but no seasons shows all
// its episodes in one list.
#include <QHash>
#include <QString>
#include <QTimer>
#include <QVector>
#include <QtQml/qqmlregistration.h>

#include <functional>

#include "models/content_model.h"
#include "ui/detail/season_list_model.h"
#include "ui/focus_view_model.h"

class AppNavigator;
class EpisodesBloc;

struct SeasonServices {
    EpisodesBloc* episodes = nullptr;
    AppNavigator* navigator = nullptr;
};

class SeriesSeasonScreen : public ScreenViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("view-models are created by the app root")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY listsChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY listsChanged)
    Q_PROPERTY(SeasonListModel* seasons READ seasons CONSTANT)
    Q_PROPERTY(EpisodeListModel* episodes READ episodes CONSTANT)
    Q_PROPERTY(int seasonIndex READ seasonIndex NOTIFY selectionChanged)
    Q_PROPERTY(int episodeIndex READ episodeIndex NOTIFY selectionChanged)
    Q_PROPERTY(bool isSeasonFocus READ isSeasonFocus NOTIFY selectionChanged)
    Q_PROPERTY(QString seasonWord READ seasonWord CONSTANT)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)

public:
    SeriesSeasonScreen(ContentPtr series, SeasonServices services, QObject* parent = nullptr);
    ~SeriesSeasonScreen() override;

    QString title() const { return series_ ? series_->title : QString(); }
    bool loading() const { return loading_; }
    bool failed() const { return failed_; }
    SeasonListModel* seasons() { return &seasons_; }
    EpisodeListModel* episodes() { return &episodes_; }
    int seasonIndex() const;
    int episodeIndex() const;
    bool isSeasonFocus() const { return isSeasonFocus_; }
    QString seasonWord() const;
    QString emptyText() const;

    Q_INVOKABLE void selectSeason(int index);
    Q_INVOKABLE void selectEpisode(int index);
    Q_INVOKABLE void onClickEpisode(int index);
    Q_INVOKABLE void goBack();
    bool handleKey(int key) override;

    // Positions in `episodes` of each season's episodes, by season number (as text).
    static QHash<QString, QVector<int>> episodesBySeason(const EpisodeList& episodes);

signals:
    void listsChanged();
    void selectionChanged();
    // The view scrolls the episode list to an entry (animated for `ms`), and focuses an
    // entry of a list.
    void episodeScrollRequested(int index, int ms);
    void seasonFocusRequested(int index);
    void episodeFocusRequested(int index);

private:
    void build();
    void focusLater(bool season, int index);

    ContentPtr series_;
    SeasonServices services_;
    SeasonListModel seasons_;
    EpisodeListModel episodes_;
    // The episode list the grouping below was made for.
    const void* groupedList_ = nullptr;
    qsizetype groupedSize_ = -1;
    QHash<QString, QVector<int>> bySeason_;
    QString shownSeason_;  // the season number the episode rows are for ("*": every episode)
    bool loading_ = false;
    bool failed_ = false;
    bool isSeasonFocus_ = true;
    bool leaving_ = false;
    bool opening_ = false;
    QTimer focusTimer_;
    std::function<void()> pendingFocus_;
};
