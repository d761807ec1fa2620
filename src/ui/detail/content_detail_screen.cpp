/*
 * Backs the movie or series detail screen. loadDetails starts up to two asynchronous lookups: the
 * cast, for a movie with a tmdb id, and the details reply, for either kind. Each answer reaches
 * applyCasts or applyDetails only if the screen still exists, and the reply is parsed on a worker
 * by readDetails. Keyboard focus is either on the button row, tracked by buttonIndex_, or on the
 * cast row, tracked by selectedCastIndex_ and isCastFocus_, and handleKey routes keys between the
 * two. A pending push or leaving blocks further navigation through canNavigate_ and leaving_.
 */
#include "ui/detail/content_detail_screen.h"
#include "ui/ui_text.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QPointer>

#include <algorithm>
#include <utility>
#include <QTimer>
#include <QtConcurrent>

#include <cmath>

#include "blocs/content/content_bloc.h"
#include "blocs/episodes/episodes_bloc.h"
#include "catalog/xtream_readers.h"
#include "core/text_util.h"
#include "platform/url_opener.h"
#include "repositories/content/content_repository.h"
#include "repositories/util_repository.h"
#include "ui/app_navigator.h"
#include "ui/dialog_service.h"

namespace {

using ui::text;

// The two lookups run on by themselves; each hands its answer to the screen if the screen
// still exists.
QCoro::Task<void> fetchCasts(QPointer<ContentDetailScreen> screen, ContentRepository* repository, QString tmdb)
{
    auto lookup = repository->getCasts(tmdb);
    CastList casts = co_await lookup;
    if (screen) screen->applyCasts(std::move(casts));
}

QCoro::Task<void> fetchDetails(QPointer<ContentDetailScreen> screen, ContentRepository* repository, ContentsType kind,
                               QString id, SessionPtr session)
{
    auto request = repository->getDetails(kind, id, std::move(session));
    const QByteArray reply = co_await request;
    // A destroyed screen skips the parse as well as the apply.
    if (!screen) co_return;
    // A series' reply carries every episode and can run to megabytes: read it on a worker.
    auto work = QtConcurrent::run([reply, kind] { return ContentDetailScreen::readDetails(view(reply), kind); });
    const DetailsReading reading = co_await work;
    // The screen is checked again because it may have closed during the parse.
    if (screen) screen->applyDetails(reply, reading);
}

}  // namespace

ContentDetailScreen::ContentDetailScreen(ContentsType contentType, ContentPtr content, DetailServices services,
                                         QObject* parent)
    : ScreenViewModel(QStringLiteral("detail"), QStringLiteral("../detail/ContentDetailScreen"), parent),
      contentType_(contentType == ContentsType::series ? ContentsType::series : ContentsType::movie),
      content_(content ? std::move(content) : std::make_shared<ContentModel>()),
      services_(std::move(services)),
      casts_(this)
{
    // Liked state, trailer and rating start from the catalogue record; only the trailer may later
    // be replaced by the details reply.
    liked_ = content_->liked;
    trailer_ = content_->trailer;
    starRating_ = starRatingOf(content_->rating);
    // The cast count drives castsChanged, so bindings refresh whenever a new lookup changes how
    // many casts there are.
    connect(&casts_, &CastListModel::countChanged, this, &ContentDetailScreen::castsChanged);
}

ContentDetailScreen::~ContentDetailScreen() = default;

QString ContentDetailScreen::contentTypeName() const
{
    return isMovie() ? QStringLiteral("movie") : QStringLiteral("series");
}

QString ContentDetailScreen::ratingText() const
{
    return QString::number(starRating_, 'f', 1);
}

QString ContentDetailScreen::dateAdded() const
{
    return dateAddedOf(content_->added);
}

QString ContentDetailScreen::detailsOutcome() const
{
    // Until a details reply has been applied the outcome is reported as none, whatever outcome_
    // holds.
    if (!detailsRead_) return QStringLiteral("none");
    switch (outcome_) {
        case DetailsReading::Outcome::Empty:
            return QStringLiteral("empty");
        case DetailsReading::Outcome::NoInfo:
            return QStringLiteral("noInfo");
        case DetailsReading::Outcome::Info:
            return QStringLiteral("info");
        case DetailsReading::Outcome::Unreadable:
            return QStringLiteral("unreadable");
    }
    return QString();
}

