#pragma once
// One movie or one series before it is played: backdrop, poster, title, release date,
// rating, date added, plot; Watch (a movie opens the player, a series its seasons), the
// trailer in the system's browser, the favourite mark and, for movies, the cast row from
// the movie database, whose members open their filmography.
//
// The provider's details and the cast lookup are asked for side by side: a cast lookup
// that fails or hangs leaves the row empty and never holds up the details. Whatever the
// details reply holds, the screen stays usable with what the record gave.
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <string_view>

#include "models/content_model.h"
#include "models/enums.h"
#include "repositories/playlist_session.h"
#include "ui/detail/cast_list_model.h"
#include "ui/focus_view_model.h"

class AppNavigator;
class ContentBloc;
class ContentRepository;
class DialogService;
class EpisodesBloc;

struct DetailServices {
    ContentBloc* content = nullptr;
    EpisodesBloc* episodes = nullptr;
    ContentRepository* repository = nullptr;
    DialogService* dialogs = nullptr;
    AppNavigator* navigator = nullptr;
    // The system's browser (platform::openUrl); tests record the address instead.
    std::function<bool(const QUrl&)> openUrl;
    QString trailerBaseUrl;    // the video site whose "/watch?v=" page plays a trailer
    bool m3uPlaylist = false;  // M3U playlists have no details to ask for
    SessionPtr session;        // the playlist whose provider is asked for the details
};

// What a provider's details reply gave the screen.
struct DetailsReading {
    enum class Outcome {
        Empty,       // no reply: the request failed (the repository answers only JSON objects)
        NoInfo,      // an object without an "info" object (a provider that knows nothing more)
        Info,        // the texts below were read from "info"
        Unreadable,  // not a JSON object, or "info" holds a value of the wrong type
    };
    Outcome outcome = Outcome::Empty;
    QString plot;         // "description"
    QString trailer;      // "youtube_trailer"
    QString backdrop;     // "cover" (series) or "cover_big" (movie)
    QString releaseDate;  // "releasedate"
};

class ContentDetailScreen : public ScreenViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("view-models are created by the app root")
    Q_PROPERTY(QString contentType READ contentTypeName CONSTANT)
    Q_PROPERTY(bool isMovie READ isMovie CONSTANT)
    Q_PROPERTY(QString contentId READ contentId CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString poster READ poster CONSTANT)
    Q_PROPERTY(double starRating READ starRating CONSTANT)
    Q_PROPERTY(QString ratingText READ ratingText CONSTANT)
    Q_PROPERTY(QString dateAdded READ dateAdded CONSTANT)
    Q_PROPERTY(QString backdrop READ backdrop NOTIFY detailsChanged)
    Q_PROPERTY(QString releaseDate READ releaseDate NOTIFY detailsChanged)
    Q_PROPERTY(QString plot READ plot NOTIFY detailsChanged)
    Q_PROPERTY(bool hasTrailer READ hasTrailer NOTIFY detailsChanged)
    Q_PROPERTY(QString detailsOutcome READ detailsOutcome NOTIFY detailsChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY loadingChanged)
    Q_PROPERTY(bool liked READ liked NOTIFY likedChanged)
    Q_PROPERTY(CastListModel* casts READ casts CONSTANT)
    Q_PROPERTY(bool castLoading READ castLoading NOTIFY castsChanged)
    Q_PROPERTY(int selectedCastIndex READ selectedCastIndex NOTIFY castSelectionChanged)
    Q_PROPERTY(bool isCastFocus READ isCastFocus NOTIFY castSelectionChanged)
    // The button of the row that holds the keyboard while the cast row does not: 0 Watch,
    // 1 the trailer (only when there is one), 2 the favourite star.
    Q_PROPERTY(int buttonIndex READ buttonIndex NOTIFY castSelectionChanged)
    Q_PROPERTY(bool canNavigate READ canNavigate NOTIFY canNavigateChanged)
    Q_PROPERTY(QString watchText READ watchText CONSTANT)
    Q_PROPERTY(QString trailerText READ trailerText CONSTANT)
    Q_PROPERTY(QString castHeading READ castHeading CONSTANT)

