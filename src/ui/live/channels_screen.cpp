/*
 * Drives the live-channels screen: it mirrors a content bloc's state into category, channel and
 * programme list models, keeps one ChannelPlayer preview for the selected channel, and routes
 * keyboard and pointer input. build() runs on each bloc state change and refreshes marks,
 * categories and the selected category. requestRows() then compares a RowsKey to decide whether
 * channel rows or category counts must be chosen again, inline for small lists or on a worker for
 * large ones, with a generation counter that drops stale results. Selecting a channel clears the
 * programme window and rebuilds the player, and getPrograms fetches a new window guarded by a
 * token. Focus requests are deferred through a 50 ms single-shot timer.
 */
#include "ui/live/channels_screen.h"
#include "ui/ui_text.h"

#include "ui/input/input_adapter.h"

#include <QtConcurrent>

#include "blocs/content/content_bloc.h"
#include "core/future_util.h"
#include "core/let_go.h"
#include "repositories/content/content_repository.h"
#include "repositories/storage_repository.h"
#include "repositories/util_repository.h"
#include "ui/app_navigator.h"
#include "ui/dialog_service.h"
#include "ui/player/playback_engine.h"

namespace {

using ui::text;

bool adult(const QString& title)
{
    // Decides whether a PIN dialog guards a category or channel with this title.
    return UtilRepository::isAdult(title);
}

// The rows of a channel list and, when asked, the counts per category.
struct RowsResult {
    // Indexes into the source channel list, in display order.
    QVector<int> rows;
    // Set only when the counts were asked for, so the category model keeps its old counts
    // otherwise.
    std::optional<CategoryCounts> counts;
};

// Fetches a channel's guide and hands the window to the screen, if it still exists and
// still shows that channel.
QCoro::Task<void> fetchPrograms(QPointer<ChannelsScreen> screen, ContentRepository* repository, ChannelPtr channel,
                                SessionPtr session, std::function<void(const ProgramsResult&)> apply)
{
    // The coroutine suspends here, and the screen may be destroyed before the reply, so the
    // QPointer is checked after resuming. apply does the token and channel checks.
    ProgramsResult result = co_await repository->programsOf(channel, std::move(session));
    if (!screen) co_return;
    apply(result);
}

}  // namespace

ChannelsScreen::ChannelsScreen(ChannelsInputs inputs, ChannelsServices services, QObject* parent)
    : QObject(parent),
      inputs_(std::move(inputs)),
      services_(std::move(services)),
      categories_(this),
      channels_(this),
      programs_(this)
{
    // Copied because the screen toggles it as tiles open and close.
    isChannelCategoryOpen_ = inputs_.isChannelCategoryOpen;
    // Without a util service, times fall back to a 24-hour HH:mm format.
    programs_.formatTime = [util = services_.util](const QDateTime& time) {
        return util ? util->formatTime(time) : time.toString(QStringLiteral("HH:mm"));
    };
    // Each restart within 50 ms replaces pendingFocus_, so only the latest request runs.
    focusTimer_.setSingleShot(true);
    connect(&focusTimer_, &QTimer::timeout, this, [this] {
        // std::exchange clears the slot before the action runs, so an action that schedules
        // another focus is not wiped out.
        if (auto action = std::exchange(pendingFocus_, {})) action();
    });
    connect(&channels_, &ChannelListModel::countChanged, this, &ChannelsScreen::channelCountChanged);
    if (inputs_.player) {
        connect(inputs_.player, &PlaybackEngine::playingChanged, this, &ChannelsScreen::playingChanged);
    }
    // Each bloc state change rebuilds the screen.
    if (services_.content) connect(services_.content, &BlocBase::stateChanged, this, &ChannelsScreen::build);
    if (services_.repository) {
        GuideEvents* guide = services_.repository->guideEvents();
        // A guide that arrives later fills the preview's empty window.
        connect(guide, &GuideEvents::ready, this, [this] {
            // Fills only an empty window. Bumping the token discards any reply still in flight,
            // and clearing programsLoaded_ lets getPrograms fetch again.
            if (programs_.count() > 0) return;
            programsLoaded_ = false;
            ++programsToken_;
            getPrograms();
        });
        connect(guide, &GuideEvents::progress, this, &ChannelsScreen::guideStatusChanged);
        connect(guide, &GuideEvents::loadingChanged, this, &ChannelsScreen::guideStatusChanged);
    }
    // First build from whatever state the bloc already holds.
    build();
}

