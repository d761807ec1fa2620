/*
 * Runs the TV guide screen for one category. It chooses that category's channel rows, on a worker
 * for large catalogues, and tracks a focused row, a focused programme index and a focus time.
 * After every move it rebuilds the row and block models for the rows and hours on screen.
 * Programmes come from the repository's full guide, else from per-channel short guides fetched
 * once row movement settles. The settle timer also starts a small preview of the focused channel.
 * Enter plays the channel, opens catch-up or shows details. On destruction or close, the position
 * goes into shared memory, which is read back when the same category opens again.
 */
#include "ui/live/guide_screen.h"

#include <QLocale>
#include <QtConcurrent>

#include <algorithm>
#include <limits>

#include "blocs/content/content_bloc.h"
#include "core/future_util.h"
#include "core/text_util.h"
#include "repositories/content/content_repository.h"
#include "repositories/storage_repository.h"
#include "repositories/util_repository.h"
#include "ui/app_navigator.h"
#include "ui/dialog_service.h"
#include "ui/lists/channel_list_model.h"
#include "ui/live/channels_screen.h"
#include "ui/player/playback_engine.h"
#include "ui/ui_text.h"

using guide::Programme;
using guide::Programmes;
using tavlo::xmltv::Guide;

namespace {

using ui::text;

// The rows of the category and the row of the channel to focus first.
struct GuideRows {
    QVector<int> rows;
    int focus = 0;
};

GuideRows rowsOf(const ChannelList& source, const ChannelRowsQuery& query, const QString& channelId)
{
    GuideRows out;
    // Indexes into `source`, chosen and ordered by the query.
    out.rows = channelRows(source, query);
    for (qsizetype i = 0; i < out.rows.size(); ++i) {
        const ChannelPtr& c = source.at(out.rows.at(i));
        // The focus stays 0, the first row, when the channel is not among the rows or the id is
        // empty.
        if (c && c->id == channelId) {
            out.focus = int(i);
            break;
        }
    }
    return out;
}

// A short guide (the provider's programme table of one channel) in the guide's own form.
std::shared_ptr<const Guide> shortGuideOf(const ProgramList& programs)
{
    Guide g;
    // The window spans almost every possible timestamp, so no provider programme falls outside it.
    g.window = {std::numeric_limits<qint64>::min() / 2, std::numeric_limits<qint64>::max() / 2};
    // A single channel under a fixed key; programmesOf looks short guides up by the same key.
    std::vector<Programme>& list = g.programmesOf(std::string("c"));
    for (const ProgramPtr& p : programs) {
        if (!p) continue;
        bool okStart = false, okStop = false;
        // The provider gives times as text; a programme with either time unparsable is dropped.
        const qint64 start = p->startTimestamp.trimmed().toLongLong(&okStart);
        const qint64 stop = p->stopTimestamp.trimmed().toLongLong(&okStop);
        if (!okStart || !okStop) continue;
        // Titles and descriptions arrive base64-encoded, so they are decoded from Latin-1 text to
        // bytes, then read as UTF-8. playCatchUp encodes them back the same way.
        const QByteArray title = QByteArray::fromBase64(p->title.toLatin1());
        const QByteArray description = QByteArray::fromBase64(p->description.toLatin1());
        Programme programme;
        programme.start = start;
        programme.stop = stop;
        programme.title = g.keepText(QString::fromUtf8(title).toStdString());
        programme.description = g.keepText(QString::fromUtf8(description).toStdString());
        list.push_back(programme);
    }
    // Called after all programmes are added and before the guide is shared read-only.
    g.finish();
    return std::make_shared<const Guide>(std::move(g));
}

}  // namespace