QString ContentDetailScreen::watchText() const
{
    return isMovie() ? text("watch_now", "Watch Now") : text("watch_season", "Watch Season");
}

QString ContentDetailScreen::trailerText() const
{
    return text("trailer", "Trailer");
}

QString ContentDetailScreen::castHeading() const
{
    return text("cast", "Cast:");
}

// --- reading ----------------------------------------------------------------------------

DetailsReading ContentDetailScreen::readDetails(std::string_view reply, ContentsType kind)
{
    DetailsReading reading;
    // An empty reply returns the default reading with no fields filled.
    if (reply.empty()) return reading;
    auto info = tavlo::xtream::readDetailsInfo(reply, kind);
    // A reply the reader cannot parse is Unreadable, and a parsed reply without info is NoInfo.
    // Only Info carries the plot, trailer, backdrop and release date.
    if (!info) {
        reading.outcome = DetailsReading::Outcome::Unreadable;
        return reading;
    }
    if (!info->hasInfo) {
        reading.outcome = DetailsReading::Outcome::NoInfo;
        return reading;
    }
    reading.outcome = DetailsReading::Outcome::Info;
    reading.plot = info->plot;
    reading.trailer = info->trailer;
    reading.backdrop = info->backdrop;
    reading.releaseDate = info->releaseDate;
    return reading;
}

QUrl ContentDetailScreen::trailerUrl(const QString& baseUrl, const QString& trailer)
{
    const QString id = trailer.trimmed();
    // A blank trailer gives an empty URL, which callers treat as no trailer.
    if (id.isEmpty()) return {};
    // A full address is used as given, but only when it is a web address.
    if (id.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        id.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        const QUrl given(id, QUrl::StrictMode);
        return platform::isWebAddress(given) ? given : QUrl();
    }
    QUrl url(baseUrl.trimmed(), QUrl::StrictMode);
    if (!platform::isWebAddress(url)) return {};
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/'))) path.chop(1);
    url.setPath(path + QStringLiteral("/watch"));
    // The id is a query value: every delimiter in it is escaped, so it cannot add
    // parameters or a fragment of its own.
    url.setQuery(QStringLiteral("v=") + QString::fromLatin1(QUrl::toPercentEncoding(id)), QUrl::StrictMode);
    // Any fragment carried over from the base address is cleared.
    url.setFragment(QString());
    return url;
}

double ContentDetailScreen::starRatingOf(const QString& rating)
{
    bool ok = false;
    const double value = rating.trimmed().toDouble(&ok);
    // Unparsable, infinite or NaN ratings give 0.
    if (!ok || !std::isfinite(value)) return 0.0;
    // The rating is halved and clamped to 0 to 5, so "7.4" gives 3.7, "12" gives 5.0 and "-3"
    // gives 0.0.
    return std::clamp(value / 2.0, 0.0, 5.0);
}

QString ContentDetailScreen::dateAddedOf(const QString& added)
{
    bool ok = false;
    // added holds epoch seconds as text; text that is not an integer gives an empty string.
    const qint64 seconds = added.trimmed().toLongLong(&ok);
    // Beyond a few thousand years QDateTime has no date to show.
    if (!ok || seconds < -62135596800LL || seconds > 253402300799LL) return QString();
    // The result is the translated label followed by the day in local time, formatted dd/MM/yyyy.
    const QDateTime at = QDateTime::fromSecsSinceEpoch(seconds).toLocalTime();
    return text("date_added", "Date Added") + QLatin1Char(' ') + at.toString(QStringLiteral("dd/MM/yyyy"));
}

// --- loading ----------------------------------------------------------------------------

void ContentDetailScreen::setLoading(bool loading)
{
    if (isLoading_ == loading) return;
    isLoading_ = loading;
    emit loadingChanged();
}