QString ChannelsScreen::guideStatus() const
{
    GuideEvents* guide = services_.repository ? services_.repository->guideEvents() : nullptr;
    // An empty string hides the status when no guide is loading.
    if (!guide || !guide->loading()) return QString();
    const QString text =
        UtilRepository::getText(QStringLiteral("loading_guide"), QStringLiteral("Loading programme guide…"));
    if (guide->bytesRead() <= 0) return text;
    // For example, 3670016 bytes read gives "… 3.5 MB".
    return text + QStringLiteral(" %1 MB").arg(double(guide->bytesRead()) / (1024 * 1024), 0, 'f', 1);
}

// player_ is a QPointer, so a player already destroyed makes this a delete of null.
ChannelsScreen::~ChannelsScreen()
{
    // The frame owns the engine; the preview only lets go of it.
    delete player_.data();
}

QString ChannelsScreen::favoriteText() const
{
    // Follows the selected channel's liked mark; build emits selectedChannelChanged after mark
    // changes so QML re-reads this text.
    return selectedChannelLiked() ? text("remove_favorites", "Remove from Favorite")
                                  : text("add_to_favorite", "Add to Favorite");
}

QString ChannelsScreen::catchUpText() const
{
    // Localised through ui::text with an English fallback.
    return text("catch_up", "Catch Up");
}

QString ChannelsScreen::guideText() const
{
    return text("tv_guide", "TV Guide");
}

bool ChannelsScreen::playing() const
{
    // False when the screen was given no engine.
    return inputs_.player && inputs_.player->isPlaying();
}

void ChannelsScreen::setLoading(bool loading)
{
    // Emits only on a real change; listsChanged also reports changes to the full category list.
    if (loading_ == loading) return;
    loading_ = loading;
    emit listsChanged();
}

void ChannelsScreen::setWindowHeight(int height)
{
    // Only crossing the threshold emits: 720 counts as small, 721 as large.
    const bool large = height > 720;  // a drawing area taller than the fixed window
    if (large == isLargeWindow_) return;
    isLargeWindow_ = large;
    emit layoutChanged();
}

// --- building the lists -----------------------------------------------------------------

void ChannelsScreen::buildCategories(const ContentState& state)
{
    const SessionPtr& session = services_.player.session;
    // Categories the session hides are dropped from both lists.
    const QStringList locked = session ? session->hiddenCategoryIds(ContentsType::channel) : QStringList{};
    const QSet<QString> lockedIds(locked.begin(), locked.end());
    CategoryList all;
    CategoryList shown;
    // Tiles are filtered only in the grid of categories with no category open and a non-empty
    // search. The match is a case-insensitive substring, so "spo" keeps "Sports".
    const bool filterTiles = inputs_.isGridLayout && !isChannelCategoryOpen_ && !state.searchTitle.isEmpty();
    for (const CategoryPtr& category : state.channelCategories) {
        if (!category || lockedIds.contains(category->id)) continue;
        all.append(category);
        if (filterTiles && !category->title.toLower().contains(state.searchTitle.toLower())) continue;
        shown.append(category);
    }
    // Compared before the move, which empties the local list.
    const bool changedAll = all != categoriesAll_;
    categoriesAll_ = std::move(all);
    // The model is replaced only when the shown list differs, so an unchanged search does not
    // reset the view. The counts start empty with the new list.
    if (shown != categories_.categories()) categories_.setCategories(std::move(shown), CategoryCounts{});
    // listsChanged fires only when the unfiltered list changed.
    if (changedAll) emit listsChanged();
}

void ChannelsScreen::build()
{
    ContentBloc* content = services_.content;
    if (!content) return;
    const ContentState& state = content->state();
    setLoading(state.status == ContentProcessStatus::LOADING);
    // While the bloc loads, nothing else is built and the models keep their previous content.
    if (loading_) return;
    if (state.status == ContentProcessStatus::LIKED || state.status == ContentProcessStatus::WATCHED ||
        state.status == ContentProcessStatus::CLEARED) {
        // marksGeneration_ enters the row key of the recent and favourites categories, so those
        // rows are chosen again.
        ++marksGeneration_;
        // A mark replaces records with changed copies at their positions (the list keeps
        // its size and order): the rows shown stay valid, so the model takes the new list
        // without choosing its rows again or resetting the view. Only while the model
        // shows the list the rows were chosen from and no newer choice is on its way.
        const bool shownIsCurrent = !filtering() && channels_.source().constData() == rowsKey_.channels;
        // When the model accepts the new list in place, the key is moved to that list's data and
        // size, so requestRows does not treat the new list identity as a change of rows.
        if (shownIsCurrent && channels_.marksChanged(state.channels)) {
            rowsKey_.channels = state.channels.constData();
            rowsKey_.size = state.channels.size();
        } else {
            // Otherwise the model only refreshes the marks of the list it already holds.
            channels_.marksChanged();
        }
        // The selected channel's marks are read from its copy (the selection itself,
        // which the player and the programme loads compare by identity, stays).
        selectedMarks_ = recordOf(state.channels, selectedChannel_);
        emit selectedChannelChanged();  // the favourite button's text
    }

    buildCategories(state);

    const int categoryIndex = state.selectedChannelCategoryIndex;
    const int channelIndex = state.selectedChannelIndex;
    const int shownCount = categories_.count();
    CategoryPtr selected;
    if (shownCount > 0) {
        // With index -1, three shown categories select index 1 and a single one selects 0. An
        // index such as 7 with three shown falls back to 0.
        if (categoryIndex == -1)
            selected = categories_.at(shownCount == 1 ? 0 : 1);
        else if (categoryIndex >= shownCount || categoryIndex < 0)
            selected = categories_.at(0);
        else
            selected = categories_.at(categoryIndex);
    }
    // selectionChanged fires only when an index or the chosen category object moved.
    const bool selectionMoved =
        categoryIndex != categoryIndex_ || channelIndex != channelIndex_ || selected != selectedCategory_;
    categoryIndex_ = categoryIndex;
    channelIndex_ = channelIndex;
    selectedCategory_ = selected;
    if (selectionMoved) emit selectionChanged();

    // Always called; requestRows returns early when nothing changed.
    requestRows();
}