GuideScreen::GuideScreen(GuideArgs args, GuideServices services, std::shared_ptr<GuideMemory> memory, QObject* parent)
    : ScreenViewModel(QStringLiteral("guide"), QStringLiteral("../live/GuideScreen"), parent),
      args_(std::move(args)),
      services_(std::move(services)),
      memory_(memory ? std::move(memory) : std::make_shared<GuideMemory>()),
      rowModel_(this),
      blockModel_(this)
{
    const qint64 at = now();
    // The view opens on the half hour before the one holding now. For example, at 20:47 the floor
    // is 20:30 and the view starts at 20:00.
    viewStart_ = guide::floorHalfHour(at) - 1800;
    focusTime_ = at;
    // Back where the guide was left, when it shows the same category again.
    if (memory_->categoryId == args_.categoryId && memory_->viewStart != 0) {
        args_.channelId = memory_->channelId.isEmpty() ? args_.channelId : memory_->channelId;
        viewStart_ = memory_->viewStart;
        focusTime_ = memory_->focusTime;
    }
    // Single-shot, so a run of moves restarts the delay and settled() fires once after the last.
    settleTimer_.setSingleShot(true);
    connect(&settleTimer_, &QTimer::timeout, this, &GuideScreen::settled);
    // The now line and the programme on air move on.
    clockTimer_.setInterval(30000);
    connect(&clockTimer_, &QTimer::timeout, this, &GuideScreen::refresh);
    clockTimer_.start();
    if (services_.repository) {
        guide_ = services_.repository->guide();
        GuideEvents* events = services_.repository->guideEvents();
        // A new full guide replaces the current one through setGuide, which re-picks the focused
        // programme.
        connect(events, &GuideEvents::ready, this, [this] { setGuide(services_.repository->guide()); });
        connect(events, &GuideEvents::loadingChanged, this, &GuideScreen::messageChanged);
        connect(events, &GuideEvents::failedChanged, this, &GuideScreen::messageChanged);
    }
    // Rows are requested last, after the timers and the guide are in place, since applying them
    // refreshes and starts the settle timer.
    requestRows();
}

GuideScreen::~GuideScreen()
{
    // Saved here too, so leaving by any path keeps the position.
    remember();
    // The player is deleted before the engine is disposed.
    delete player_.data();
    if (engine_) engine_->dispose();
}

QString GuideScreen::title() const
{
    return text("tv_guide", "TV Guide");
}
QString GuideScreen::noProgrammeText() const
{
    return text("no_programme_info", "No programme information");
}

// --- rows --------------------------------------------------------------------------------

void GuideScreen::requestRows()
{
    // With no content source the screen shows no rows and stops loading.
    if (!services_.content) {
        loading_ = false;
        emit rowsChanged();
        return;
    }
    const ContentState& state = services_.content->state();
    ChannelRowsQuery query;
    query.categoryId = args_.categoryId;
    query.search = args_.search;
    query.sort = services_.storage ? services_.storage->getCoreData(QStringLiteral("sort-channel-type")) : QString();
    // "recent" needs the session's watched ids to choose its rows.
    if (query.categoryId == QLatin1String("recent") && services_.player.session) {
        const QStringList watched = services_.player.session->watchedIds(ContentsType::channel);
        query.watched = QSet<QString>(watched.begin(), watched.end());
    }
    // The list is captured as it is now, so the row indexes stay valid for the list that is
    // applied with them.
    const ChannelList source = state.channels;
    const QString channelId = args_.channelId;
    // Each request bumps the generation; an older worker result arriving later is dropped.
    const quint64 generation = ++rowsGeneration_;
    // The same threshold as the channels screen decides between choosing rows inline and on a
    // worker.
    if (source.size() <= ChannelsScreen::kInlineRows) {
        GuideRows r = rowsOf(source, query, channelId);
        applyRows(source, std::move(r.rows), r.focus);
        return;
    }
    // Large catalogues: the rows are chosen on a worker.
    whenFinished(QtConcurrent::run([source, query, channelId] { return rowsOf(source, query, channelId); }), this,
                 [this, source, generation](GuideRows r) {
                     // Only the latest request's rows are applied.
                     if (generation == rowsGeneration_) applyRows(source, std::move(r.rows), r.focus);
                 });
}

void GuideScreen::applyRows(ChannelList source, QVector<int> rows, int focus)
{
    source_ = std::move(source);
    rows_ = std::move(rows);
    loading_ = false;
    // An out-of-range focus is clamped; with no rows it is 0, and channelAt then returns nullptr.
    focusRow_ = rows_.isEmpty() ? 0 : std::clamp(focus, 0, int(rows_.size()) - 1);
    // Two rows above the focus are shown where possible, and the first row never leaves a partly
    // empty screen at the end. Focus 50 of 100 gives first row 48; focus 1 gives 0.
    firstRow_ = std::clamp(focusRow_ - 2, 0, std::max(0, int(rows_.size()) - kVisibleRows));
    // The programme is chosen before the models are rebuilt, so the first refresh shows it
    // focused.
    pickAtFocusTime();
    emit rowsChanged();
    refresh();
    // The preview and short guides wait for the settle delay rather than starting at once.
    settleTimer_.start(settleMs);
}

void GuideScreen::setGuide(std::shared_ptr<const Guide> guide)
{
    guide_ = std::move(guide);
    pickAtFocusTime();  // the indices of the guide before mean nothing in this one
    refresh();
    emit messageChanged();
}