void ContentDetailScreen::loadDetails()
{
    // This runs once per screen, and later calls do nothing even if the first lookup failed.
    if (loadStarted_) return;
    loadStarted_ = true;
    // An M3U playlist has nothing to ask: the record is all there is. Its series carries
    // its own seasons and episodes, handed to the episode state here as well, so the
    // seasons are right however the screen was reached (the search screen opens it
    // directly).
    if (services_.m3uPlaylist) {
        if (!isMovie() && services_.episodes) services_.episodes->loadEpisodes(content_, QByteArray());
        return;
    }
    // Without a repository the screen stays as constructed: no loading state and no toast.
    if (!services_.repository) return;
    setLoading(true);
    QPointer<ContentDetailScreen> self(this);
    if (isMovie() && !content_->tmdb.toString().trimmed().isEmpty()) {
        // castLoading_ is raised and announced before the lookup so the cast row can show
        // progress; applyCasts lowers it.
        castLoading_ = true;
        emit castsChanged();
        fetchCasts(self, services_.repository, content_->tmdb.toString().trimmed());
    }
    // The previous series' episodes must not show while this one's are on their way.
    if (!isMovie() && services_.episodes) services_.episodes->clear();
    // For a series this same reply later feeds the episode state in applyDetails.
    fetchDetails(self, services_.repository, contentType_, content_->id, services_.session);
}

void ContentDetailScreen::applyCasts(CastList casts)
{
    castLoading_ = false;
    casts_.setCasts(std::move(casts));
    // A selection past the new list is dropped, so index 4 with only 3 casts returns the keyboard
    // to the buttons.
    if (selectedCastIndex_ >= casts_.count()) {
        selectedCastIndex_ = -1;
        isCastFocus_ = false;
        emit castSelectionChanged();
    }
    emit castsChanged();
}

void ContentDetailScreen::applyDetails(const QByteArray& reply, const DetailsReading& reading)
{
    detailsRead_ = true;
    outcome_ = reading.outcome;
    // The raw reply goes to the episode state whatever the outcome, so a series with an unreadable
    // reply still gets a load call.
    if (!isMovie() && services_.episodes) services_.episodes->loadEpisodes(content_, reply);
    if (reading.outcome == DetailsReading::Outcome::Info) {
        plot_ = reading.plot;
        backdrop_ = reading.backdrop;
        releaseDate_ = reading.releaseDate;
        // A reply without a trailer keeps the one the catalogue gave.
        if (!reading.trailer.trimmed().isEmpty()) trailer_ = reading.trailer;
    }
    // detailsChanged fires for every outcome, so the view can read detailsOutcome even when no
    // field changed.
    emit detailsChanged();
    setLoading(false);
    // Empty and Unreadable replies also raise a toast; NoInfo counts as a normal answer and raises
    // none.
    if (reading.outcome == DetailsReading::Outcome::Empty || reading.outcome == DetailsReading::Outcome::Unreadable) {
        if (services_.dialogs) services_.dialogs->showToast(QStringLiteral("Failed to load the details"), std::nullopt);
    }
}

// --- actions ----------------------------------------------------------------------------

void ContentDetailScreen::setCanNavigate(bool can)
{
    if (canNavigate_ == can) return;
    canNavigate_ = can;
    emit canNavigateChanged();
}

void ContentDetailScreen::push(const QString& screen, const QVariantMap& args)
{
    // Pushing is blocked while another push is pending or the screen is leaving, and stays blocked
    // until the navigator calls back.
    if (!canNavigate_ || leaving_ || !services_.navigator) return;
    setCanNavigate(false);
    QPointer<ContentDetailScreen> self(this);
    const bool pushed = services_.navigator->pushScreen(screen, args, [self] {
        if (self) self->setCanNavigate(true);
    });
    // A refused push re-enables navigation at once.
    if (!pushed) setCanNavigate(true);
}

void ContentDetailScreen::goToNext()
{
    if (isMovie())
        push(QStringLiteral("player"),
             {{QStringLiteral("contentType"), QStringLiteral("movie")}, {QStringLiteral("id"), content_->id}});
    else
        push(QStringLiteral("season"), {{QStringLiteral("id"), content_->id}});
}

void ContentDetailScreen::selectCast(int index, bool willScroll)
{
    if (index < 0 || index >= casts_.count()) return;
    selectedCastIndex_ = index;
    isCastFocus_ = true;
    emit castSelectionChanged();
    // Only callers that pass willScroll ask the view to scroll; handleKey always passes it.
    if (willScroll) emit castScrollRequested(index, 200);
    QPointer<ContentDetailScreen> self(this);
    // The delayed focus is dropped if the selection moved or the row was left in the meantime, so
    // two quick Right presses focus only the last cast.
    QTimer::singleShot(50, this, [self, index] {
        if (self && self->isCastFocus_ && self->selectedCastIndex_ == index) emit self->castFocusRequested(index);
    });
}

