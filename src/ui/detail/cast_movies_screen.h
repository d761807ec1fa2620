#pragma once
// A cast member's filmography from the movie database: a row of the member's movies and,
// for the highlighted one, its poster, title, release date, rating and overview. None of
// them plays from here: "Find Movie" looks the title up in the playlist through the search
// screen; the trailer, when the movie has one, opens in the system's browser.
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>

#include "models/cast_model.h"
#include "ui/detail/cast_list_model.h"
#include "ui/focus_view_model.h"

class AppNavigator;
class ContentBloc;
class ContentRepository;
class DialogService;

struct CastMoviesServices {
    ContentBloc* content = nullptr;
    ContentRepository* repository = nullptr;
    DialogService* dialogs = nullptr;
    AppNavigator* navigator = nullptr;
    std::function<bool(const QUrl&)> openUrl;
    QString trailerBaseUrl;
    // A lookup with no answer by then ends the loading: the screen shows that it found
    // nothing (an answer that comes later still fills it).
    std::chrono::milliseconds lookupDeadline{20000};
};

class CastMoviesScreen : public ScreenViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("view-models are created by the app root")
    Q_PROPERTY(QString castId READ castId CONSTANT)
    Q_PROPERTY(QString castName READ castName CONSTANT)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY loadingChanged)
    Q_PROPERTY(CastMovieListModel* movies READ movies CONSTANT)
    Q_PROPERTY(int selectedMovieIndex READ selectedMovieIndex NOTIFY selectionChanged)
    Q_PROPERTY(QString movieTitle READ movieTitle NOTIFY selectionChanged)
    Q_PROPERTY(QString moviePoster READ moviePoster NOTIFY selectionChanged)
    Q_PROPERTY(QString movieOverview READ movieOverview NOTIFY selectionChanged)
    Q_PROPERTY(QString movieReleaseDate READ movieReleaseDate NOTIFY selectionChanged)
    Q_PROPERTY(double starRating READ starRating NOTIFY selectionChanged)
    Q_PROPERTY(QString ratingText READ ratingText NOTIFY selectionChanged)
    Q_PROPERTY(bool hasTrailer READ hasTrailer NOTIFY selectionChanged)
    Q_PROPERTY(bool canNavigate READ canNavigate NOTIFY canNavigateChanged)
    Q_PROPERTY(QString findText READ findText CONSTANT)
    Q_PROPERTY(QString trailerText READ trailerText CONSTANT)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)

public:
    CastMoviesScreen(QString castId, QString castName, CastMoviesServices services, QObject* parent = nullptr);
    ~CastMoviesScreen() override;

    QString castId() const { return castId_; }
    QString castName() const { return castName_; }
    bool isLoading() const { return isLoading_; }
    CastMovieListModel* movies() { return &movies_; }
    int selectedMovieIndex() const { return selectedMovieIndex_; }
    CastMoviePtr selectedMovie() const { return movies_.at(selectedMovieIndex_); }
    QString movieTitle() const;
    QString moviePoster() const;
    QString movieOverview() const;
    QString movieReleaseDate() const;
    double starRating() const;
    QString ratingText() const;
    bool hasTrailer() const;
    bool canNavigate() const { return canNavigate_; }
    QString findText() const;
    QString trailerText() const;
    QString emptyText() const;

    // Asks the movie database for the member's movies (once).
    void loadMovies();
    void applyMovies(CastMovieList movies);

    Q_INVOKABLE void selectMovie(int index);
    Q_INVOKABLE void findMovie();
    Q_INVOKABLE void openYoutubeTrailer();
    Q_INVOKABLE void goBack();
    bool handleKey(int key) override;

signals:
    void loadingChanged();
    void selectionChanged();
    void canNavigateChanged();
    // The view scrolls the movie row to an entry and focuses it.
    void movieScrollRequested(int index);
    void movieFocusRequested(int index);

private:
    void setLoading(bool loading);
    void setCanNavigate(bool can);

    QString castId_;
    QString castName_;
    CastMoviesServices services_;
    CastMovieListModel movies_;
    int selectedMovieIndex_ = -1;
    bool isLoading_ = true;
    bool loadStarted_ = false;
    bool answered_ = false;
    bool canNavigate_ = true;
    bool leaving_ = false;
    QTimer deadline_;
    QTimer focusTimer_;
};