ChannelPtr GuideScreen::channelAt(int row) const
{
    // Both the row and the source index it holds are bounds-checked, so any row number is safe to
    // pass.
    if (row < 0 || row >= rows_.size()) return nullptr;
    const int at = rows_.at(row);
    return at >= 0 && at < source_.size() ? source_.at(at) : nullptr;
}

Programmes GuideScreen::programmesOf(const ChannelModel& channel) const
{
    // The full guide wins, and a short guide is used only for channels it does not know. The span
    // views that guide's own storage, and every caller uses it within the same call.
    if (guide_) {
        if (const Guide::Channel* found = guide_->find(channel)) return found->programmes;
    }
    const auto it = shortGuides_.constFind(channel.id);
    if (it != shortGuides_.constEnd() && *it) {
        if (const Guide::Channel* found = (*it)->find(std::string_view("c"))) return found->programmes;
    }
    return {};
}

// --- what is on screen -------------------------------------------------------------------

QString GuideScreen::timeText(qint64 secs) const
{
    const QDateTime t = QDateTime::fromSecsSinceEpoch(secs);
    // Without the util repository, times fall back to 24-hour "HH:mm".
    return services_.util ? services_.util->formatTime(t) : t.toString(QStringLiteral("HH:mm"));
}

void GuideScreen::refresh()
{
    const qint64 from = viewStart_;
    const qint64 to = viewStart_ + kSpanSecs;
    const qint64 at = now();
    QVector<GuideRow> rows;
    QVector<GuideBlock> blocks;
    // Only the rows on screen become items.
    const int last = std::min(int(rows_.size()), firstRow_ + kVisibleRows);
    for (int row = firstRow_; row < last; ++row) {
        const ChannelPtr channel = channelAt(row);
        // A row with no channel is skipped and gets no item.
        if (!channel) continue;
        const Programmes programmes = programmesOf(*channel);
        GuideRow r;
        // Numbers count rows in the whole category, from 1, not rows on screen.
        r.number = row + 1;
        r.channelId = channel->id;
        r.name = channel->title;
        r.logo = channel->icon;
        r.archive = channel->tvArchive;
        r.focused = row == focusRow_;
        const std::vector<guide::Block> laid =
            guide::layoutBlocks(programmes, from, to, 1.0 / double(kSpanSecs), kMinBlock);
        r.empty = laid.empty();
        rows.push_back(r);
        for (const guide::Block& b : laid) {
            const Programme& p = programmes[std::size_t(b.index)];
            GuideBlock block;
            // The block's row is relative to the first row on screen, and clickBlock adds
            // firstRow_ back.
            block.row = row - firstRow_;
            block.x = b.x;
            block.width = b.width;
            block.title = qstr(p.title);
            block.time = timeText(p.start) + QStringLiteral(" – ") + timeText(p.stop);
            block.onAir = p.start <= at && at < p.stop;
            block.past = p.stop <= at;
            block.archive = block.past && channel->tvArchive;
            // Only one block can match, the focused index in the focused row.
            block.focused = row == focusRow_ && b.index == focusIndex_;
            blocks.push_back(std::move(block));
        }
    }
    // A guide that knows none of the channels on screen is as good as none for them.
    const bool screenEmpty = !rows.isEmpty() && blocks.isEmpty();
    rowModel_.setRows(std::move(rows));
    blockModel_.setBlocks(std::move(blocks));
    emit viewChanged();
    // The message is re-read only when "nothing known on screen" flips.
    if (screenEmpty != screenEmpty_) {
        screenEmpty_ = screenEmpty;
        emit messageChanged();
    }
}

QStringList GuideScreen::timeMarks() const
{
    QStringList marks;
    // One label per half hour from the view start across the span.
    for (qint64 t = viewStart_; t < viewStart_ + kSpanSecs; t += 1800) marks << timeText(t);
    return marks;
}

QString GuideScreen::dayText() const
{
    const QDate day = QDateTime::fromSecsSinceEpoch(viewStart_).date();
    const QDate today = QDateTime::fromSecsSinceEpoch(now()).date();
    // Otherwise the date is English, in "ddd d MMM" form.
    if (day == today) return text("today", "Today");
    return QLocale(QLocale::English).toString(day, QStringLiteral("ddd d MMM"));
}

double GuideScreen::nowPosition() const
{
    const qint64 at = now();
    // -1 tells the view to hide the now line. Inside the view the position is a fraction: 45
    // minutes into a 3-hour span gives 0.25.
    if (at < viewStart_ || at >= viewStart_ + kSpanSecs) return -1;
    return double(at - viewStart_) / double(kSpanSecs);
}