ChannelPtr ChannelsScreen::recordOf(const ChannelList& channels, const ChannelPtr& channel) const
{
    if (!channel) return nullptr;
    // Where the selected row shows it, in a list that keeps its positions; else a walk.
    const int row = channelIndex_;
    // The fast path uses the displayed row's mapping: if row 2 maps to source index 15 and that
    // record has the same id, it is returned. Otherwise a linear scan runs.
    if (row >= 0 && row < channels_.count()) {
        const int i = channels_.rows().at(row);
        if (i >= 0 && i < channels.size() && channels.at(i) && channels.at(i)->id == channel->id) return channels.at(i);
    }
    for (const ChannelPtr& candidate : channels) {
        if (candidate && candidate->id == channel->id) return candidate;
    }
    return nullptr;
}

void ChannelsScreen::requestRows()
{
    const ContentState& state = services_.content->state();
    RowsKey key;
    // A list's identity is its data pointer and size. A new list from the bloc counts as a change
    // even if its contents are equal.
    key.channels = state.channels.constData();
    key.size = state.channels.size();
    key.categoryId = selectedCategory_ ? selectedCategory_->id : QString();
    // The list layout filters channels by the search text, and so does an open category
    // of the grid; the grid of categories filters its tiles instead.
    const bool searchChannels = !inputs_.isGridLayout || isChannelCategoryOpen_;
    key.search = searchChannels ? state.searchTitle : QString();
    key.sort = services_.storage ? services_.storage->getCoreData(QStringLiteral("sort-channel-type")) : QString();
    // Marks matter only for recent and favourites. Other categories use 0, so liking a channel
    // does not choose their rows again.
    const bool byMarks = key.categoryId == QLatin1String("recent") || key.categoryId == QLatin1String("favorites");
    key.marks = byMarks ? marksGeneration_ : 0;
    // Counts depend only on the list identity and the marks generation, not on category, search or
    // sort.
    const bool needCounts =
        key.channels != countedChannels_ || key.size != countedSize_ || marksGeneration_ != countedMarks_;
    if (key == rowsKey_ && !needCounts) return;

    // Rows are needed when any part of the key differs, such as category, search, sort, list or
    // marks.
    const bool needRows = !(key == rowsKey_);
    rowsKey_ = key;
    if (needCounts) {
        countedChannels_ = key.channels;
        countedSize_ = key.size;
        countedMarks_ = marksGeneration_;
    }

    ChannelRowsQuery query;
    query.categoryId = key.categoryId;
    query.search = key.search;
    query.sort = key.sort;
    // The recent category needs the session's watched ids to choose its rows.
    if (query.categoryId == QLatin1String("recent") && services_.player.session) {
        const QStringList watched = services_.player.session->watchedIds(ContentsType::channel);
        query.watched = QSet<QString>(watched.begin(), watched.end());
    }
    ChannelList source = state.channels;  // not const: the row callback lets go of its copy
    // The generation is bumped only for new rows. A counts-only pass reuses it and applies no
    // rows.
    const quint64 generation = needRows ? ++filterGeneration_ : filterGeneration_;
    // Lets the view know a new choice of rows is pending.
    if (needRows) emit filteringChanged();

    // Captures only copies, so it can run on a worker thread without touching the screen. An empty
    // category id leaves the rows empty.
    auto work = [source, query, needRows, needCounts]() {
        RowsResult result;
        if (needRows && !query.categoryId.isEmpty()) result.rows = channelRows(source, query);
        if (needCounts) result.counts = channelCounts(source);
        return result;
    };
    auto apply = [this, generation, source, needRows](RowsResult result) mutable {
        const tavlo::LetGoOnExit letGo(source);  // the state may have moved on to another list
        if (result.counts) categories_.setCounts(std::move(*result.counts));
        if (needRows) applyRows(generation, source, std::move(result.rows));
    };
    // Lists up to kInlineRows are handled synchronously and return before the worker path.
    if (source.size() <= kInlineRows) {
        apply(work());
        return;
    }
    // Large catalogues: the rows are chosen on a worker; the view keeps the old rows
    // until the new ones arrive whole.
    whenFinished(QtConcurrent::run(work), this, apply);
}

