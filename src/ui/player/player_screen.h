#pragma once
// The full-window player of a movie, a series episode or a local video file: owns its
// engine player and control bar, asks once whether to resume from the saved position,
// steps to the previous or next item of the category, season or folder, shows the strip
// of the season's episodes or the folder's files, and saves the progress on leaving.
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <chrono>
#include <functional>
#include <memory>

#include "models/models.h"
#include "repositories/playlist_session.h"
#include "repositories/ui_ports.h"
#include "engine/engine_player.h"
#include "ui/focus_view_model.h"
#include "ui/player/player_control_bar.h"

class AppNavigator;
class ContentBloc;
class DialogService;
class EpisodesBloc;
class PlaybackEngine;
class PlayerRepository;
class PlayerWindow;
class QTimer;
class UtilRepository;

struct PlayerScreenServices {
    PlayerRepository* player = nullptr;
    UtilRepository* util = nullptr;
    DialogService* dialogs = nullptr;
    AppNavigator* navigator = nullptr;
    ContentBloc* content = nullptr;
    EpisodesBloc* episodes = nullptr;
    UiContext context;
    std::shared_ptr<PlayerWindow> window;
    // The playlist the items are of: it builds their addresses (an M3U list's items carry
    // their own), and its box keeps the resume positions. Without one nothing of a playlist
    // plays (a file still does).
    SessionPtr session;
};

// The item a player screen opens: a movie, an episode, or a file's full path.
struct PlayerItem {
    ContentPtr movie;
    EpisodePtr episode;
    QString path;
};

class PlayerScreen : public ScreenViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("view-models are created by the app root")
    Q_PROPERTY(PlayerControlBar* controlBar READ controlBar CONSTANT)
    Q_PROPERTY(EnginePlayer* enginePlayer READ enginePlayer CONSTANT)
    Q_PROPERTY(QString contentKind READ contentKind CONSTANT)
    Q_PROPERTY(QString playUrl READ playUrl NOTIFY itemChanged)
    Q_PROPERTY(QString currentId READ currentId NOTIFY itemChanged)
    Q_PROPERTY(double progress READ progress NOTIFY itemChanged)
    Q_PROPERTY(bool listShown READ listShown NOTIFY listShownChanged)
    Q_PROPERTY(QVariantList stripEntries READ stripEntries NOTIFY listShownChanged)
    Q_PROPERTY(int stripIndex READ stripIndex NOTIFY stripIndexChanged)
    Q_PROPERTY(bool resumeAsked READ resumeAsked NOTIFY resumeAskedChanged)
    Q_PROPERTY(int positionSeconds READ positionSeconds NOTIFY engineStateChanged)
    Q_PROPERTY(int durationSeconds READ durationSeconds NOTIFY engineStateChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY engineStateChanged)
    Q_PROPERTY(QString status READ status NOTIFY engineStateChanged)
    Q_PROPERTY(bool controlsShown READ controlsShown NOTIFY engineStateChanged)
    Q_PROPERTY(bool pictureMode READ pictureMode NOTIFY engineStateChanged)
    Q_PROPERTY(bool subtitleEnabled READ subtitleEnabled CONSTANT)
    Q_PROPERTY(double subtitleSize READ subtitleSize CONSTANT)
    Q_PROPERTY(QString subtitleColor READ subtitleColor CONSTANT)
    Q_PROPERTY(QString subtitleBackground READ subtitleBackground CONSTANT)

public:
    // `engine` is owned by the screen from here on.
    PlayerScreen(ContentsType contentType, PlayerItem item, PlaybackEngine* engine, PlayerScreenServices services,
                 QObject* parent = nullptr);
    ~PlayerScreen() override;

    PlayerControlBar* controlBar() const { return controlBar_; }
    PlaybackEngine* engine() const { return engine_; }
    EnginePlayer* enginePlayer() const;
    ContentsType contentType() const { return contentType_; }
    QString contentKind() const;
    QString playUrl() const { return playUrl_; }
    QString currentId() const;
    const PlayerItem& currentItem() const { return current_; }
    double progress() const { return progress_; }
    bool resumeAsked() const { return resumeAsked_; }
    QStringList folderFiles() const { return folderFiles_; }
    bool listShown() const { return listShown_; }
    QVariantList stripEntries() const;
    int stripIndex() const { return stripIndex_; }
    // The engine's state as the view and the end-to-end tests read it.
    int positionSeconds() const;
    int durationSeconds() const;
    bool playing() const;
    QString status() const;
    bool controlsShown() const;
    bool pictureMode() const;
    bool subtitleEnabled() const { return subtitleEnabled_; }
    double subtitleSize() const { return subtitleSize_; }
    QString subtitleColor() const { return subtitleColor_; }
    QString subtitleBackground() const { return subtitleBackground_; }

    bool handleKey(int key) override;

    // Opens the first item (the constructor does it).
    void init();
    void showResumeAlert();
    // Previous or next item; with nextIndex ≥ 0 the strip's entry at that index.
    Q_INVOKABLE void onSkip(bool next, int nextIndex = -1);
    void addToContinue();
    // The control bar's close action (after its question).
    void close();
    // The program ends while this screen is open (exit question, window close, the
    // no-connection EXIT): the position is saved as on leaving.
    void saveBeforeExit() override;
    // While an item plays its position is saved every `interval` (15 s by default), so a
    // crash or a power cut loses at most that much. Tests shorten it.
    void setPositionSaveInterval(std::chrono::milliseconds interval);
    // The position save of the timer and of the exit: written straight to the playlist's
    // history (no state change); false when nothing was written.
    bool savePosition();

    // The strip: shown by the bar's list button; keys move its highlight, Enter plays
    // the highlighted entry, Escape closes it.
    Q_INVOKABLE void showList();
    Q_INVOKABLE void stripClicked(int index);
    Q_INVOKABLE void stripChosen(int index);

    // "HH:MM:SS" from one hour on, else "MM:SS".
    static QString resumeTimeText(qint64 seconds);
    // The resume entry is written only for 0.05 < fraction < 0.99.
    static bool isSavedFraction(double fraction);
    // Video files directly inside the folder of `path`, full paths, by name.
    static QStringList listFolderVideos(const QString& path);

signals:
    void itemChanged();
    void listShownChanged();
    void stripIndexChanged();
    void resumeAskedChanged();
    void engineStateChanged();
    // The view scrolls the strip so that `index` is first (300 ms).
    void stripScrollRequested(int index);

private:
    QString urlOfMovie(const ContentModel& movie) const;
    QString urlOfEpisode(const EpisodeModel& episode) const;
    EpisodeList seasonEpisodes() const;
    ContentList categoryMovies() const;
    void arm(double progress);
    void openCurrent();
    void onPosition(qint64 positionUs);
    void setListShown(bool shown);
    void moveStrip(int index);
    int stripCount() const;
    ControlBarItem barItem() const;

    ContentsType contentType_;
    PlayerItem current_;
    PlaybackEngine* engine_;
    PlayerScreenServices services_;
    PlayerControlBar* controlBar_ = nullptr;
    QString playUrl_;
    QStringList folderFiles_;
    double progress_ = 0.0;
    bool armed_ = false;
    bool resumeAsked_ = false;
    bool listShown_ = false;
    int stripIndex_ = -1;
    bool closing_ = false;
    bool subtitleEnabled_ = true;
    double subtitleSize_ = 0;
    QString subtitleColor_ = QStringLiteral("#ffffffff");
    QString subtitleBackground_ = QStringLiteral("#73000000");
    QTimer* positionSave_ = nullptr;
    QString lastSavedEntry_;  // item id and fraction of the last timed save
};