const Programme* GuideScreen::focusedProgramme() const
{
    const ChannelPtr channel = channelAt(focusRow_);
    // A focus index of -1 means the focused row has no programme focused.
    if (!channel || focusIndex_ < 0) return nullptr;
    const Programmes programmes = programmesOf(*channel);
    // The index is checked against the list it points into, since the guide may have changed.
    return focusIndex_ < int(programmes.size()) ? &programmes[std::size_t(focusIndex_)] : nullptr;
}

QString GuideScreen::focusedChannelName() const
{
    const ChannelPtr c = channelAt(focusRow_);
    return c ? c->title : QString();
}

QString GuideScreen::focusedChannelId() const
{
    const ChannelPtr c = channelAt(focusRow_);
    return c ? c->id : QString();
}

bool GuideScreen::focusedChannelArchive() const
{
    const ChannelPtr c = channelAt(focusRow_);
    return c && c->tvArchive;
}

QString GuideScreen::focusedProgramTitle() const
{
    const Programme* p = focusedProgramme();
    return p ? qstr(p->title) : QString();
}

qint64 GuideScreen::focusedProgramStart() const
{
    const Programme* p = focusedProgramme();
    // Zero when no programme is focused.
    return p ? p->start : 0;
}

qint64 GuideScreen::focusedProgramStop() const
{
    const Programme* p = focusedProgramme();
    return p ? p->stop : 0;
}

QString GuideScreen::focusedProgramTime() const
{
    const Programme* p = focusedProgramme();
    if (!p) return QString();
    const QDate day = QDateTime::fromSecsSinceEpoch(p->start).date();
    return QLocale(QLocale::English).toString(day, QStringLiteral("ddd d MMM")) + QStringLiteral(", ") +
           timeText(p->start) + QStringLiteral(" – ") + timeText(p->stop);
}

QString GuideScreen::focusedProgramDescription() const
{
    const Programme* p = focusedProgramme();
    return p ? qstr(p->description) : QString();
}

QString GuideScreen::focusedProgramState() const
{
    const Programme* p = focusedProgramme();
    // One of "none", "now", "past" or "future"; a programme on air at now is "now".
    if (!p) return QStringLiteral("none");
    const qint64 at = now();
    if (p->start <= at && at < p->stop) return QStringLiteral("now");
    return p->stop <= at ? QStringLiteral("past") : QStringLiteral("future");
}

QString GuideScreen::guideMessage() const
{
    // An empty category outranks any guide message.
    if (!loading_ && rows_.isEmpty()) return text("no_channels", "No channels in this category");
    GuideEvents* events = services_.repository ? services_.repository->guideEvents() : nullptr;
    // Once a guide exists, the only message is for a screen whose channels it does not know.
    if (guide_)
        return screenEmpty_ ? text("no_guide_here", "The programme guide has nothing for these channels.") : QString();
    if (events && events->loading()) return text("loading_guide", "Loading programme guide…");
    if (events && events->failed())
        return text("guide_unavailable", "No programme guide could be loaded; the channels still play.");
    return QString();
}

QString GuideScreen::previewChannelId() const
{
    return player_ ? player_->channelId() : QString();
}

// --- moving ------------------------------------------------------------------------------

void GuideScreen::setView(qint64 viewStart)
{
    // Every view start is a half-hour boundary.
    viewStart_ = guide::floorHalfHour(viewStart);
}

void GuideScreen::showProgramme(const Programme& p)
{
    // The block's start on screen; a programme longer than the span shows its part that
    // reaches the focus time.
    const qint64 to = viewStart_ + kSpanSecs;
    const qint64 start = p.start;
    // A zero-length programme counts as one second long.
    const qint64 stop = std::max(p.stop, p.start + 1);
    // The view moves only when the programme does not show in it at all.
    if (start >= viewStart_ && start < to) return;
    if (start < viewStart_ && stop > viewStart_) return;  // runs into the view
    // A later programme opens the view at its own half hour. An earlier one gets a view ending
    // about half a span after its stop, but never starting after its start. With a 3-hour span, a
    // programme of 17:00–18:30 gives a view from 17:00.
    if (start >= to)
        setView(start);
    else
        setView(std::max(start, stop - kSpanSecs / 2));
}

