/*
 * Mirrors the episode state into the two list models. build() runs at construction and on every
 * stateChanged of the episode state. It regroups the episodes by season only when the episode
 * list's buffer or size changes, and it rebuilds the episode rows only when that grouping or the
 * wanted season changes. Selections are written to the episode state and read back from it through
 * seasonIndex() and episodeIndex(). Focus requests to the view are deferred through a single-shot
 * 50 ms timer that keeps only the latest request. The opening_ and leaving_ flags block keys and
 * navigation while a push or a pop is under way.
 */
#include "ui/detail/series_season_screen.h"

#include <QPointer>

#include <algorithm>
#include <utility>

#include "blocs/episodes/episodes_bloc.h"
#include "repositories/util_repository.h"
#include "ui/app_navigator.h"

namespace {

// The key of the rows shown when the series has episodes but no seasons.
const QString kEverySeason = QStringLiteral("*");

}  // namespace

SeriesSeasonScreen::SeriesSeasonScreen(ContentPtr series, SeasonServices services, QObject* parent)
    : ScreenViewModel(QStringLiteral("season"), QStringLiteral("../detail/SeriesSeasonScreen"), parent),
      series_(std::move(series)),
      services_(services),
      seasons_(this),
      episodes_(this)
{
    focusTimer_.setSingleShot(true);
    // The action is taken out before it runs, so it can arm a new one. A second focusLater()
    // within 50 ms replaces the first action, and only that second action fires.
    connect(&focusTimer_, &QTimer::timeout, this, [this] {
        if (auto action = std::exchange(pendingFocus_, {})) action();
    });
    if (services_.episodes) connect(services_.episodes, &BlocBase::stateChanged, this, &SeriesSeasonScreen::build);
    build();
}

SeriesSeasonScreen::~SeriesSeasonScreen() = default;

QString SeriesSeasonScreen::seasonWord() const
{
    return UtilRepository::getText(QStringLiteral("season"), QStringLiteral("Season"));
}

QString SeriesSeasonScreen::emptyText() const
{
    return UtilRepository::getText(QStringLiteral("no_episodes"), QStringLiteral("No episodes"));
}

int SeriesSeasonScreen::seasonIndex() const
{
    // Indexes at or past the count give -1, so with 3 seasons a stored index of 3 reads as none.
    if (!services_.episodes || seasons_.count() == 0) return -1;
    const int index = services_.episodes->state().selectedSeasonIndex;
    return index < seasons_.count() ? index : -1;
}

int SeriesSeasonScreen::episodeIndex() const
{
    if (!services_.episodes) return -1;
    const int index = services_.episodes->state().selectedEpisodeIndex;
    return index < episodes_.count() ? index : -1;
}

QHash<QString, QVector<int>> SeriesSeasonScreen::episodesBySeason(const EpisodeList& episodes)
{
    QHash<QString, QVector<int>> out;
    // Null episodes are skipped, but the positions stay those of the full list. For seasons
    // "1","2","1" the result is "1": [0, 2] and "2": [1].
    for (int i = 0; i < episodes.size(); ++i)
        if (const EpisodePtr& episode = episodes.at(i)) out[episode->season].append(i);
    return out;
}

void SeriesSeasonScreen::build()
{
    if (!services_.episodes) return;
    const EpisodesState& state = services_.episodes->state();
    // The detail screen empties the state before it asks for the series' details, and
    // fills it once they are there.
    const bool loading = state.status == EpisodesProcessStatus::LOADING ||
                         (state.status == EpisodesProcessStatus::INIT && state.episodes.isEmpty());
    const bool failed = state.status == EpisodesProcessStatus::FAILED;
    // Starts true when the loading or failed flag flipped, even if no list changed.
    bool listsChanged = loading != loading_ || failed != failed_;
    loading_ = loading;
    failed_ = failed;

    if (state.seasons != seasons_.seasons()) {
        seasons_.setSeasons(state.seasons);
        listsChanged = true;
    }
    // Identity is judged by the data pointer plus the size. Records marked in place keep both, so
    // they keep the grouping and fall to the marksChanged() branch below.
    const bool regroup = state.episodes.constData() != groupedList_ || state.episodes.size() != groupedSize_;
    if (regroup) {
        bySeason_ = episodesBySeason(state.episodes);
        groupedList_ = state.episodes.constData();
        groupedSize_ = state.episodes.size();
    }
    // Three outcomes: "*" when there are no seasons, the selected season's number, or an empty
    // string when the stored index matches no season. An empty string gives an empty episode list.
    QString wanted;
    if (seasons_.count() == 0) {
        wanted = kEverySeason;
    } else if (const SeasonPtr season = seasons_.at(state.selectedSeasonIndex)) {
        wanted = season->seasonNumber;
    }
    if (regroup || wanted != shownSeason_) {
        QVector<int> rows;
        if (wanted == kEverySeason) {
            rows.reserve(state.episodes.size());
            // Every non-null episode, in list order, for a series without seasons.
            for (int i = 0; i < state.episodes.size(); ++i)
                if (state.episodes.at(i)) rows.append(i);
        } else if (!wanted.isEmpty()) {
            rows = bySeason_.value(wanted);
        }
        shownSeason_ = wanted;
        episodes_.setRows(state.episodes, std::move(rows));
        listsChanged = true;
    } else if (state.status == EpisodesProcessStatus::WATCHED || state.status == EpisodesProcessStatus::LIKED) {
        // The records were marked in place (watched, favourite, a new resume position).
        episodes_.marksChanged();
    }
    // Without seasons the episodes are the only list the keys can work on.
    if (seasons_.count() == 0 && episodes_.count() > 0) isSeasonFocus_ = false;
    if (listsChanged) emit this->listsChanged();
    // Emitted on every state, since the stored selection may have moved even when no list did.
    emit selectionChanged();
}

