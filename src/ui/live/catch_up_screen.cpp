/*
 * Drives the catch-up page of one channel. loadProgram starts an asynchronous guide fetch, and
 * setGuide groups the result into distinct device-local days, picks today (or the first day) and
 * fills the programme list model and the content bloc with that day's programmes. The selected
 * programme index is not kept here: it is read back from the content bloc's state. selectDay,
 * selectProgram and onClickProgram change the selection, then emit focus and scroll requests
 * through later, a short timer tied to this screen. handleKey maps escape, arrow, tab and return
 * keys onto these same methods.
 */
#include "ui/live/catch_up_screen.h"
#include "ui/ui_text.h"

#include <QLocale>
#include <QPointer>

#include "blocs/content/content_bloc.h"
#include "repositories/content/content_repository.h"
#include "repositories/util_repository.h"
#include "ui/app_navigator.h"
#include "ui/dialog_service.h"

namespace {

// The screen can be destroyed while programsOf is awaited, so it is held by a QPointer and checked
// before setGuide. A guide with no programme list is passed on as an empty one, which still marks
// the screen as loaded.
QCoro::Task<void> fetchGuide(QPointer<CatchUpScreen> screen, ContentRepository* repository, ChannelPtr channel,
                             SessionPtr session)
{
    ProgramsResult result = co_await repository->programsOf(channel, std::move(session));
    if (!screen) co_return;
    screen->setGuide(result.programs.value_or(ProgramList{}), result.currentProgram);
}

// Turns the days_ keys back into dates for the locale-formatted names; a string not in yyyy-MM-dd
// form gives an invalid QDate.
QDate dayOf(const QString& day)
{
    return QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
}

}  // namespace

CatchUpScreen::CatchUpScreen(ChannelPtr channel, CatchUpServices services, QObject* parent)
    : ScreenViewModel(QStringLiteral("catchup"), QStringLiteral("../live/CatchUpScreen"), parent),
      channel_(std::move(channel)),
      services_(services),
      programs_(this)
{
    // Without a UtilRepository, start times fall back to 24-hour HH:mm text.
    programs_.formatTime = [util = services_.util](const QDateTime& time) {
        return util ? util->formatTime(time) : time.toString(QStringLiteral("HH:mm"));
    };
    // programIndex and selectedProgramArchive read the bloc's state, so every bloc state change is
    // passed on to the view as selectionChanged.
    if (services_.content) connect(services_.content, &BlocBase::stateChanged, this, &CatchUpScreen::selectionChanged);
}

CatchUpScreen::~CatchUpScreen() = default;

QString CatchUpScreen::title() const
{
    return UtilRepository::getText(QStringLiteral("catch_up"), QStringLiteral("Catch Up"));
}

QStringList CatchUpScreen::dayNames() const
{
    QStringList names;
    for (const QString& day : days_) names << ui::locale().toString(dayOf(day), QStringLiteral("dddd"));
    return names;
}

QStringList CatchUpScreen::dayDates() const
{
    QStringList dates;
    for (const QString& day : days_) dates << ui::locale().toString(dayOf(day), QStringLiteral("MMM dd"));
    return dates;
}

int CatchUpScreen::programIndex() const
{
    // -1 without a content bloc; handleKey clamps it to 0 for left, right and tab, and return then
    // does nothing.
    return services_.content ? services_.content->state().selectedProgramIndex : -1;
}

bool CatchUpScreen::selectedProgramArchive() const
{
    // With no selection this asks for index -1; the result is false whenever no programme comes
    // back.
    const ProgramPtr program = programs_.at(programIndex());
    return program && program->hasArchive;
}

QString CatchUpScreen::getDayStr(const ProgramModel& program)
{
    // The timestamp holds Unix seconds; text that does not parse as a number gives 0.
    return QDateTime::fromSecsSinceEpoch(program.startTimestamp.toLongLong())
        .toLocalTime()
        .toString(QStringLiteral("yyyy-MM-dd"));
}

ProgramList CatchUpScreen::programsOfDay(const ProgramList& all, const QString& day, const QDateTime& now)
{
    const qint64 seconds = now.toSecsSinceEpoch();
    ProgramList list;
    for (const ProgramPtr& program : all) {
        if (!program) continue;
        const qint64 start = program->startTimestamp.toLongLong();
        const qint64 stop = program->stopTimestamp.toLongLong();
        // A programme is kept if it starts on the day or is running at now, so the current
        // programme shows on every day. Example: now is 10:00 on the 5th and a show runs 23:00 on
        // the 4th to 11:00 on the 5th; it is listed under the 4th and also under the 5th. The
        // bounds are strict, so a show ending exactly at now is dropped from other days.
        if (getDayStr(*program) == day || (start < seconds && seconds < stop)) list.append(program);
    }
    return list;
}

void CatchUpScreen::later(int ms, std::function<void()> action)
{
    QPointer<CatchUpScreen> self(this);
    // Both the timer's context object and the QPointer check tie the action to this screen's
    // lifetime.
    QTimer::singleShot(ms, this, [self, action = std::move(action)] {
        if (self) action();
    });
}