void GuideScreen::pickAtFocusTime()
{
    const ChannelPtr channel = channelAt(focusRow_);
    // Reset first, so every early return leaves no programme focused.
    focusIndex_ = -1;
    if (!channel) return;
    const Programmes programmes = programmesOf(*channel);
    if (programmes.empty()) return;
    focusIndex_ = guide::programmeAt(programmes, focusTime_);
    if (focusIndex_ < 0) {
        // In a gap: the next programme when it starts on screen, else the one before.
        const int next = guide::firstAfter(programmes, focusTime_);
        // The next programme is taken only when it starts before the view ends. The one before is
        // taken only when it ends after the view starts; otherwise nothing is focused.
        if (next >= 0 && programmes[std::size_t(next)].start < viewStart_ + kSpanSecs)
            focusIndex_ = next;
        else {
            const int before = guide::lastBefore(programmes, focusTime_);
            if (before >= 0 && programmes[std::size_t(before)].stop > viewStart_) focusIndex_ = before;
        }
    }
}

void GuideScreen::moveRow(int row)
{
    if (rows_.isEmpty()) return;
    // Row targets past either end, from PageUp/PageDown, land on the first or last row.
    row = std::clamp(row, 0, int(rows_.size()) - 1);
    if (row == focusRow_) return;
    focusRow_ = row;
    // Scrolls as little as keeps the focus on screen.
    if (focusRow_ < firstRow_)
        firstRow_ = focusRow_;
    else if (focusRow_ >= firstRow_ + kVisibleRows)
        firstRow_ = focusRow_ - kVisibleRows + 1;
    // The same focus time picks the programme in the new row, so vertical moves keep to the hour.
    pickAtFocusTime();
    refresh();
    // Restarted on each move, so the preview follows only once movement pauses.
    settleTimer_.start(settleMs);
}

void GuideScreen::moveProgramme(int step)
{
    const ChannelPtr channel = channelAt(focusRow_);
    const Programmes programmes = channel ? programmesOf(*channel) : Programmes{};
    int next = -1;
    if (focusIndex_ >= 0) {
        next = focusIndex_ + step;
        // Stepping past the first or last programme counts as no programme that way.
        if (next < 0 || next >= int(programmes.size())) next = -1;
    } else if (!programmes.empty()) {
        // Without a focused programme, the neighbours of the focus time are used.
        next = step > 0 ? guide::firstAfter(programmes, focusTime_) : guide::lastBefore(programmes, focusTime_);
    }
    if (next >= 0) {
        focusIndex_ = next;
        const Programme& p = programmes[std::size_t(next)];
        // The focus time stays inside the programme and on screen, so Up/Down keep to
        // the same hour.
        showProgramme(p);
        // The focus time lands at the programme's start, but no earlier than the view's start, and
        // no later than its last second. View 20:00 and programme 19:00–21:00 give 20:00.
        focusTime_ = std::clamp(p.start, viewStart_, std::max(viewStart_, std::max(p.stop, p.start + 1) - 1));
    } else {
        // No programme that way: half an hour at a time.
        focusTime_ += step * 1800;
        // The view moves only when the stepped time leaves it, and by the same half hour.
        if (focusTime_ < viewStart_ || focusTime_ >= viewStart_ + kSpanSecs) setView(viewStart_ + step * 1800);
        focusIndex_ = -1;
        pickAtFocusTime();
    }
    refresh();
}

void GuideScreen::goNow()
{
    const qint64 at = now();
    focusTime_ = at;
    // The view starts on the half hour before now's, as in the constructor. For example, at 20:47
    // it starts at 20:00.
    setView(at - 1800);
    pickAtFocusTime();
    refresh();
}

void GuideScreen::stepDay(int days)
{
    // A day is a whole number of half hours, so the view stays aligned, and the focus keeps its
    // time of day.
    viewStart_ += qint64(days) * 86400;
    focusTime_ += qint64(days) * 86400;
    pickAtFocusTime();
    refresh();
}

void GuideScreen::scrollRows(int delta)
{
    if (rows_.isEmpty()) return;
    // The first row can go no further than leaves a full screen of rows.
    const int maxFirst = std::max(0, int(rows_.size()) - kVisibleRows);
    firstRow_ = std::clamp(firstRow_ + delta, 0, maxFirst);
    // The focus stays on screen.
    const int row = std::clamp(focusRow_, firstRow_, std::min(int(rows_.size()) - 1, firstRow_ + kVisibleRows - 1));
    // The programme is re-picked and the settle delay restarted only when the scroll pushed the
    // focus to another row.
    if (row != focusRow_) {
        focusRow_ = row;
        pickAtFocusTime();
        settleTimer_.start(settleMs);
    }
    refresh();
}

