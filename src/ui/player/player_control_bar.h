#pragma once
// The overlay every player lays over its video: the engine's status (loading, no
// signal), the three bands of controls that show on pointer movement and hide 7 s
// later, the player's key map (volume kept within 0–200), closing with the "Stop
// Playback?" question (live channels close at once), the track pickers and the
// picture-in-picture window mode.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>

#include "engine/engine_player.h"
#include "models/channel_model.h"
#include "models/enums.h"
#include "repositories/ui_ports.h"

class ContentBloc;
class DialogService;
class EpisodesBloc;
class PlaybackEngine;
class PlayerRepository;
class PlayerWindow;
class SetSubtitleWidget;
class UtilRepository;

struct ControlBarServices {
    PlayerRepository* player = nullptr;
    UtilRepository* util = nullptr;  // picture-in-picture preferences, clock format
    DialogService* dialogs = nullptr;
    ContentBloc* content = nullptr;
    EpisodesBloc* episodes = nullptr;
    UiContext context;  // the watched marks of episodes reach the content state
    PlayerWindow* window = nullptr;
};

// What plays: for a file only `path` is set.
struct ControlBarItem {
    QString id;
    QString seriesId;  // episodes
    QString title;
    QString path;        // files
    ChannelPtr channel;  // live channels and catch-up programmes
};

class PlayerControlBar : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the player screens")
    Q_PROPERTY(QString status READ statusName NOTIFY statusChanged)
    Q_PROPERTY(bool controlsShown READ controlsShown NOTIFY controlsShownChanged)
    Q_PROPERTY(bool small READ small NOTIFY smallChanged)
    Q_PROPERTY(bool pictureMode READ pictureMode NOTIFY pictureModeChanged)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(int titleBarHeight READ titleBarHeight NOTIFY titleBarHeightChanged)
    Q_PROPERTY(bool hasListButton READ hasListButton CONSTANT)
    Q_PROPERTY(bool hasChannelInfo READ hasChannelInfo CONSTANT)
    Q_PROPERTY(double volume READ volume NOTIFY volumeChanged)
    Q_PROPERTY(QString positionText READ positionText NOTIFY tick)
    Q_PROPERTY(QString durationText READ durationText NOTIFY tick)
    Q_PROPERTY(double playedFraction READ playedFraction NOTIFY tick)
    Q_PROPERTY(QString clockText READ clockText NOTIFY tick)
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(int pictureSize READ pictureSize CONSTANT)
    Q_PROPERTY(int pictureCorner READ pictureCorner CONSTANT)
    Q_PROPERTY(EnginePlayer* enginePlayer READ enginePlayer CONSTANT)
    Q_PROPERTY(QString channelTitle READ channelTitle NOTIFY channelInfoChanged)
    Q_PROPERTY(QString channelLogo READ channelLogo NOTIFY channelInfoChanged)
    Q_PROPERTY(QVariantMap nowProgram READ nowProgram NOTIFY channelInfoChanged)
    Q_PROPERTY(QVariantMap nextProgram READ nextProgram NOTIFY channelInfoChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)