void ContentDetailScreen::leaveCastRow()
{
    // With neither focus nor a selection on the row there is nothing to leave, and no signals are
    // emitted.
    if (!isCastFocus_ && selectedCastIndex_ == -1) return;
    isCastFocus_ = false;
    selectedCastIndex_ = -1;
    emit castSelectionChanged();
    emit castFocusLeft();
}

void ContentDetailScreen::onClickCast(int index)
{
    const CastPtr cast = casts_.at(index);
    // A cast without an id cannot be looked up, so no screen is pushed.
    if (!cast || cast->id.isEmpty()) return;
    push(QStringLiteral("castMovies"), {{QStringLiteral("castId"), cast->id}, {QStringLiteral("name"), cast->name}});
}

void ContentDetailScreen::onLike()
{
    // The local state flips and the view updates before the content state records the change.
    liked_ = !liked_;
    emit likedChanged();
    if (services_.content) services_.content->liked(contentType_, content_->id, liked_);
    if (services_.dialogs)
        services_.dialogs->showToast(
            liked_ ? QStringLiteral("Added to favorite") : QStringLiteral("Removed from favorite"), 50);
}

void ContentDetailScreen::openYoutubeTrailer()
{
    const QUrl url = trailerUrl(services_.trailerBaseUrl, trailer_);
    // A trailer that cannot be opened is passed over.
    if (url.isEmpty() || !services_.openUrl) return;
    services_.openUrl(url);
}

void ContentDetailScreen::goBack()
{
    if (leaving_ || !canNavigate_) return;
    leaving_ = true;
    // A series clears the shared episode state so the next series screen does not start with these
    // episodes.
    if (!isMovie() && services_.episodes) services_.episodes->clear();
    if (services_.navigator) services_.navigator->pop();
}

void ContentDetailScreen::moveButton(int step)
{
    int to = buttonIndex_ + step;
    // The trailer button is skipped when there is no trailer, taking one more step in the same
    // direction; a move past either end is ignored.
    if (to == TrailerButton && !hasTrailer()) to += step;
    if (to < WatchButton || to > FavoriteButton) return;
    buttonIndex_ = to;
    emit castSelectionChanged();
}

void ContentDetailScreen::pressButton()
{
    // A trailer that went away while its button had the keyboard: Watch acts.
    if (buttonIndex_ == TrailerButton && hasTrailer())
        openYoutubeTrailer();
    else if (buttonIndex_ == FavoriteButton)
        onLike();
    else
        goToNext();
}

bool ContentDetailScreen::handleKey(int key)
{
    // While a pushed screen is open (or leaving) the keys are not this screen's.
    if (!canNavigate_ || leaving_) return key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter;
    // The cast row exists only for a movie with at least one cast.
    const bool castRow = isMovie() && casts_.count() > 0;
    // The keyboard is on the button row (Watch, Trailer, favourite) or on the cast row.
    const bool onCast = castRow && isCastFocus_;
    switch (key) {
        case Qt::Key_Escape:
            goBack();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // On the cast row, Enter opens the selected cast's movies; with no cast selected it
            // does nothing.
            if (onCast && selectedCastIndex_ >= 0)
                onClickCast(selectedCastIndex_);
            else if (!onCast)
                pressButton();
            return true;
        case Qt::Key_Down:
            // Down from the buttons enters the cast row at the kept selection, or at 0 when the
            // index is -1.
            if (castRow && !onCast) selectCast(std::max(0, selectedCastIndex_), true);
            return isMovie();  // a series has no row below the buttons
        case Qt::Key_Up:
            if (isCastFocus_) leaveCastRow();
            return isMovie();
        // On the buttons, Left and Right move between them; on the cast row they step one cast at
        // a time and stop at either end.
        case Qt::Key_Left:
            if (!onCast)
                moveButton(-1);
            else if (selectedCastIndex_ > 0)
                selectCast(selectedCastIndex_ - 1, true);
            return true;
        case Qt::Key_Right:
            if (!onCast)
                moveButton(+1);
            else if (selectedCastIndex_ + 1 < casts_.count())
                selectCast(selectedCastIndex_ + 1, true);
            return true;
        case Qt::Key_Tab:
            // Tab switches between the two rows; for a series it is left unconsumed.
            if (isCastFocus_)
                leaveCastRow();
            else if (castRow)
                selectCast(std::max(0, selectedCastIndex_), true);
            return isMovie();
        default:
            return false;
    }
}