void GuideScreen::scrollTime(int halfHours)
{
    viewStart_ += qint64(halfHours) * 1800;
    // The focus time is pulled into the new view, up to its last second.
    focusTime_ = std::clamp(focusTime_, viewStart_, viewStart_ + kSpanSecs - 1);
    pickAtFocusTime();
    refresh();
}

// --- keys and pointer --------------------------------------------------------------------

bool GuideScreen::handleKey(int key)
{
    // While full screen, every key goes to the player and none to the guide.
    if (fullScreen_ && player_) {
        // The full-screen player has the keys; Escape (Back) closes it.
        player_->handleKeyboard(key);
        return true;
    }
    // Keys other than the closing ones are swallowed while details are open.
    if (detailsOpen_) {
        // The details panel owns the keys; Escape, Enter or Back close it.
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) closeDetails();
        return true;
    }
    switch (key) {
        case Qt::Key_Escape:
            close();
            return true;
        case Qt::Key_Up:
            moveRow(focusRow_ - 1);
            return true;
        case Qt::Key_Down:
            moveRow(focusRow_ + 1);
            return true;
        case Qt::Key_PageUp:
            moveRow(focusRow_ - kVisibleRows);
            return true;
        case Qt::Key_PageDown:
            moveRow(focusRow_ + kVisibleRows);
            return true;
        case Qt::Key_Left:
            moveProgramme(-1);
            return true;
        case Qt::Key_Right:
            moveProgramme(1);
            return true;
        case Qt::Key_Home:
        case Qt::Key_N:
            goNow();
            return true;
        case Qt::Key_BracketLeft:
        case Qt::Key_AudioRewind:
            stepDay(-1);
            return true;
        case Qt::Key_BracketRight:
        case Qt::Key_AudioForward:
            stepDay(1);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            activate();
            return true;
        default:
            // Media keys act on the preview.
            if (player_ &&
                (key == Qt::Key_MediaPlay || key == Qt::Key_MediaPause || key == Qt::Key_MediaTogglePlayPause ||
                 key == Qt::Key_VolumeUp || key == Qt::Key_VolumeDown || key == Qt::Key_VolumeMute))
                return player_->handleKeyboard(key);
            return false;
    }
}

void GuideScreen::activate()
{
    const ChannelPtr channel = channelAt(focusRow_);
    if (!channel) return;
    const Programme* p = focusedProgramme();
    // With no programme focused the start and stop are 0, and enterAction then returns play.
    switch (guide::enterAction(p != nullptr, p ? p->start : 0, p ? p->stop : 0, now(), channel->tvArchive)) {
        case guide::EnterAction::play:
            playFocused();
            break;
        case guide::EnterAction::catchUp:
            // Catch-up of an adult channel asks the PIN first, as playing does.
            withPin(channel, [this] { playCatchUp(); });
            break;
        case guide::EnterAction::details:
            detailsOpen_ = true;
            emit viewChanged();
            break;
    }
}

void GuideScreen::closeDetails()
{
    if (!detailsOpen_) return;
    detailsOpen_ = false;
    emit viewChanged();
}

void GuideScreen::clickBlock(int index)
{
    const QVector<GuideBlock>& blocks = blockModel_.blocks();
    if (index < 0 || index >= blocks.size()) return;
    // A click on the focused block acts like Enter.
    if (blocks.at(index).focused) {
        activate();
        return;
    }
    const int row = firstRow_ + blocks.at(index).row;
    const ChannelPtr channel = channelAt(row);
    if (!channel) return;
    // The block's programme: the index-th block counts the blocks of the rows above.
    int seen = 0;
    // Blocks are stored row by row in layout order, so `seen` is the block's place within its own
    // row.
    for (int i = 0; i < index; ++i)
        if (blocks.at(i).row == blocks.at(index).row) ++seen;
    // The layout is redone with the same arguments as refresh, so the place maps back to a
    // programme index.
    const std::vector<guide::Block> laid = guide::layoutBlocks(
        programmesOf(*channel), viewStart_, viewStart_ + kSpanSecs, 1.0 / double(kSpanSecs), kMinBlock);
    if (seen >= int(laid.size())) return;
    const bool rowChanged = row != focusRow_;
    focusRow_ = row;
    focusIndex_ = laid[std::size_t(seen)].index;
    const Programme& p = programmesOf(*channel)[std::size_t(focusIndex_)];
    // The focus time moves to the programme's start, kept inside the view.
    focusTime_ = std::clamp(p.start, viewStart_, viewStart_ + kSpanSecs - 1);
    refresh();
    if (rowChanged) settleTimer_.start(settleMs);
}