void ChannelsScreen::applyRows(quint64 generation, const ChannelList& source, QVector<int> rows)
{
    // A result from generation 5 that arrives after a request bumped the counter to 6 is dropped.
    if (generation != filterGeneration_) return;  // a newer selection is on its way
    channels_.setRows(source, std::move(rows));
    // Recording the applied generation and emitting again lets the view see that the pending
    // choice has arrived.
    appliedGeneration_ = generation;
    emit filteringChanged();
    afterRows();
}

void ChannelsScreen::afterRows()
{
    // Runs only once, on the first rows that arrive after categories exist.
    if (!isFirstBuild_ || categoriesAll_.isEmpty()) return;
    isFirstBuild_ = false;
    if (channels_.count() == 0) return;
    // The remembered channel, or the first one.
    const int index = channelIndex_ < 0 || channelIndex_ >= channels_.count() ? 0 : channelIndex_;
    setSelectedChannel(channels_.at(index));
    getPrograms();
}

// --- the selected channel and its player ---------------------------------------------------

void ChannelsScreen::setSelectedChannel(ChannelPtr channel)
{
    const bool changed = channel != selectedChannel_;
    selectedChannel_ = std::move(channel);
    // Each selection clears the programme window and bumps the token, so a late reply for the
    // previous channel is ignored.
    currentProgram_.reset();
    programs_.setPrograms({});
    programsLoaded_ = false;
    ++programsToken_;
    if (changed) emit selectedChannelChanged();
    // Called even when the channel did not change; updatePlayer itself decides whether a rebuild
    // is needed.
    updatePlayer();
}

void ChannelsScreen::updatePlayer()
{
    const bool wanted = selectedChannel_ != nullptr;
    // The player is kept only for the same channel object in the same full-screen mode.
    const bool same =
        player_ && wanted && player_->channel() == selectedChannel_ && playerFullScreen_ == isFullScreenPlayer_;
    if (same) return;
    // The old player is held raw while the QPointer is cleared. It is deleted with deleteLater
    // after playerChanged, so QML can drop its reference first.
    ChannelPlayer* old = player_.data();
    player_ = nullptr;
    if (wanted) {
        ChannelPlayerOptions options;
        options.contentType = ContentsType::channel;
        // Autoplay is off while a catch-up or guide page has paused the preview.
        options.autoPlay = isPreviewPlaying_;
        // The engine comes from the inputs and is shared with the frame, not owned by this player.
        options.ownsPlayer = false;
        QPointer<ChannelsScreen> self(this);
        // Only the full-screen player gets a close action, which returns to the preview.
        if (isFullScreenPlayer_)
            options.onClose = [self] {
                if (self) self->leaveFullScreen();
            };
        options.onSkip = [self](bool next) {
            if (self) self->onSkip(next);
        };
        player_ = new ChannelPlayer(inputs_.player, selectedChannel_, std::move(options), services_.player, this);
        connect(player_, &ChannelPlayer::pictureStarted, this, [this] {
            // keyClock_ starts on each key. The first picture after a key records the zap time in
            // ms and invalidates the clock, so pictures that no key caused are not measured.
            if (!keyClock_.isValid()) return;
            zapMs_ = int(keyClock_.elapsed());
            keyClock_.invalidate();
            emit zapMeasured();
        });
        playerFullScreen_ = isFullScreenPlayer_;
        // The same channel between the preview and full screen: a channel that could not
        // be played still says so (the engine is not opened again for it).
        // A mark (watched, favourite) replaces the record with a copy, so the channel is
        // compared by id.
        if (old && old->failed() && old->channel() && old->channel()->id == selectedChannel_->id)
            player_->showFailure(old->failureReason());
    }
    emit playerChanged();
    if (old) old->deleteLater();
}

