#pragma once
// The TV guide: the channels of the live category down the side, time across the top in
// half-hour marks, each channel's programmes as blocks sized by their length, the block on
// air marked and a line at "now". The focus is one programme of one channel: Up/Down move
// by channel (PageUp/PageDown by a screen), Left/Right by programme, Home (or N) goes back
// to now, [ and ] (or rewind/fast-forward) step a day. Enter plays the channel when the
// programme is on air, plays a past programme from the channel's archive, and shows the
// details of anything else. A strip under the grid describes the focused programme, and
// the focused channel plays in a small preview once the user stops on it.
//
// Scale: the category's channels are a vector of indices into the catalogue's shared list
// (made on a worker for large catalogues). Only the rows on screen and the hours on screen
// become items; a row's programmes are found by a binary search in the guide already held
// in memory (the repository's XMLTV guide, and for an Xtream Codes channel the full guide
// lacks, its short guide fetched once and kept). Nothing is copied per move, and no move
// waits on the disk or the network.
#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <functional>
#include <memory>
#include <QHash>

#include "models/channel_model.h"
#include "ui/focus_view_model.h"
#include "ui/live/channel_player.h"
#include "ui/live/guide_layout.h"
#include "ui/live/guide_models.h"

class AppNavigator;
struct ProgramsResult;
class ContentBloc;
class ContentRepository;
class DialogService;
class PlaybackEngine;
class StorageRepository;
class UtilRepository;

struct GuideServices {
    ContentBloc* content = nullptr;
    ContentRepository* repository = nullptr;
    StorageRepository* storage = nullptr;  // the channel order
    UtilRepository* util = nullptr;
    DialogService* dialogs = nullptr;
    AppNavigator* navigator = nullptr;
    // Its session is the channels' playlist: their addresses, short guides and watched list
    // ("recent").
    ChannelPlayerServices player;
    // The preview's engine, made when the first channel is to play; owned by the screen.
    std::function<PlaybackEngine*()> makeEngine;
};

// What the live section hands over: the category shown and its channel.
struct GuideArgs {
    QString categoryId = QStringLiteral("all");
    QString channelId;
    QString search;              // the live list's search text
    bool adultCategory = false;  // the category was unlocked with the PIN
};

// Where the guide was left, kept across visits while the program runs.
struct GuideMemory {
    QString categoryId;
    QString channelId;
    qint64 viewStart = 0;
    qint64 focusTime = 0;
};

class GuideScreen : public ScreenViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("view-models are created by the app root")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY rowsChanged)
    Q_PROPERTY(int rowCount READ rowCount NOTIFY rowsChanged)
    Q_PROPERTY(int visibleRows READ visibleRows CONSTANT)
    Q_PROPERTY(int firstRow READ firstRow NOTIFY viewChanged)
    Q_PROPERTY(int focusRow READ focusRow NOTIFY viewChanged)
    Q_PROPERTY(GuideRowModel* rows READ rows CONSTANT)
    Q_PROPERTY(GuideBlockModel* blocks READ blocks CONSTANT)
    Q_PROPERTY(qint64 firstVisibleHour READ firstVisibleHour NOTIFY viewChanged)
    Q_PROPERTY(QStringList timeMarks READ timeMarks NOTIFY viewChanged)
    Q_PROPERTY(QString dayText READ dayText NOTIFY viewChanged)
    Q_PROPERTY(double nowPosition READ nowPosition NOTIFY viewChanged)
    Q_PROPERTY(QString focusedChannelName READ focusedChannelName NOTIFY viewChanged)
    Q_PROPERTY(QString focusedChannelId READ focusedChannelId NOTIFY viewChanged)
    Q_PROPERTY(bool focusedChannelArchive READ focusedChannelArchive NOTIFY viewChanged)
    Q_PROPERTY(QString focusedProgramTitle READ focusedProgramTitle NOTIFY viewChanged)
    Q_PROPERTY(qint64 focusedProgramStart READ focusedProgramStart NOTIFY viewChanged)
    Q_PROPERTY(qint64 focusedProgramStop READ focusedProgramStop NOTIFY viewChanged)
    Q_PROPERTY(QString focusedProgramTime READ focusedProgramTime NOTIFY viewChanged)
    Q_PROPERTY(QString focusedProgramDescription READ focusedProgramDescription NOTIFY viewChanged)
    Q_PROPERTY(QString focusedProgramState READ focusedProgramState NOTIFY viewChanged)
    Q_PROPERTY(QString guideMessage READ guideMessage NOTIFY messageChanged)
    Q_PROPERTY(bool detailsOpen READ detailsOpen NOTIFY viewChanged)
    Q_PROPERTY(ChannelPlayer* player READ player NOTIFY playerChanged)
    Q_PROPERTY(bool isFullScreen READ isFullScreen NOTIFY playerChanged)
    Q_PROPERTY(QString previewChannelId READ previewChannelId NOTIFY playerChanged)
    Q_PROPERTY(QString noProgrammeText READ noProgrammeText CONSTANT)