public:
    enum class Status { none, playing, buffering, error, reconnecting };
    Q_ENUM(Status)

    PlayerControlBar(PlaybackEngine* engine, ContentsType contentType, ControlBarItem item, ControlBarServices services,
                     QObject* parent = nullptr);
    ~PlayerControlBar() override;

    Status status() const { return status_; }
    QString statusName() const;
    bool controlsShown() const { return controlsShown_; }
    bool small() const { return small_; }
    bool pictureMode() const { return pictureMode_; }
    QString title() const { return title_; }
    int titleBarHeight() const { return titleBarHeight_; }
    // The strip button: every kind but movies has it (it does nothing without a list action).
    bool hasListButton() const { return contentType_ != ContentsType::movie; }
    bool hasChannelInfo() const
    {
        return contentType_ == ContentsType::channel || contentType_ == ContentsType::program;
    }
    double volume() const;
    QString positionText() const;
    QString durationText() const;
    double playedFraction() const;
    QString clockText() const;
    bool playing() const;
    int pictureSize() const { return pictureSize_; }
    // WindowControl corner of the "pip-position" preference: 1 top right, 2 top left,
    // 3 bottom left, anything else bottom right.
    int pictureCorner() const { return pictureCorner_; }
    static int cornerOfPosition(int pipPosition);
    EnginePlayer* enginePlayer() const;
    ContentsType contentType() const { return contentType_; }

    // The channel information view (live channels and catch-up programmes): the logo,
    // the title, and the programme now and next, each as {time, title, live}.
    QString channelTitle() const;
    QString channelLogo() const;
    QVariantMap nowProgram() const;
    QVariantMap nextProgram() const;
    // Redraws the channel information (the channel's programme window arrived).
    void refreshChannelInfo();
    // The line shown with the status view ("Reconnecting…" while reconnecting, the
    // failure text of a channel that cannot be played).
    QString statusText() const;

    // A live stream that dropped is being opened again: the status view shows it, and
    // the engine's reports of the attempts do not change the status until it ends.
    void setReconnecting(bool reconnecting);
    bool reconnecting() const { return status_ == Status::reconnecting; }
    // The stream cannot be played: the no-signal picture.
    void showNoSignal();
    // A live channel cannot be played: the no-signal picture with the lasting text "This
    // channel cannot be played right now" and the reason under it. The engine's later
    // buffering and playing reports leave it up; clearFailure (a picture shows) ends it.
    void showFailure(const QString& reason);
    void clearFailure();
    bool failed() const { return failed_; }

    void setOnClose(std::function<void()> onClose) { onClose_ = std::move(onClose); }
    void setOnSkip(std::function<void(bool)> onSkip) { onSkip_ = std::move(onSkip); }
    void setListAction(std::function<void()> action) { listAction_ = std::move(action); }
    // The title changes when the screen moves on to another item.
    void setTitle(const QString& title);

    // Key-down: Escape, Space, the arrows; true when used.
    Q_INVOKABLE bool handleKeyboard(int key);
    Q_INVOKABLE void goBack();
    // Pointer movement over the bar; leaving hides the controls at once.
    Q_INVOKABLE void onHover();
    Q_INVOKABLE void pointerLeft();
    Q_INVOKABLE void setPictureMode(bool on);
    // The full-screen toggle: the window fills the screen, or returns to its size.
    Q_INVOKABLE void setFullScreen(bool on);
    Q_INVOKABLE bool isFullScreen() const;
    // A click on the video: leaves picture-in-picture mode.
    Q_INVOKABLE void videoClicked();
    Q_INVOKABLE void setSubtitle();
    Q_INVOKABLE void setAudioTrack();
    Q_INVOKABLE void checkTitleBarHeight();
    // The view reports the bar's width and the window's width: "small" is a bar
    // narrower than half the window (the live preview).
    Q_INVOKABLE void setWidths(double barWidth, double windowWidth);

    // The buttons.
    Q_INVOKABLE void volumeUp();
    Q_INVOKABLE void volumeDown();
    // The slider's value in 0..1 covers volume 0..200.
    Q_INVOKABLE void setVolumeFraction(double value);
    Q_INVOKABLE void togglePlay();
    Q_INVOKABLE void seekBack();
    Q_INVOKABLE void seekAhead();
    Q_INVOKABLE void seekToFraction(double fraction);
    Q_INVOKABLE void skip(bool next);
    Q_INVOKABLE void showList();

    // The picker list last opened (null when none is, or a notice took its place); for tests
    // and the view.
    SetSubtitleWidget* lastPicker() const;

    std::chrono::milliseconds hideDelay{7000};

signals:
    void statusChanged();
    void controlsShownChanged();
    void smallChanged();
    void pictureModeChanged();
    void titleChanged();
    void titleBarHeightChanged();
    void volumeChanged();
    void playingChanged();
    void tick();
    void channelInfoChanged();

private:
    void addListeners();
    void setStatus(Status status);
    // The programme now (0) or next (1) of the channel information view; null when none.
    ProgramPtr infoProgram(int which) const;
    QVariantMap programInfo(const ProgramPtr& program) const;
    void setControlsShown(bool shown);

    QPointer<PlaybackEngine> engine_;
    ContentsType contentType_;
    ControlBarItem item_;
    ControlBarServices services_;
    QPointer<SetSubtitleWidget> lastPicker_;
    std::function<void()> onClose_;
    std::function<void(bool)> onSkip_;
    std::function<void()> listAction_;

    Status status_ = Status::none;
    bool failed_ = false;
    QString failureReason_;
    bool controlsShown_ = false;
    bool small_ = false;
    bool pictureMode_ = false;
    QString title_;
    int titleBarHeight_ = 0;
    int pictureSize_ = 300;
    int pictureCorner_ = 3;
    QTimer hideTimer_;
    QTimer ticker_;
};