void ChannelsScreen::enterFullScreen()
{
    // Cleared even when already in full screen, so goBack does not leave the section;
    // leaveFullScreen sets it again.
    canLeave_ = false;
    if (isFullScreenPlayer_) return;
    isFullScreenPlayer_ = true;
    // The preview buttons lose their focus when the player fills the screen.
    setPreviewButton(NoPreviewButton);
    updatePlayer();
    emit layoutChanged();
    if (inputs_.onFullScreen) inputs_.onFullScreen(true);
}

void ChannelsScreen::leaveFullScreen()
{
    canLeave_ = true;
    if (!isFullScreenPlayer_) return;
    isFullScreenPlayer_ = false;
    updatePlayer();
    emit layoutChanged();
    if (inputs_.onFullScreen) inputs_.onFullScreen(false);
    // Focus returns to the side that had it, at its remembered index.
    focusLater(isCategoryFocus_, isCategoryFocus_ ? categoryIndex_ : channelIndex_);
}

void ChannelsScreen::getPrograms()
{
    // No fetch when a window is loaded, no channel is selected, or there is no repository.
    if (programsLoaded_ || !selectedChannel_ || !services_.repository) return;
    const quint64 token = programsToken_;
    ChannelPtr channel = selectedChannel_;
    QPointer<ChannelsScreen> self(this);
    fetchPrograms(self, services_.repository, channel, services_.player.session,
                  [self, token, channel](const ProgramsResult& result) {
                      ChannelsScreen* screen = self.data();
                      // The reply is dropped if the screen is gone, the token was bumped, or
                      // another channel object is now selected.
                      if (!screen || token != screen->programsToken_ || channel != screen->selectedChannel_) return;
                      if (!result.programs || !result.currentProgram) {
                          // A reply without a guide: nothing to show, and nothing to fetch again.
                          screen->programsLoaded_ = true;
                          return;
                      }
                      const ProgramList& list = *result.programs;
                      // Matched by identity first. The id fallback keeps the last item with that
                      // id, because the loop does not stop early.
                      qsizetype at = list.indexOf(result.currentProgram);
                      if (at < 0) {
                          for (qsizetype i = 0; i < list.size(); ++i)
                              if (list.at(i) && list.at(i)->id == result.currentProgram->id) at = i;
                      }
                      if (at < 0) return;  // an unusable reply: the next selection fetches again
                      // Up to four programmes from the current one: a list of 10 with the current
                      // at index 8 gives 2.
                      const ProgramList window = list.mid(at, std::min<qsizetype>(4, list.size() - at));
                      // The window is also stored on the channel record.
                      channel->programs = std::make_shared<const ProgramList>(window);
                      screen->currentProgram_ = result.currentProgram;
                      screen->programs_.setPrograms(window, result.currentProgram->id);
                      screen->programsLoaded_ = true;
                      // The control bar re-reads the channel's programme info.
                      if (screen->player_) screen->player_->controlBar()->refreshChannelInfo();
                  });
}

// --- operations --------------------------------------------------------------------------

void ChannelsScreen::focusLater(bool category, int index)
{
    // Replaces any pending action, so only the latest focus request is emitted.
    pendingFocus_ = [this, category, index] {
        if (category)
            emit categoryFocusRequested(index);
        else
            emit channelFocusRequested(index);
    };
    focusTimer_.start(50);
}

void ChannelsScreen::selectCategory(int index, bool isKeyboard, bool willScroll)
{
    // The bloc records the category selection first; the rebuild follows from its state change.
    if (services_.content) services_.content->selectChannel(true, index);
    bool focusCategories = true;
    // In the grid, a tile opened with the pointer opens the category immediately.
    if (inputs_.isGridLayout && !isKeyboard) {
        // A tile opened with the pointer shows its channels, and the keys work on them.
        isChannelCategoryOpen_ = true;
        focusCategories = false;
        emit layoutChanged();
        if (inputs_.onCategoryOpen) inputs_.onCategoryOpen(true);
        build();
    }
    // A category change empties the programme window and invalidates any reply in flight.
    currentProgram_.reset();
    programs_.setPrograms({});
    programsLoaded_ = false;
    ++programsToken_;
    isCategoryFocus_ = focusCategories;
    previewButton_ = NoPreviewButton;
    emit selectionChanged();
    pendingFocus_ = [this, index, willScroll, focusCategories] {
        // The list layout scrolls the channel list back to the top before focusing.
        if (!inputs_.isGridLayout) emit channelScrollRequested(0, 100);
        if (willScroll) emit categoryScrollRequested(index, 100);
        if (focusCategories)
            emit categoryFocusRequested(index);
        else
            emit channelFocusRequested(std::max(0, channelIndex_));
    };
    focusTimer_.start(50);
}

