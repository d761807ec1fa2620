/*
 * Drives the cast member's filmography screen. loadMovies starts one asynchronous lookup guarded
 * by a single-shot deadline, and applyMovies fills the list model, selects the first entry and
 * asks the view to focus it. Every detail property reads the selected record through the model, so
 * one selectionChanged refreshes them all. Leaving through search or back is gated by canNavigate_
 * and leaving_, and while either blocks, handleKey swallows every key.
 */
#include "ui/detail/cast_movies_screen.h"
#include "ui/ui_text.h"

#include <QPointer>

#include <algorithm>
#include <utility>

#include "blocs/content/content_bloc.h"
#include "repositories/content/content_repository.h"
#include "repositories/util_repository.h"
#include "ui/app_navigator.h"
#include "ui/detail/content_detail_screen.h"
#include "ui/dialog_service.h"

namespace {

using ui::text;

QCoro::Task<void> fetchMovies(QPointer<CastMoviesScreen> screen, ContentRepository* repository, QString castId)
{
    // The repository is used only before the await; the QPointer is checked after it because the
    // screen may be destroyed while the lookup runs.
    auto lookup = repository->getMoviesOfCast(castId);
    CastMovieList movies = co_await lookup;
    if (screen) screen->applyMovies(std::move(movies));
}

}  // namespace

CastMoviesScreen::CastMoviesScreen(QString castId, QString castName, CastMoviesServices services, QObject* parent)
    : ScreenViewModel(QStringLiteral("castMovies"), QStringLiteral("../detail/CastMoviesScreen"), parent),
      castId_(std::move(castId)),
      castName_(std::move(castName)),
      services_(std::move(services)),
      movies_(this)
{
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] {
        // Once applyMovies has run there is no loading left for the deadline to end.
        if (answered_) return;
        setLoading(false);
        if (services_.dialogs) services_.dialogs->showToast(QStringLiteral("Failed to load the details"), std::nullopt);
    });
    focusTimer_.setSingleShot(true);
    connect(&focusTimer_, &QTimer::timeout, this, [this] {
        // The timer fires 50 ms after a fill or a selection; an empty list leaves the index at -1
        // and requests no focus.
        if (selectedMovieIndex_ >= 0) emit movieFocusRequested(selectedMovieIndex_);
    });
}

CastMoviesScreen::~CastMoviesScreen() = default;

QString CastMoviesScreen::movieTitle() const
{
    return selectedMovie() ? selectedMovie()->title : QString();
}
QString CastMoviesScreen::moviePoster() const
{
    return selectedMovie() ? selectedMovie()->poster : QString();
}
QString CastMoviesScreen::movieOverview() const
{
    return selectedMovie() ? selectedMovie()->overview : QString();
}
QString CastMoviesScreen::movieReleaseDate() const
{
    return selectedMovie() ? selectedMovie()->releaseDate : QString();
}
double CastMoviesScreen::starRating() const
{
    return selectedMovie() ? ContentDetailScreen::starRatingOf(selectedMovie()->voteAverage) : 0.0;
}
QString CastMoviesScreen::ratingText() const
{
    return QString::number(starRating(), 'f', 1);
}
bool CastMoviesScreen::hasTrailer() const
{
    return selectedMovie() && !selectedMovie()->key.trimmed().isEmpty();
}
QString CastMoviesScreen::findText() const
{
    return text("find_movie", "Find Movie");
}
QString CastMoviesScreen::trailerText() const
{
    return text("trailer", "Trailer");
}
QString CastMoviesScreen::emptyText() const
{
    return text("no_movies_found", "No movies found");
}

void CastMoviesScreen::setLoading(bool loading)
{
    if (isLoading_ == loading) return;
    isLoading_ = loading;
    emit loadingChanged();
}

void CastMoviesScreen::setCanNavigate(bool can)
{
    if (canNavigate_ == can) return;
    canNavigate_ = can;
    emit canNavigateChanged();
}

