/*
 * Exposes a short list of programmes to views, replaced whole by setPrograms under one reset. Row
 * data is derived on each read: titles and descriptions are decoded through
 * UtilRepository::decodeBase64, start and stop stamps become local clock text, the current flag
 * comes from the id given to setPrograms, and the live flag comes from the injectable now clock.
 */
#include "ui/lists/program_list_model.h"

#include "repositories/util_repository.h"

ProgramListModel::ProgramListModel(QObject* parent) : QAbstractListModel(parent) {}

int ProgramListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(programs_.size());
}

bool ProgramListModel::isOnAir(const ProgramModel& program, const QDateTime& now)
{
    // Both stamps must parse as seconds since the epoch; if either fails, the programme is not on
    // air.
    bool okStart = false;
    bool okStop = false;
    const qint64 start = program.startTimestamp.toLongLong(&okStart);
    const qint64 stop = program.stopTimestamp.toLongLong(&okStop);
    if (!okStart || !okStop) return false;
    const qint64 seconds = now.toSecsSinceEpoch();
    const QDateTime startTime = QDateTime::fromSecsSinceEpoch(start).toLocalTime();
    // Both bounds are exclusive, so a programme starting exactly now is not yet live. One that
    // started before midnight yesterday and runs past it is also not live, because its start date
    // is not today.
    return startTime.date() == now.toLocalTime().date() && start < seconds && seconds < stop;
}

QString ProgramListModel::timeText(const QString& stamp) const
{
    bool ok = false;
    const qint64 seconds = stamp.toLongLong(&ok);
    if (!ok) return QString();
    const QDateTime time = QDateTime::fromSecsSinceEpoch(seconds).toLocalTime();
    // formatTime decides the text when it is set; otherwise the time is written as 24-hour
    // "HH:mm", for example 14:05.
    return formatTime ? formatTime(time) : time.toString(QStringLiteral("HH:mm"));
}

QVariant ProgramListModel::data(const QModelIndex& index, int role) const
{
    const ProgramPtr program = at(index.row());
    if (!index.isValid() || !program) return {};
    switch (role) {
        case IdRole:
            return program->id;
        case Qt::DisplayRole:
        case TitleRole:
            return UtilRepository::decodeBase64(program->title);
        case DescriptionRole:
            return UtilRepository::decodeBase64(program->description);
        case StartRole:
            return timeText(program->startTimestamp);
        case StopRole:
            return timeText(program->stopTimestamp);
        case ArchiveRole:
            return program->hasArchive;
        case CurrentRole:
            // An empty currentId_ marks no row, even one whose programme id is also empty.
            return !currentId_.isEmpty() && program->id == currentId_;
        case LiveRole:
            // now() is read on each request, so the flag reflects the clock when the view asks;
            // nothing here re-sends it as time passes.
            return isOnAir(*program, now());
        default:
            return {};
    }
}

QHash<int, QByteArray> ProgramListModel::roleNames() const
{
    return {{IdRole, "programId"}, {TitleRole, "title"},     {DescriptionRole, "description"}, {StartRole, "start"},
            {StopRole, "stop"},    {ArchiveRole, "archive"}, {CurrentRole, "current"},         {LiveRole, "live"}};
}

void ProgramListModel::setPrograms(ProgramList programs, QString currentId)
{
    // The size is read before the reset so countChanged fires only when the number of programmes
    // differs.
    const int before = count();
    beginResetModel();
    programs_ = std::move(programs);
    currentId_ = std::move(currentId);
    endResetModel();
    if (before != count()) emit countChanged();
}

ProgramPtr ProgramListModel::at(int row) const
{
    return row >= 0 && row < programs_.size() ? programs_.at(row) : nullptr;
}