void ChannelsScreen::selectChannel(int index)
{
    isCategoryFocus_ = false;
    previewButton_ = NoPreviewButton;
    // Selecting the channel that is already selected opens it in full screen.
    if (index == channelIndex_) {
        emit selectionChanged();
        enterFullScreen();
    } else {
        // Otherwise the bloc, the preview and the programme window move to the new channel.
        if (services_.content) services_.content->selectChannel(false, index);
        setSelectedChannel(channels_.at(index));
        emit selectionChanged();
        getPrograms();
    }
    focusLater(false, index);
}

void ChannelsScreen::goBack()
{
    // In the grid, Back first closes an open category and returns to its tile.
    if (inputs_.isGridLayout && isChannelCategoryOpen_) {
        isChannelCategoryOpen_ = false;
        isCategoryFocus_ = true;
        canLeave_ = true;
        if (inputs_.onCategoryOpen) inputs_.onCategoryOpen(false);
        emit layoutChanged();
        emit selectionChanged();
        build();
        focusLater(true, std::max(0, categoryIndex_));
        return;
    }
    // canLeave_ is cleared before onBack, so a repeated Back does not leave twice.
    if (!canLeave_) return;
    canLeave_ = false;
    if (inputs_.onBack) inputs_.onBack();
}

void ChannelsScreen::onSkip(bool next)
{
    if (!services_.content) return;
    // Steps from the bloc's selected index, not from channelIndex_.
    int index = services_.content->state().selectedChannelIndex;
    if (next) {
        // The list does not wrap: next on the last channel and previous on the first do nothing.
        if (index >= channels_.count() - 1) return;
        ++index;
    } else {
        if (index <= 0) return;
        --index;
    }
    const ChannelPtr channel = channels_.at(index);
    if (!channel) return;
    services_.content->selectChannel(false, index);
    setSelectedChannel(channel);
    emit selectionChanged();
    getPrograms();
    // Marks the channel as watched, which the bloc reports back as a WATCHED state.
    services_.content->watched(ContentsType::channel, channel->id);
}

void ChannelsScreen::onCatchUp()
{
    if (!selectedChannel_ || !services_.navigator) return;
    // The preview is paused while the catch-up page is open. The close callback resumes it, and a
    // push that fails resumes it at once.
    isPreviewPlaying_ = false;
    if (player_) player_->setAutoPlay(false);
    emit layoutChanged();
    QPointer<ChannelsScreen> self(this);
    QVariantMap args;
    args.insert(QStringLiteral("channelId"), selectedChannel_->id);
    const bool pushed = services_.navigator->pushScreen(QStringLiteral("catchup"), args, [self] {
        if (!self) return;
        self->isPreviewPlaying_ = true;
        if (self->player_) self->player_->setAutoPlay(true);
        emit self->layoutChanged();
    });
    if (!pushed) {
        isPreviewPlaying_ = true;
        if (player_) player_->setAutoPlay(true);
        emit layoutChanged();
    }
}

void ChannelsScreen::openGuide()
{
    // No guide without a category, or while the player is full screen.
    if (!services_.navigator || !selectedCategory_ || isFullScreenPlayer_) return;
    // The guide plays its own preview; this one rests until the guide closes.
    isPreviewPlaying_ = false;
    if (player_) player_->setAutoPlay(false);
    emit layoutChanged();
    QPointer<ChannelsScreen> self(this);
    QVariantMap args;
    args.insert(QStringLiteral("categoryId"), selectedCategory_->id);
    args.insert(QStringLiteral("channelId"), selectedChannel_ ? selectedChannel_->id : QString());
    args.insert(QStringLiteral("search"), rowsKey_.search);
    args.insert(QStringLiteral("adultCategory"), adult(selectedCategory_->title));
    auto resume = [self] {
        if (!self) return;
        self->isPreviewPlaying_ = true;
        if (self->player_) self->player_->setAutoPlay(true);
        emit self->layoutChanged();
    };
    // A push that fails resumes the preview at once.
    if (!services_.navigator->pushScreen(QStringLiteral("guide"), args, resume)) resume();
}

void ChannelsScreen::afterFirstLayout()
{
    if (!services_.content) return;
    const ContentState& state = services_.content->state();
    // A selected index of 14 scrolls to 11, leaving three rows above it. Indexes of 10 or less
    // need no scroll.
    if (state.selectedChannelIndex > 10) emit channelScrollRequested(state.selectedChannelIndex - 3, 100);
    if (state.selectedChannelCategoryIndex > 10)
        emit categoryScrollRequested(state.selectedChannelCategoryIndex - 3, 100);
    // Focuses the remembered category, or the first one when none is remembered.
    if (state.selectedChannelCategoryIndex >= 0)
        emit categoryFocusRequested(state.selectedChannelCategoryIndex);
    else if (categories_.count() > 0)
        emit categoryFocusRequested(0);
}