void CastMoviesScreen::loadMovies()
{
    if (loadStarted_) return;
    loadStarted_ = true;
    // Without a repository the screen still settles: an empty list ends the loading and the view
    // shows the empty text.
    if (!services_.repository) {
        applyMovies({});
        return;
    }
    // The deadline starts before the fetch so that it covers the whole lookup; loadStarted_ keeps
    // a second call from starting a second timer and a second request.
    deadline_.start(services_.lookupDeadline);
    fetchMovies(QPointer<CastMoviesScreen>(this), services_.repository, castId_);
}

void CastMoviesScreen::applyMovies(CastMovieList movies)
{
    answered_ = true;
    deadline_.stop();
    movies_.setMovies(std::move(movies));
    // The first movie is selected on every fill, so 12 movies give index 0 and none give -1.
    selectedMovieIndex_ = movies_.count() > 0 ? 0 : -1;
    emit selectionChanged();
    setLoading(false);
    // Restarting focusTimer_ on each selection leaves only the latest focus request to fire.
    if (selectedMovieIndex_ >= 0) focusTimer_.start(50);
}

void CastMoviesScreen::selectMovie(int index)
{
    // Indexes outside the list, -1 included, are ignored, so selectMovie never moves the selection
    // past the list.
    if (index < 0 || index >= movies_.count()) return;
    selectedMovieIndex_ = index;
    emit selectionChanged();
    emit movieScrollRequested(index);
    focusTimer_.start(50);
}

void CastMoviesScreen::findMovie()
{
    const CastMoviePtr movie = selectedMovie();
    // canNavigate_ stays false until the navigator reports that the pushed screen closed, so a
    // second Enter cannot push the search screen twice.
    if (!movie || !canNavigate_ || leaving_ || !services_.navigator) return;
    setCanNavigate(false);
    if (services_.content) services_.content->searchTitle(false, movie->title);
    // The content state takes the text in before the search screen reads it.
    QPointer<CastMoviesScreen> self(this);
    QTimer::singleShot(50, this, [self] {
        // The screen may be gone after the delay, so the navigator is reached through it only
        // while it still exists.
        if (!self) return;
        const bool pushed = self->services_.navigator->pushScreen(QStringLiteral("search"), {}, [self] {
            if (self) self->setCanNavigate(true);
        });
        // When the push is refused, navigation is re-enabled here instead of waiting for the close
        // callback.
        if (!pushed) self->setCanNavigate(true);
    });
}

void CastMoviesScreen::openYoutubeTrailer()
{
    const CastMoviePtr movie = selectedMovie();
    if (!movie || !services_.openUrl) return;
    // An empty URL means the key or the base address did not make a usable web address, and
    // nothing opens.
    const QUrl url = ContentDetailScreen::trailerUrl(services_.trailerBaseUrl, movie->key);
    if (!url.isEmpty()) services_.openUrl(url);
}

void CastMoviesScreen::goBack()
{
    if (leaving_ || !canNavigate_) return;
    // leaving_ is set before the pop and never cleared, so later keys and actions are ignored
    // while the screen goes.
    leaving_ = true;
    if (services_.navigator) services_.navigator->pop();
}

bool CastMoviesScreen::handleKey(int key)
{
    // Returning true consumes every key while navigation is blocked.
    if (!canNavigate_ || leaving_) return true;
    const int count = movies_.count();
    switch (key) {
        case Qt::Key_Escape:
            goBack();
            return true;
        case Qt::Key_Down:
        case Qt::Key_Up:
        case Qt::Key_Tab:
            // Up, Down and Tab only bring focus back to the row: with nothing selected they pick
            // 0, otherwise they pick the current entry again.
            if (count > 0) selectMovie(std::max(0, selectedMovieIndex_));
            return true;
        case Qt::Key_Left: {
            // From no selection, Left goes to 0. From 0 the target is -1 and nothing moves.
            const int target = selectedMovieIndex_ < 0 ? 0 : selectedMovieIndex_ - 1;
            if (target >= 0 && target < count) selectMovie(target);
            return true;
        }
        case Qt::Key_Right: {
            // Right stops at the end: with 4 movies and index 3, the target 4 is out of range.
            const int target = selectedMovieIndex_ < 0 ? 0 : selectedMovieIndex_ + 1;
            if (target < count) selectMovie(target);
            return true;
        }
        case Qt::Key_Return:
        case Qt::Key_Enter:
            findMovie();
            return true;
        default:
            return false;
    }
}