void CatchUpScreen::loadProgram()
{
    // loaded_ stops any second fetch, and loading_ stops a call made while a fetch is still
    // pending.
    if (loaded_ || loading_) return;
    if (!services_.repository || !channel_) {
        // With no repository or channel, loading still completes, with no days and an empty list.
        setGuide({}, nullptr);
        return;
    }
    loading_ = true;
    fetchGuide(QPointer<CatchUpScreen>(this), services_.repository, channel_, services_.session);
}

void CatchUpScreen::setGuide(ProgramList programs, ProgramPtr current)
{
    loading_ = false;
    loaded_ = true;
    all_ = std::move(programs);
    current_ = std::move(current);
    days_.clear();
    for (const ProgramPtr& program : all_) {
        if (!program) continue;
        const QString day = getDayStr(*program);
        // days_ keeps the order in which each day first appears in the guide, with duplicates
        // dropped.
        if (!days_.contains(day)) days_.append(day);
    }
    const QString today = now().toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
    // indexOf gives -1 when today is not in the guide; max turns that into the first day.
    dayIndex_ = std::max<qsizetype>(0, days_.indexOf(today));
    // An empty guide skips programsOfDay, because days_.at(0) would be out of range.
    const ProgramList ofDay = days_.isEmpty() ? ProgramList{} : programsOfDay(all_, days_.at(dayIndex_), now());
    programs_.setPrograms(ofDay, current_ ? current_->id : QString());
    if (services_.content) services_.content->updatePrograms(ofDay);
    emit daysChanged();
    emit loadedChanged();
    emit selectionChanged();
    const int index = dayIndex_;
    // The index is captured by value. For an index above 4 the day list is first scrolled to index
    // - 3; for example, index 6 scrolls to 3, then day 6 is focused.
    later(100, [this, index] {
        if (index > 4) emit dayScrollRequested(index - 3, 100);
        emit dayFocusRequested(index);
    });
}

void CatchUpScreen::selectDay(int index)
{
    // Ignoring out-of-range indexes makes Up and Down stop at the first and last day.
    if (index < 0 || index >= days_.size()) return;
    const ProgramList ofDay = programsOfDay(all_, days_.at(index), now());
    programs_.setPrograms(ofDay, current_ ? current_->id : QString());
    dayIndex_ = index;
    daysFocused_ = true;
    emit selectionChanged();
    emit programScrollRequested(0, 300);
    if (services_.content) services_.content->updatePrograms(ofDay);
    later(50, [this, index] { emit dayFocusRequested(index); });
}

void CatchUpScreen::selectProgram(int index)
{
    // The selection itself lives in the content bloc; this screen only records that focus moved to
    // the programme list.
    if (index < 0 || index >= programs_.count()) return;
    if (services_.content) services_.content->selectProgram(index);
    daysFocused_ = false;
    emit selectionChanged();
    later(50, [this, index] { emit programFocusRequested(index); });
}

void CatchUpScreen::onClickProgram(int index)
{
    const ProgramPtr program = programs_.at(index);
    if (!program) return;
    if (services_.content) services_.content->selectProgram(index);
    daysFocused_ = false;
    emit selectionChanged();
    // The clicked programme is captured, so the archive check uses it even if the list changes
    // during the 50 ms wait.
    later(50, [this, program] {
        if (!program->hasArchive) {
            if (services_.dialogs) services_.dialogs->showToast(QStringLiteral("Unavailable to play the program"));
            return;
        }
        // canOpen_ blocks a second push while the player page is open. The navigator's callback
        // resets it, and a failed push resets it at once.
        if (!canOpen_ || !services_.navigator || !channel_) return;
        canOpen_ = false;
        QPointer<CatchUpScreen> self(this);
        QVariantMap args;
        args.insert(QStringLiteral("channelId"), channel_->id);
        const bool pushed = services_.navigator->pushScreen(QStringLiteral("catchupPlayer"), args, [self] {
            if (self) self->canOpen_ = true;
        });
        if (!pushed) canOpen_ = true;
    });
}

void CatchUpScreen::close()
{
    // closing_ makes repeated escape presses pop the navigator only once.
    if (closing_) return;
    closing_ = true;
    if (services_.navigator) services_.navigator->pop();
}

bool CatchUpScreen::handleKey(int key)
{
    const int day = std::max(0, dayIndex_);
    const int program = std::max(0, programIndex());
    switch (key) {
        case Qt::Key_Escape:
            close();
            return true;
        case Qt::Key_Down:
            if (daysFocused_)
                selectDay(dayIndex_ + 1);
            else
                selectProgram(programIndex() + 1);
            return true;
        case Qt::Key_Up:
            if (daysFocused_)
                selectDay(dayIndex_ - 1);
            else
                selectProgram(programIndex() - 1);
            return true;
        case Qt::Key_Left:
            selectDay(day);
            return true;
        case Qt::Key_Right:
            selectProgram(program);
            return true;
        case Qt::Key_Tab:
            if (daysFocused_)
                selectProgram(program);
            else
                selectDay(day);
            return true;
        case Qt::Key_Return:
            // Return opens the selected programme only when the bloc has a selection.
            if (programIndex() >= 0) onClickProgram(programIndex());
            return true;
        default:
            return false;
    }
}