void ChannelsScreen::withPin(bool ask, std::function<void()> action)
{
    // Without a dialog service, or when no PIN is asked, the action runs at once.
    if (!ask || !services_.dialogs) {
        action();
        return;
    }
    QPointer<ChannelsScreen> self(this);
    services_.dialogs->showLockAlert([self, action = std::move(action)] {
        // The action runs only after the dialog's callback, and only if the screen still exists.
        if (self) action();
    });
}

void ChannelsScreen::categoryMove(int index)
{
    if (index < 0 || index >= categories_.count()) return;
    const CategoryPtr category = categories_.at(index);
    // An adult category asks for the PIN before selection.
    withPin(category && adult(category->title), [this, index] { selectCategory(index, true); });
}

void ChannelsScreen::channelMove(int index)
{
    if (index < 0 || index >= channels_.count()) return;
    const ChannelPtr channel = channels_.at(index);
    const bool categoryAdult = selectedCategory_ && adult(selectedCategory_->title);
    // An adult channel asks for the PIN only inside a non-adult category, since entering an adult
    // category already asked.
    withPin(!categoryAdult && channel && adult(channel->title), [this, index] { selectChannel(index); });
}

bool ChannelsScreen::checkFocusExist()
{
    // The keyboard always works on one side of the screen; only an empty side has
    // nothing to act on.
    if (isCategoryFocus_) return categories_.count() > 0;
    return channels_.count() > 0;
}

bool ChannelsScreen::fullScreenKey(int key)
{
    // The full-screen player has the keyboard alone: Up and Down step through the
    // channels of the list (and nothing else: the volume stays), Escape leaves full
    // screen, Enter does nothing, every other key is the control bar's (seek, play/pause,
    // the media keys).
    if (input::isMediaKey(key)) return player_->handleKeyboard(key);
    switch (key) {
        case Qt::Key_Up:
            channelMove(channelIndex_ - 1);
            return true;
        case Qt::Key_Down:
            channelMove(channelIndex_ + 1);
            return true;
        case Qt::Key_Return:
            return true;
        default:
            return player_->handleKeyboard(key);
    }
}

void ChannelsScreen::setPreviewButton(int button)
{
    if (previewButton_ == button) return;
    previewButton_ = button;
    emit selectionChanged();
}

bool ChannelsScreen::previewButtonKey(int key)
{
    switch (key) {
        case Qt::Key_Escape:
        case Qt::Key_Left:
            // Left steps back through the buttons. From Catch Up, or on Escape, focus returns to
            // the channel list.
            if (key == Qt::Key_Left && previewButton_ > CatchUpButton) {
                setPreviewButton(previewButton_ - 1);
                return true;
            }
            // Back to the channel list, on the selected channel.
            setPreviewButton(NoPreviewButton);
            focusLater(false, std::max(0, channelIndex_));
            return true;
        case Qt::Key_Right:
            // Right stops at the guide button.
            if (previewButton_ < GuideButton) setPreviewButton(previewButton_ + 1);
            return true;
        case Qt::Key_Return:
            // Enter on any button other than Catch Up or Favourite opens the guide.
            if (previewButton_ == CatchUpButton)
                onCatchUp();
            else if (previewButton_ == FavoriteButton)
                toggleFavorite();
            else
                openGuide();
            return true;
        // Up and Down are swallowed while a button has focus.
        case Qt::Key_Up:
        case Qt::Key_Down:
            return true;
        default:
            return false;
    }
}