public:
    ContentDetailScreen(ContentsType contentType, ContentPtr content, DetailServices services,
                        QObject* parent = nullptr);
    ~ContentDetailScreen() override;

    ContentsType type() const { return contentType_; }
    QString contentTypeName() const;
    bool isMovie() const { return contentType_ == ContentsType::movie; }
    QString contentId() const { return content_->id; }
    QString title() const { return content_->title; }
    QString poster() const { return content_->icon; }
    double starRating() const { return starRating_; }
    QString ratingText() const;
    QString dateAdded() const;
    QString backdrop() const { return backdrop_; }
    QString releaseDate() const { return releaseDate_; }
    QString plot() const { return plot_; }
    QString trailer() const { return trailer_; }
    bool hasTrailer() const { return !trailer_.trimmed().isEmpty(); }
    QString detailsOutcome() const;
    bool isLoading() const { return isLoading_; }
    bool liked() const { return liked_; }
    CastListModel* casts() { return &casts_; }
    bool castLoading() const { return castLoading_; }
    int selectedCastIndex() const { return selectedCastIndex_; }
    bool isCastFocus() const { return isCastFocus_; }
    enum Button { WatchButton = 0, TrailerButton = 1, FavoriteButton = 2 };
    int buttonIndex() const { return buttonIndex_; }
    bool canNavigate() const { return canNavigate_; }
    QString watchText() const;
    QString trailerText() const;
    QString castHeading() const;

    // Asks for the cast (movies with a movie-database id) and the provider's details, side
    // by side; nothing for an M3U playlist.
    void loadDetails();
    // The two answers (also what loadDetails does with them).
    void applyCasts(CastList casts);
    void applyDetails(const QByteArray& reply, const DetailsReading& reading);

    // The watch action: the player for a movie, the seasons for a series.
    Q_INVOKABLE void goToNext();
    Q_INVOKABLE void selectCast(int index, bool willScroll = false);
    Q_INVOKABLE void onClickCast(int index);
    Q_INVOKABLE void onLike();
    Q_INVOKABLE void openYoutubeTrailer();
    Q_INVOKABLE void goBack();
    bool handleKey(int key) override;
    // Left/Right along the button row (the trailer is skipped when there is none).
    void moveButton(int step);
    void pressButton();

    // Reads a details reply (any thread).
    static DetailsReading readDetails(std::string_view reply, ContentsType kind);
    // The address that plays a trailer: an http(s) address the provider gave as it stands,
    // otherwise the video site's "/watch?v=" page with the id. Empty when neither gives a
    // web address.
    static QUrl trailerUrl(const QString& baseUrl, const QString& trailer);
    // The record's rating (out of ten; empty or unreadable counts as 0) on a five-star
    // scale, within 0 to 5.
    static double starRatingOf(const QString& rating);
    // "Date Added dd/MM/yyyy" of the record's `added` seconds in local time; "" when it is
    // empty or not a whole number.
    static QString dateAddedOf(const QString& added);

signals:
    void detailsChanged();
    void loadingChanged();
    void likedChanged();
    void castsChanged();
    void castSelectionChanged();
    void canNavigateChanged();
    // The view scrolls the cast row to a member (animated for `ms`) and focuses it.
    void castScrollRequested(int index, int ms);
    void castFocusRequested(int index);
    // The keyboard leaves the cast row.
    void castFocusLeft();

private:
    void setLoading(bool loading);
    void setCanNavigate(bool can);
    void leaveCastRow();
    void push(const QString& screen, const QVariantMap& args);

    ContentsType contentType_;
    ContentPtr content_;
    DetailServices services_;
    CastListModel casts_;
    double starRating_ = 0.0;
    QString backdrop_;
    QString releaseDate_;
    QString plot_;
    QString trailer_;
    DetailsReading::Outcome outcome_ = DetailsReading::Outcome::Empty;
    bool detailsRead_ = false;
    bool isLoading_ = false;
    bool castLoading_ = false;
    bool liked_ = false;
    int selectedCastIndex_ = -1;
    bool isCastFocus_ = false;
    int buttonIndex_ = WatchButton;
    bool canNavigate_ = true;
    bool leaving_ = false;
    bool loadStarted_ = false;
};