void GuideScreen::clickChannel(int visibleRow)
{
    const int row = firstRow_ + visibleRow;
    // A click on the focused channel plays it full screen; other rows are focused first.
    if (row == focusRow_) {
        playFocused();
        return;
    }
    moveRow(row);
}

void GuideScreen::clickPreview()
{
    // The preview goes full screen with the channel it is already playing, through the PIN.
    if (player_ && !fullScreen_) {
        const ChannelPtr channel = player_->channel();
        withPin(channel, [this, channel] { updatePlayer(channel, true); });
    }
}

void GuideScreen::close()
{
    // Only the first close pops the screen, however many Escapes arrive.
    if (closing_) return;
    closing_ = true;
    remember();
    if (services_.navigator) services_.navigator->pop();
}

void GuideScreen::remember()
{
    memory_->categoryId = args_.categoryId;
    // An empty id when no row is focused, which the constructor then ignores.
    memory_->channelId = focusedChannelId();
    memory_->viewStart = viewStart_;
    memory_->focusTime = focusTime_;
}

// --- the focused channel: preview, short guide, playing ----------------------------------

void GuideScreen::settled()
{
    // The short guides are asked for even when the preview cannot start.
    fetchShortGuides();
    const ChannelPtr channel = channelAt(focusRow_);
    if (!channel || fullScreen_) return;
    // An adult channel outside an adult category is not previewed until its PIN was given on this
    // screen.
    const bool locked =
        UtilRepository::isAdult(channel->title) && !args_.adultCategory && !unlocked_.contains(channel->id);
    if (locked) return;  // an adult channel plays only once the PIN was given (Enter)
    updatePlayer(channel, false);
}

void GuideScreen::fetchShortGuides()
{
    // Xtream Codes channels the full guide does not know: their short guide, once each.
    if (!services_.repository || (services_.player.session && services_.player.session->isM3u())) return;
    const int last = std::min(int(rows_.size()), firstRow_ + kVisibleRows);
    for (int row = firstRow_; row < last; ++row) {
        const ChannelPtr channel = channelAt(row);
        if (!channel || asked_.contains(channel->id)) continue;
        // Channels the full guide already knows need no short guide.
        if (guide_ && guide_->find(*channel)) continue;
        // Marked before the answer arrives, so a channel is asked once, even if the answer is
        // empty.
        asked_.insert(channel->id);
        QPointer<GuideScreen> self(this);
        const QString id = channel->id;
        // Everything is passed as parameters rather than captured, because a coroutine copies its
        // parameters into its frame while the lambda object is gone after this line. The QPointer
        // drops the answer if the screen is gone by then.
        auto fetch = [](QPointer<GuideScreen> self, ContentRepository* repository, QString id,
                        SessionPtr session) -> QCoro::Task<void> {
            QCoro::Task<ProgramsResult> task = repository->getPrograms(id, std::move(session));
            const ProgramsResult result = co_await task;
            if (self) self->setShortGuide(id, result);
        };
        fetch(self, services_.repository, id, services_.player.session);
    }
}

void GuideScreen::setShortGuide(const QString& channelId, const ProgramsResult& result)
{
    // An empty or missing answer leaves the channel without a short guide; it is not asked again.
    if (!result.programs || result.programs->isEmpty()) return;
    shortGuides_.insert(channelId, shortGuideOf(*result.programs));
    // An existing focus is kept; a programme is picked only when the focused row had none.
    if (channelId == focusedChannelId() && focusIndex_ < 0) pickAtFocusTime();
    refresh();
}

void GuideScreen::withPin(const ChannelPtr& channel, std::function<void()> action)
{
    // The PIN is asked only for an adult title outside an adult category, not yet unlocked here.
    const bool ask = channel && UtilRepository::isAdult(channel->title) && !args_.adultCategory &&
                     !unlocked_.contains(channel->id) && services_.dialogs;
    if (!ask) {
        action();
        return;
    }
    QPointer<GuideScreen> self(this);
    const QString id = channel->id;
    services_.dialogs->showLockAlert([self, id, action = std::move(action)] {
        if (!self) return;
        // Once given, the channel stays unlocked for this screen's life.
        self->unlocked_.insert(id);
        action();
    });
}

