/*
 * Keeps one body at a time under the app bar. Live TV gets a ChannelsScreen, and movies and series
 * share one ContentScreen; buildBody swaps or reuses the body whenever setSection changes the
 * type. The frame owns the playback engine and hands it to the live body. It keeps the per-section
 * category-open flags, which the bodies update through callbacks guarded by QPointer, and it
 * relays the bodies' count, selection and focus signals as bodyStateChanged and bodyTakesKeys.
 * Keys go to the app bar while it has the focus and is shown, otherwise to the body first. Leaving
 * always ends in goBack, which runs at most once.
 */
#include "ui/browse/contents_screen.h"
#include "ui/ui_text.h"

#include "blocs/content/content_bloc.h"
#include "repositories/storage_repository.h"
#include "repositories/util_repository.h"
#include "ui/app_navigator.h"
#include "ui/player/playback_engine.h"

namespace {

using ui::text;

// Maps a content type to its app-bar position; any type not listed falls back to Live, the same as
// channel.
int positionOf(ContentsType type)
{
    switch (type) {
        case ContentsType::channel:
            return ContentsScreen::Live;
        case ContentsType::movie:
            return ContentsScreen::Movies;
        case ContentsType::series:
            return ContentsScreen::Series;
        default:
            return ContentsScreen::Live;
    }
}

}  // namespace

ContentsScreen::ContentsScreen(ContentsType contentType, bool isFromSearch, ContentsServices services, QObject* parent)
    : ScreenViewModel(QStringLiteral("contents"), QStringLiteral("ContentsScreen"), parent),
      contentType_(contentType),
      isFromSearch_(isFromSearch),
      services_(std::move(services))
{
    // The grid layout comes from stored core data only when storage is present and the frame was
    // not opened from search; isGridValue counts an empty value or "list" as list layout and
    // anything else as grid.
    if (StorageRepository* storage = services_.channels.storage)
        isGridLayout_ =
            !isFromSearch_ && isGridValue(storage->getCoreData(QStringLiteral("content-category-view-mode")));
    // Uses the injected factory when one is given, else a default EnginePlayback; setParent puts
    // the engine in the frame's QObject tree.
    player_ = services_.makeEngine ? services_.makeEngine() : new EnginePlayback;
    player_->setParent(this);
    connect(player_, &PlaybackEngine::playingChanged, this, &ContentsScreen::bodyStateChanged);
    // Starts the app-bar cursor on the opening section's button, e.g. movie gives Movies (2).
    appBarIndex_ = positionOf(contentType_);
    // changeFocus restarts this single-shot timer, so several moves within 50 ms ask the view for
    // focus once, with the last index.
    appBarTimer_.setSingleShot(true);
    connect(&appBarTimer_, &QTimer::timeout, this, [this] { emit appBarFocusRequested(appBarIndex_); });
    // The search text lives in the bloc's state, so every bloc state change notifies
    // searchTextChanged.
    if (ContentBloc* content = services_.channels.content)
        connect(content, &BlocBase::stateChanged, this, &ContentsScreen::searchTextChanged);
    buildBody();
}

ContentsScreen::~ContentsScreen()
{
    // A QPointer yields null once its body is gone, and deleting null does nothing.
    delete live_.data();
    delete browse_.data();
    if (player_) player_->dispose();
}

QString ContentsScreen::section() const
{
    switch (contentType_) {
        case ContentsType::movie:
            return QStringLiteral("movies");
        case ContentsType::series:
            return QStringLiteral("series");
        default:
            return QStringLiteral("live");
    }
}

QString ContentsScreen::searchText() const
{
    ContentBloc* content = services_.channels.content;
    return content ? content->state().searchTitle : QString();
}

QStringList ContentsScreen::appBarTitles() const
{
    return {text("home", "Home"), text("live_tv", "Live"), text("movies", "Movies"), text("series", "Series")};
}

QString ContentsScreen::searchHint() const
{
    return text("search", "Search") + QStringLiteral("...");
}

int ContentsScreen::itemCount() const
{
    // Prefers the live body, then the browse body; with no body the count is 0.
    return live_ ? live_->channelCount() : browse_ ? browse_->itemCount() : 0;
}

QString ContentsScreen::selectedChannelName() const
{
    return live_ ? live_->selectedChannelName() : QString();
}

bool ContentsScreen::playing() const
{
    return player_ && player_->isPlaying();
}