bool ChannelsScreen::handleKeyboard(int key)
{
    // Starts the zap clock for every key; pictureStarted reads it.
    keyClock_.start();
    // Full screen takes every key first.
    if (isFullScreenPlayer_ && player_) return fullScreenKey(key);
    if (player_ && input::isMediaKey(key)) {
        // The preview plays: play/pause, volume and next/previous channel act on it.
        // Stop would leave the section, which is Back's job here; it does nothing.
        return key == Qt::Key_MediaStop || player_->handleKeyboard(key);
    }
    // Button keys apply only while a channel is selected and the channel side has focus. Otherwise
    // the stale button is cleared and the key falls through.
    if (previewButton_ != NoPreviewButton) {
        if (selectedChannel_ && !isCategoryFocus_) return previewButtonKey(key);
        previewButton_ = NoPreviewButton;
    }

    if (key == Qt::Key_G || key == Qt::Key_Guide) {
        openGuide();
        return true;
    }
    const bool grid = inputs_.isGridLayout;
    const bool open = isChannelCategoryOpen_;
    // In the grid, Up and Down move a row: with 4 columns, Down from tile 2 goes to tile 6.
    const int step = grid ? categoryColumns() : 1;
    const int category = std::max(0, categoryIndex_);
    // Back to the list with no category chosen yet: the one whose channels are shown.
    const int shownCategory =
        categoryIndex_ >= 0 ? categoryIndex_ : std::max<int>(0, categories_.categories().indexOf(selectedCategory_));
    if (key == Qt::Key_Escape) {
        goBack();
        return true;
    }
    if (isCategoryFocus_) {
        // In the grid with no tile chosen yet, the first arrow lands on the first tile.
        if (grid && categoryIndex_ < 0 &&
            (key == Qt::Key_Down || key == Qt::Key_Up || key == Qt::Key_Left || key == Qt::Key_Right)) {
            categoryMove(0);
            return true;
        }
        switch (key) {
            case Qt::Key_Down:
                categoryMove(category + step);
                return true;
            case Qt::Key_Up:
                categoryMove(category - step);
                return true;
            case Qt::Key_Left:
                if (grid) categoryMove(category - 1);
                return true;
            case Qt::Key_Right:
                // In the grid, Right moves between tiles only while no category is open. In the
                // list layout, it moves focus to the channels.
                if (grid && !open)
                    categoryMove(category + 1);
                else if (!grid)
                    selectChannel(channelIndex_ < 0 ? 0 : channelIndex_);
                return true;
            case Qt::Key_Return:
                // Enter on a closed grid tile opens it and moves focus to its channels.
                if (!checkFocusExist()) return true;
                if (grid && !open) {
                    isChannelCategoryOpen_ = true;
                    isCategoryFocus_ = false;
                    emit layoutChanged();
                    emit selectionChanged();
                    if (inputs_.onCategoryOpen) inputs_.onCategoryOpen(true);
                    build();
                    focusLater(false, std::max(0, channelIndex_));
                }
                return true;
            default:
                return false;
        }
    }
    switch (key) {
        case Qt::Key_Down:
            // channelMove ignores indexes outside the list, so the ends stop movement.
            channelMove(channelIndex_ + 1);
            return true;
        case Qt::Key_Up:
            channelMove(channelIndex_ - 1);
            return true;
        case Qt::Key_Left:
            // Left leaves the channels for the categories: the previous tile in the grid, or the
            // shown category in the list layout, with a scroll.
            if (grid)
                categoryMove(category - 1);
            else
                selectCategory(shownCategory, true, true);
            return true;
        case Qt::Key_Right:
            // On to the preview's buttons ("Catch Up" first).
            if (selectedChannel_ && channels_.count() > 0 && !(grid && !open)) setPreviewButton(CatchUpButton);
            return true;
        case Qt::Key_Return:
            if (!checkFocusExist()) return true;
            // Enter on the grid of categories opens the category without moving focus; otherwise
            // it selects the channel, and a second Enter enters full screen.
            if (grid && !open) {
                isChannelCategoryOpen_ = true;
                emit layoutChanged();
                if (inputs_.onCategoryOpen) inputs_.onCategoryOpen(true);
                build();
            } else {
                selectChannel(channelIndex_ < 0 ? 0 : channelIndex_);
            }
            return true;
        default:
            return false;
    }
}

// --- pointer -----------------------------------------------------------------------------

void ChannelsScreen::clickCategory(int index)
{
    const CategoryPtr category = categories_.at(index);
    // A null entry does nothing.
    if (!category) return;
    withPin(adult(category->title), [this, index] { selectCategory(index); });
}

void ChannelsScreen::clickChannel(int index)
{
    const ChannelPtr channel = channels_.at(index);
    if (!channel) return;
    // As with keys, a channel asks for the PIN only inside a non-adult category.
    const bool categoryAdult = selectedCategory_ && adult(selectedCategory_->title);
    withPin(!categoryAdult && adult(channel->title), [this, index] { selectChannel(index); });
}

void ChannelsScreen::clickPreview()
{
    // Only the preview of a selected channel enters full screen.
    if (!isFullScreenPlayer_ && selectedChannel_) enterFullScreen();
}

void ChannelsScreen::toggleFavorite()
{
    if (!selectedChannel_ || !services_.content) return;
    // Flips the liked mark; the bloc's LIKED state then refreshes marks and the button text.
    services_.content->liked(ContentsType::channel, selectedChannel_->id, !selectedChannelLiked());
}

QString ChannelsScreen::noContentText() const
{
    // Without a bloc, the text for no problem is used.
    return noContentTextFor(services_.content ? services_.content->state().problem : CatalogProblem::None);
}