void GuideScreen::playFocused()
{
    const ChannelPtr channel = channelAt(focusRow_);
    if (!channel) return;
    withPin(channel, [this, channel] {
        updatePlayer(channel, true);
        // Only a full-screen play marks the channel as watched.
        if (services_.content) services_.content->watched(ContentsType::channel, channel->id);
    });
}

void GuideScreen::updatePlayer(ChannelPtr channel, bool fullScreen)
{
    if (!channel) return;
    // A request for the channel and mode already showing does nothing.
    if (player_ && player_->channel() == channel && fullScreen_ == fullScreen) return;
    if (!engine_ && services_.makeEngine) {
        // The engine is made once, on first play, owned by the screen and shared by every player
        // (ownsPlayer is false).
        engine_ = services_.makeEngine();
        if (engine_) engine_->setParent(this);
    }
    if (!engine_) return;
    ChannelPlayer* old = player_.data();
    ChannelPlayerOptions options;
    options.contentType = ContentsType::channel;
    options.autoPlay = true;
    options.ownsPlayer = false;
    QPointer<GuideScreen> self(this);
    // Only full-screen players get a close action.
    if (fullScreen)
        options.onClose = [self] {
            if (self) self->leaveFullScreen();
        };
    // The channel keys move the guide's focus and play the new row full screen. At the first or
    // last row the channel is unchanged, and updatePlayer does nothing.
    options.onSkip = [self](bool next) {
        if (!self) return;
        self->moveRow(self->focusRow_ + (next ? 1 : -1));
        const ChannelPtr c = self->channelAt(self->focusRow_);
        self->withPin(c, [self, c] {
            if (self) self->updatePlayer(c, true);
        });
    };
    fullScreen_ = fullScreen;
    // The new player is published before the old one goes, and the old one is deleted later rather
    // than inside this call.
    player_ = new ChannelPlayer(engine_, std::move(channel), std::move(options), services_.player, this);
    emit playerChanged();
    if (old) old->deleteLater();
}

void GuideScreen::leaveFullScreen()
{
    if (!fullScreen_) return;
    const ChannelPtr channel = player_ ? player_->channel() : nullptr;
    fullScreen_ = false;
    ChannelPlayer* old = player_.data();
    // Cleared before the preview is made, otherwise updatePlayer would see the same channel with
    // fullScreen_ already false and return without a preview.
    player_ = nullptr;
    emit playerChanged();
    if (old) old->deleteLater();
    // Back to the guide with the channel in the preview.
    if (channel) updatePlayer(channel, false);
}

void GuideScreen::playCatchUp()
{
    const ChannelPtr channel = channelAt(focusRow_);
    // canOpen_ blocks a second push until the catch-up screen is closed.
    if (!channel || focusIndex_ < 0 || !services_.content || !services_.navigator || !canOpen_) return;
    const Programmes programmes = programmesOf(*channel);
    // The programmes around the chosen one, so the player's previous and next move on.
    const int from = std::max(0, focusIndex_ - 24);
    const int to = std::min(int(programmes.size()), focusIndex_ + 25);
    const qint64 at = now();
    ProgramList list;
    for (int i = from; i < to; ++i) {
        const Programme& p = programmes[std::size_t(i)];
        auto model = std::make_shared<ProgramModel>();
        model->id = QString::number(i);
        // Encoded to base64 like the provider's own programme lists.
        model->title = QString::fromLatin1(QByteArray(p.title.data(), qsizetype(p.title.size())).toBase64());
        model->description =
            QString::fromLatin1(QByteArray(p.description.data(), qsizetype(p.description.size())).toBase64());
        model->startTimestamp = QString::number(p.start);
        model->stopTimestamp = QString::number(p.stop);
        // Only programmes already over are marked as having an archive.
        model->hasArchive = p.stop <= at;
        list << model;
    }
    services_.content->updatePrograms(list);
    // The index is relative to the trimmed list.
    services_.content->selectProgram(focusIndex_ - from);
    // The preview rests while the archive plays.
    if (player_) player_->setAutoPlay(false);
    canOpen_ = false;
    QPointer<GuideScreen> self(this);
    QVariantMap args;
    args.insert(QStringLiteral("channelId"), channel->id);
    // The callback runs when the catch-up screen goes, reopening catch-up.
    const bool pushed = services_.navigator->pushScreen(QStringLiteral("catchupPlayer"), args, [self] {
        if (self) self->canOpen_ = true;
    });
    // A push that failed leaves catch-up open to try again.
    if (!pushed) canOpen_ = true;
}

void GuideScreen::returned()
{
    // Called on coming back, so the preview plays again after resting.
    if (player_) player_->setAutoPlay(true);
}