void ContentsScreen::buildBody()
{
    const bool wantLive = contentType_ == ContentsType::channel;
    if (!wantLive) {
        // Movies and series share one body; a switch between them keeps it.
        if (browse_) {
            // Only the content type and that section's open flag change, so the rest of the body's
            // state, such as its chosen order, carries over between movies and series.
            browse_->setContentType(contentType_);
            browse_->setCategoryOpen(contentType_ == ContentsType::series ? isSeriesCategoryOpen_
                                                                          : isMovieCategoryOpen_);
            emit bodyStateChanged();
            return;
        }
        // The pointer is cleared before deleteLater so the getters return null at once while the
        // object itself goes later, in the event loop.
        if (live_) {
            ChannelsScreen* old = live_.data();
            live_ = nullptr;
            old->deleteLater();
        }
        ContentScreenInputs inputs;
        inputs.contentType = contentType_;
        inputs.isGridLayout = isGridLayout_;
        inputs.isCategoryOpen = contentType_ == ContentsType::series ? isSeriesCategoryOpen_ : isMovieCategoryOpen_;
        // The callbacks hold a QPointer, so one that runs after the frame is destroyed finds null
        // and does nothing.
        QPointer<ContentsScreen> self(this);
        inputs.onCategoryOpen = [self](bool open) {
            if (!self) return;
            // The flag is picked when the callback runs, not when it is made, because the same
            // body serves both sections; after a switch to series, an open from the body sets
            // isSeriesCategoryOpen_.
            bool& flag =
                self->contentType_ == ContentsType::series ? self->isSeriesCategoryOpen_ : self->isMovieCategoryOpen_;
            // An unchanged value emits no signal.
            if (flag == open) return;
            flag = open;
            emit self->categoryOpenChanged();
        };
        inputs.onBack = [self] {
            if (self) self->onBack();
        };
        browse_ = new ContentScreen(std::move(inputs), services_.contents, this);
        connect(browse_, &ContentScreen::itemCountChanged, this, &ContentsScreen::bodyStateChanged);
        connect(browse_, &ContentScreen::categoryFocusRequested, this, &ContentsScreen::bodyTakesKeys);
        connect(browse_, &ContentScreen::contentFocusRequested, this, &ContentsScreen::bodyTakesKeys);
        emit bodyChanged();
        emit bodyStateChanged();
        return;
    }
    // bodyChanged goes out before deleteLater so the view lets go of the old body before it is
    // destroyed.
    if (browse_) {
        ContentScreen* old = browse_.data();
        browse_ = nullptr;
        emit bodyChanged();
        old->deleteLater();
    }
    // wantLive is true here, so an existing live body is kept as it is.
    if (wantLive == bool(live_)) return;
    if (live_) {
        ChannelsScreen* old = live_.data();
        live_ = nullptr;
        emit bodyChanged();
        old->deleteLater();
    }
    if (wantLive) {
        ChannelsInputs inputs;
        // The live body shares the frame's engine between its preview and its full-screen player.
        inputs.player = player_;
        inputs.isChannelCategoryOpen = isChannelCategoryOpen_;
        inputs.isGridLayout = isGridLayout_;
        QPointer<ContentsScreen> self(this);
        inputs.onCategoryOpen = [self](bool open) {
            if (!self || self->isChannelCategoryOpen_ == open) return;
            self->isChannelCategoryOpen_ = open;
            emit self->categoryOpenChanged();
        };
        // Full screen hides the app bar, and isAppBarHidden_ then sends every key to the body and
        // turns off Tab's move to the app bar.
        inputs.onFullScreen = [self](bool full) {
            if (!self || self->isAppBarHidden_ == full) return;
            self->isAppBarHidden_ = full;
            emit self->appBarHiddenChanged();
        };
        inputs.onBack = [self] {
            if (self) self->onBack();
        };
        live_ = new ChannelsScreen(std::move(inputs), services_.channels, this);
        connect(live_, &ChannelsScreen::channelCountChanged, this, &ContentsScreen::bodyStateChanged);
        connect(live_, &ChannelsScreen::selectedChannelChanged, this, &ContentsScreen::bodyStateChanged);
        // The body taking the keyboard takes it from the app bar.
        connect(live_, &ChannelsScreen::categoryFocusRequested, this, &ContentsScreen::bodyTakesKeys);
        connect(live_, &ChannelsScreen::channelFocusRequested, this, &ContentsScreen::bodyTakesKeys);
    }
    emit bodyChanged();
    emit bodyStateChanged();
}

// The pause runs even when the section is unchanged, e.g. pressing Movies while on Movies still
// pauses.
void ContentsScreen::setSection(ContentsType type)
{
    // Only live TV plays in the frame; leaving it pauses the stream.
    if (type != ContentsType::channel && player_) player_->pause();
    if (type == contentType_) return;
    contentType_ = type;
    emit sectionChanged();
    buildBody();
}

void ContentsScreen::bodyTakesKeys()
{
    // The body taking the keyboard (a key or the pointer) takes it from the app bar and
    // from the search box, which must not keep it (and its mark) behind the body's back.
    setAppBarFocused(false);
    emit bodyFocusRequested();
}

void ContentsScreen::setAppBarFocused(bool focused)
{
    if (appBarFocused_ == focused) return;
    appBarFocused_ = focused;
    emit appBarChanged();
}

void ContentsScreen::changeFocus(int index)
{
    appBarIndex_ = index;
    setAppBarFocused(true);
    // Emitted even when the focus was already on the app bar, so the view learns the new index.
    emit appBarChanged();
    appBarTimer_.start(50);
}

