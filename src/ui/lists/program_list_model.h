#pragma once
// A short list of programmes as a list model: the live preview's window (now and the
// next ones) and the catch-up screen's programmes of one day. Titles and descriptions
// are decoded from the provider's Base64 and times formatted in the user's time format.
#include <QAbstractListModel>
#include <QDateTime>
#include <QtQml/qqmlregistration.h>

#include <functional>

#include "models/program_model.h"

class ProgramListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the live screens")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole,
        DescriptionRole,
        StartRole,
        StopRole,
        ArchiveRole,
        CurrentRole,
        LiveRole
    };
    Q_ENUM(Role)

    explicit ProgramListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(programs_.size()); }

    // `currentId`: the programme drawn as the current one ("" for none).
    void setPrograms(ProgramList programs, QString currentId = {});
    ProgramPtr at(int row) const;
    const ProgramList& programs() const { return programs_; }

    // How times are written (the user's time format); tests fix the clock.
    std::function<QString(const QDateTime&)> formatTime;
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

    // On air: its start falls on today's local date and start < now < stop.
    static bool isOnAir(const ProgramModel& program, const QDateTime& now);

signals:
    void countChanged();

private:
    QString timeText(const QString& stamp) const;

    ProgramList programs_;
    QString currentId_;
};