void SeriesSeasonScreen::focusLater(bool season, int index)
{
    pendingFocus_ = [this, season, index] {
        if (season)
            emit seasonFocusRequested(index);
        else
            emit episodeFocusRequested(index);
    };
    // The view gets 50 ms to apply the selection and scroll before it is asked to focus.
    focusTimer_.start(50);
}

void SeriesSeasonScreen::selectSeason(int index)
{
    if (index < 0 || index >= seasons_.count() || !services_.episodes) return;
    // Only the episode state is told; seasonIndex() picks up the choice with its next state.
    services_.episodes->selectEpisode(true, index);
    isSeasonFocus_ = true;
    emit selectionChanged();
    // A new season brings new rows, so the episode list goes back to the top over 300 ms.
    emit episodeScrollRequested(0, 300);
    focusLater(true, index);
}

void SeriesSeasonScreen::selectEpisode(int index)
{
    if (index < 0 || index >= episodes_.count() || !services_.episodes) return;
    services_.episodes->selectEpisode(false, index);
    isSeasonFocus_ = false;
    emit selectionChanged();
    focusLater(false, index);
}

void SeriesSeasonScreen::onClickEpisode(int index)
{
    const EpisodePtr episode = episodes_.at(index);
    // opening_ stops a second click from pushing another player before the first push settles.
    if (!episode || !services_.episodes || opening_ || leaving_) return;
    services_.episodes->selectEpisode(false, index);
    if (!services_.navigator) return;
    opening_ = true;
    QPointer<SeriesSeasonScreen> self(this);
    const bool pushed = services_.navigator->pushScreen(
        QStringLiteral("player"),
        {{QStringLiteral("contentType"), QStringLiteral("episod")}, {QStringLiteral("id"), episode->id}}, [self] {
            // The QPointer lets the callback outlive the screen; it clears the flag only if the
            // screen still exists.
            if (self) self->opening_ = false;
        });
    // A refused push never calls back, so the flag is cleared here instead.
    if (!pushed) opening_ = false;
}

void SeriesSeasonScreen::goBack()
{
    if (leaving_ || opening_) return;
    leaving_ = true;
    // The stored selection goes back to the first season before the pop. leaving_ is never
    // cleared, because the screen is on its way out.
    if (services_.episodes) services_.episodes->selectEpisode(true, 0);
    if (services_.navigator) services_.navigator->pop();
}

bool SeriesSeasonScreen::handleKey(int key)
{
    // Every key is swallowed while a push or a pop is under way.
    if (leaving_ || opening_) return true;
    const int season = seasonIndex();
    const int episode = episodeIndex();
    // Both jumps land on the current entry of the list, or on 0 when none is selected, and do
    // nothing for an empty list.
    auto toSeasons = [&] {
        if (seasons_.count() > 0) selectSeason(std::max(0, season));
    };
    auto toEpisodes = [&] {
        if (episodes_.count() > 0) selectEpisode(std::max(0, episode));
    };
    switch (key) {
        case Qt::Key_Escape:
            goBack();
            return true;
        case Qt::Key_Down:
            if (isSeasonFocus_)
                selectSeason(season < 0 ? 0 : season + 1);
            else
                selectEpisode(episode < 0 ? 0 : episode + 1);
            return true;
        case Qt::Key_Up:
            if (isSeasonFocus_)
                selectSeason(season < 0 ? 0 : season - 1);
            else
                selectEpisode(episode < 0 ? 0 : episode - 1);
            return true;
        case Qt::Key_Left:
            toSeasons();
            return true;
        case Qt::Key_Right:
            toEpisodes();
            return true;
        case Qt::Key_Tab:
            if (isSeasonFocus_)
                toEpisodes();
            else
                toSeasons();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter opens an episode only when one is selected.
            if (episode >= 0) onClickEpisode(episode);
            return true;
        default:
            // Other keys are left for the caller.
            return false;
    }
}