// Positions other than Live, Movies and Series return without moving the cursor.
void ContentsScreen::pressSection(int position)
{
    switch (position) {
        case Live:
            setSection(ContentsType::channel);
            break;
        case Movies:
            setSection(ContentsType::movie);
            break;
        case Series:
            setSection(ContentsType::series);
            break;
        default:
            return;
    }
    changeFocus(position);
}

// The body's own focus-request signal is re-sent with its current index clamped to 0, so -1
// (nothing chosen) becomes the first entry.
void ContentsScreen::focusBody()
{
    setAppBarFocused(false);
    emit bodyFocusRequested();
    if (live_) {
        if (live_->isCategoryFocus())
            emit live_->categoryFocusRequested(std::max(0, live_->categoryIndex()));
        else
            emit live_->channelFocusRequested(std::max(0, live_->channelIndex()));
    }
    if (browse_) {
        if (browse_->isCategoryFocus())
            emit browse_->categoryFocusRequested(std::max(0, browse_->categoryIndex()));
        else
            emit browse_->contentFocusRequested(std::max(0, browse_->contentIndex()));
    }
}

bool ContentsScreen::handleKey(int key)
{
    if (appBarFocused_ && !isAppBarHidden_) {
        switch (key) {
            case Qt::Key_Tab:
                // Tab wraps: from Search (4), (4 + 1) % 5 = 0, which is Home.
                changeFocus((appBarIndex_ + 1) % AppBarCount);
                return true;
            case Qt::Key_Right:
                // Right stops at Search (4) and Left stops at Home (0), but both keys are still
                // consumed.
                if (appBarIndex_ < Search) changeFocus(appBarIndex_ + 1);
                return true;
            case Qt::Key_Left:
                if (appBarIndex_ > Home) changeFocus(appBarIndex_ - 1);
                return true;
            // Return on Search only consumes the key.
            case Qt::Key_Return:
                if (appBarIndex_ == Home)
                    goBack();
                else if (appBarIndex_ >= Live && appBarIndex_ <= Series)
                    pressSection(appBarIndex_);
                return true;
            case Qt::Key_Down:
                focusBody();
                return true;
            case Qt::Key_Escape:
                onBack();
                return true;
            default:
                return false;
        }
    }
    // A body with nothing to show is the no-content view, whose one button (Change
    // Playlist) holds the body's keyboard.
    const bool noContent = live_ ? live_->noContent() : browse_ && browse_->noContent();
    // Both Return and Enter press the no-content view's button, which pushes the playlist screen.
    if (noContent && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        if (services_.channels.navigator) services_.channels.navigator->pushScreen(QStringLiteral("playlist"));
        return true;
    }
    // With no body, only Escape is used, and the comma expression calls onBack and yields true.
    const bool used = live_     ? live_->handleKeyboard(key)
                      : browse_ ? browse_->handleKeyboard(key)
                                : key == Qt::Key_Escape && (onBack(), true);
    // The body sees Tab first and its answer is dropped; then the app bar takes the keyboard, e.g.
    // the cursor moves from Movies (2) to Series (3).
    if (key == Qt::Key_Tab && !isAppBarHidden_) {
        changeFocus((appBarIndex_ + 1) % AppBarCount);
        return true;
    }
    return used;
}

void ContentsScreen::onBack()
{
    // Opened from search, Back leaves at once; otherwise an open category in the current section
    // is closed first, and only the next Back leaves.
    if (isFromSearch_) return goBack();
    bool* open = contentType_ == ContentsType::channel ? &isChannelCategoryOpen_
                 : contentType_ == ContentsType::movie ? &isMovieCategoryOpen_
                                                       : &isSeriesCategoryOpen_;
    if (*open) {
        *open = false;
        emit categoryOpenChanged();
        // Returns the live body to its grid as well.
        if (live_ && contentType_ == ContentsType::channel) live_->goBack();  // back to its grid
        if (browse_) browse_->setCategoryOpen(false);
        return;
    }
    goBack();
}

void ContentsScreen::goBack()
{
    // Once cleared, canLeave_ is never set again here, so a quick double Escape pops the navigator
    // only once.
    if (!canLeave_) return;
    canLeave_ = false;
    if (ContentBloc* content = services_.channels.content) {
        // The search is cleared in both cases; outside search the bloc also gets selectChannel
        // with -1, then the search is cleared again.
        content->clearSearch(true);
        if (!isFromSearch_) {
            content->selectChannel(true, -1);
            content->clearSearch(true);
        }
    }
    // Playback stops before the screen is popped.
    if (player_) player_->pause();
    if (services_.channels.navigator) services_.channels.navigator->pop();
}

void ContentsScreen::search(const QString& text)
{
    if (ContentBloc* content = services_.channels.content) {
        // An unchanged text is ignored, so the search box echoing the bloc's text back does not
        // start a new search.
        if (content->state().searchTitle == text) return;
        content->searchTitle(true, text);
    }
}

void ContentsScreen::searchFinished()
{
    // Enter in the search box hands the keyboard back to the body, with the same index clamping as
    // focusBody.
    focusBody();
}