public:
    GuideScreen(GuideArgs args, GuideServices services, std::shared_ptr<GuideMemory> memory, QObject* parent = nullptr);
    ~GuideScreen() override;

    // Rows on screen and the hours they span.
    static constexpr int kVisibleRows = 8;
    static constexpr qint64 kSpanSecs = 2 * 3600;
    // A block narrower than this (as a fraction of the span) is drawn this wide.
    static constexpr double kMinBlock = 0.006;

    QString title() const;
    bool loading() const { return loading_; }
    int rowCount() const { return int(rows_.size()); }
    int visibleRows() const { return kVisibleRows; }
    int firstRow() const { return firstRow_; }
    int focusRow() const { return focusRow_; }
    GuideRowModel* rows() { return &rowModel_; }
    GuideBlockModel* blocks() { return &blockModel_; }
    qint64 firstVisibleHour() const { return viewStart_; }
    QStringList timeMarks() const;
    QString dayText() const;
    double nowPosition() const;
    QString focusedChannelName() const;
    QString focusedChannelId() const;
    bool focusedChannelArchive() const;
    QString focusedProgramTitle() const;
    qint64 focusedProgramStart() const;
    qint64 focusedProgramStop() const;
    QString focusedProgramTime() const;
    QString focusedProgramDescription() const;
    QString focusedProgramState() const;
    QString guideMessage() const;
    bool detailsOpen() const { return detailsOpen_; }
    ChannelPlayer* player() const { return player_; }
    bool isFullScreen() const { return fullScreen_; }
    QString previewChannelId() const;
    QString noProgrammeText() const;
    int focusIndex() const { return focusIndex_; }
    qint64 focusTime() const { return focusTime_; }

    ChannelPtr channelAt(int row) const;
    // The programmes of a channel as the guide holds them (empty when it has none).
    guide::Programmes programmesOf(const ChannelModel& channel) const;

    // The guide in use (the repository's, when it arrives; tests hand one in).
    void setGuide(std::shared_ptr<const tavlo::xmltv::Guide> guide);

    bool handleKey(int key) override;
    void returned() override;
    // Pointer: a block (the first click focuses it, a click on the focused one acts as
    // Enter), a channel (focuses the row; on the focused row plays it), the wheel.
    Q_INVOKABLE void clickBlock(int index);
    Q_INVOKABLE void clickChannel(int visibleRow);
    Q_INVOKABLE void scrollRows(int delta);
    Q_INVOKABLE void scrollTime(int halfHours);
    Q_INVOKABLE void stepDay(int days);
    Q_INVOKABLE void goNow();
    Q_INVOKABLE void activate();
    Q_INVOKABLE void closeDetails();
    Q_INVOKABLE void clickPreview();
    Q_INVOKABLE void close();

    // The clock (tests fix it).
    std::function<qint64()> now = [] { return QDateTime::currentSecsSinceEpoch(); };
    // How long the focus rests on a channel before its preview plays (and its short guide
    // is asked for).
    int settleMs = 700;

signals:
    void rowsChanged();
    void viewChanged();
    void messageChanged();
    void playerChanged();

private:
    void requestRows();
    void applyRows(ChannelList source, QVector<int> rows, int focus);
    void refresh();
    void moveRow(int row);
    void moveProgramme(int step);
    void setView(qint64 viewStart);
    void showProgramme(const guide::Programme& p);
    void pickAtFocusTime();
    void settled();
    void fetchShortGuides();
    void setShortGuide(const QString& channelId, const ProgramsResult& result);
    void playFocused();
    void playCatchUp();
    void updatePlayer(ChannelPtr channel, bool fullScreen);
    void leaveFullScreen();
    void withPin(const ChannelPtr& channel, std::function<void()> action);
    void remember();
    const guide::Programme* focusedProgramme() const;
    QString timeText(qint64 secs) const;

    GuideArgs args_;
    GuideServices services_;
    std::shared_ptr<GuideMemory> memory_;
    GuideRowModel rowModel_;
    GuideBlockModel blockModel_;

    ChannelList source_;
    QVector<int> rows_;
    bool loading_ = true;
    int firstRow_ = 0;
    int focusRow_ = 0;
    int focusIndex_ = -1;  // in the focused channel's programmes; -1: none
    qint64 focusTime_ = 0;
    qint64 viewStart_ = 0;
    bool detailsOpen_ = false;
    bool fullScreen_ = false;
    bool closing_ = false;
    bool canOpen_ = true;
    bool screenEmpty_ = false;  // rows on screen, none with a programme in the hours on screen
    quint64 rowsGeneration_ = 0;

    std::shared_ptr<const tavlo::xmltv::Guide> guide_;
    // Short guides of Xtream Codes channels the full guide lacks, by channel id.
    QHash<QString, std::shared_ptr<const tavlo::xmltv::Guide>> shortGuides_;
    QSet<QString> asked_;
    QSet<QString> unlocked_;  // adult channels opened with the PIN here

    PlaybackEngine* engine_ = nullptr;
    QPointer<ChannelPlayer> player_;
    QTimer settleTimer_;
    QTimer clockTimer_;
};
