#pragma once
// The catch-up archive of one live channel: its programme guide grouped by day (device-
// local dates), the days on the left, the chosen day's programmes on the right (with the
// programme running now on every day), and a programme with an archive opens the catch-up
// player as a new page.
#include <QDateTime>
#include <QStringList>
#include <QTimer>

#include <functional>

#include "models/channel_model.h"
#include "repositories/playlist_session.h"
#include "ui/focus_view_model.h"
#include "ui/lists/program_list_model.h"

class AppNavigator;
class ContentBloc;
class ContentRepository;
class DialogService;
class UtilRepository;

struct CatchUpServices {
    ContentBloc* content = nullptr;
    ContentRepository* repository = nullptr;
    UtilRepository* util = nullptr;
    DialogService* dialogs = nullptr;
    AppNavigator* navigator = nullptr;
    SessionPtr session;  // the channel's playlist: whose guide is asked for
};

class CatchUpScreen : public ScreenViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("view-models are created by the app root")
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString channelTitle READ channelTitle CONSTANT)
    Q_PROPERTY(QString channelLogo READ channelLogo CONSTANT)
    Q_PROPERTY(QStringList days READ days NOTIFY daysChanged)
    Q_PROPERTY(QStringList dayNames READ dayNames NOTIFY daysChanged)
    Q_PROPERTY(QStringList dayDates READ dayDates NOTIFY daysChanged)
    Q_PROPERTY(int dayIndex READ dayIndex NOTIFY selectionChanged)
    Q_PROPERTY(int programIndex READ programIndex NOTIFY selectionChanged)
    Q_PROPERTY(bool daysFocused READ daysFocused NOTIFY selectionChanged)
    Q_PROPERTY(ProgramListModel* programs READ programs CONSTANT)
    Q_PROPERTY(int programCount READ programCount NOTIFY selectionChanged)
    Q_PROPERTY(bool selectedProgramArchive READ selectedProgramArchive NOTIFY selectionChanged)

public:
    CatchUpScreen(ChannelPtr channel, CatchUpServices services, QObject* parent = nullptr);
    ~CatchUpScreen() override;

    bool loaded() const { return loaded_; }
    QString title() const;
    QString channelTitle() const { return channel_ ? channel_->title : QString(); }
    QString channelLogo() const { return channel_ ? channel_->icon : QString(); }
    QStringList days() const { return days_; }
    QStringList dayNames() const;
    QStringList dayDates() const;
    int dayIndex() const { return dayIndex_; }
    int programIndex() const;
    bool daysFocused() const { return daysFocused_; }
    ProgramListModel* programs() { return &programs_; }
    int programCount() const { return programs_.count(); }
    bool selectedProgramArchive() const;
    const ProgramList& allPrograms() const { return all_; }
    bool canOpen() const { return canOpen_; }

    // Fetches and groups the guide (once).
    void loadProgram();
    // Groups an already fetched guide (the second half of loadProgram).
    void setGuide(ProgramList programs, ProgramPtr current);
    // "yyyy-MM-dd" of the programme's start, device-local.
    static QString getDayStr(const ProgramModel& program);
    // The programmes of `day` and the one running at `now`, in guide order.
    static ProgramList programsOfDay(const ProgramList& all, const QString& day, const QDateTime& now);

    Q_INVOKABLE void selectDay(int index);
    Q_INVOKABLE void selectProgram(int index);
    Q_INVOKABLE void onClickProgram(int index);
    bool handleKey(int key) override;
    Q_INVOKABLE void close();

    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

signals:
    void loadedChanged();
    void daysChanged();
    void selectionChanged();
    // The view scrolls a list (300 or 100 ms) and focuses an entry.
    void dayScrollRequested(int index, int ms);
    void programScrollRequested(int index, int ms);
    void dayFocusRequested(int index);
    void programFocusRequested(int index);

private:
    void later(int ms, std::function<void()> action);

    ChannelPtr channel_;
    CatchUpServices services_;
    ProgramList all_;
    ProgramPtr current_;
    QStringList days_;
    ProgramListModel programs_;
    int dayIndex_ = 0;
    bool daysFocused_ = true;
    bool loaded_ = false;
    bool loading_ = false;
    bool canOpen_ = true;
    bool closing_ = false;
};
