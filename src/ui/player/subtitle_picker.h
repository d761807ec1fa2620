#pragma once
// The track picker's list (the subtitle or audio tracks offered by the player service)
// with tick entries and OK / Cancel, and the dialog that shows it: its title and size, or
// the notice when the media has no track of its own, are chosen here, not by the service.
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

#include "models/player_engine_port.h"
#include "repositories/player_repository.h"

class DialogModel;
class DialogService;

class SetSubtitleWidget : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the track picker")
    Q_PROPERTY(QStringList labels READ labels CONSTANT)
    Q_PROPERTY(int markedIndex READ markedIndex NOTIFY markedIndexChanged)
    Q_PROPERTY(int scrollIndex READ scrollIndex CONSTANT)
    Q_PROPERTY(QString okLabel READ okLabel CONSTANT)
    Q_PROPERTY(QString cancelLabel READ cancelLabel CONSTANT)

public:
    SetSubtitleWidget(QList<EngineTrack> tracks, int selectedIndex, std::function<void(int)> onChosen,
                      QObject* parent = nullptr);

    // In capitals: "OFF" for "no", "AUTO" for "auto", otherwise the track's language.
    QStringList labels() const { return labels_; }
    int markedIndex() const { return marked_; }
    // Where the list starts after its first layout: marked − 3 when marked is above 7.
    int scrollIndex() const { return marked_ > 7 ? marked_ - 3 : -1; }
    QString okLabel() const;
    QString cancelLabel() const;

    void setDialog(DialogModel* dialog) { dialog_ = dialog; }

    Q_INVOKABLE void mark(int index);
    // Closes the dialog and, when an entry is marked, hands its index on.
    Q_INVOKABLE void ok();
    Q_INVOKABLE void cancel();

signals:
    void markedIndexChanged();

private:
    void closeDialog();

    QStringList labels_;
    int marked_;
    std::function<void(int)> onChosen_;
    QPointer<DialogModel> dialog_;
};

// A picker over the running player listing its subtitle or audio tracks.
struct TrackPickerDialog {
    QString title;
    int width = 400;
    int height = 200;
    QList<EngineTrack> tracks;
    int selectedIndex = -1;
    std::function<void(const EngineTrack&)> onSelected;
};

// The one track picker: a dialog over the player's list of tracks. Returns its list.
SetSubtitleWidget* showTrackList(DialogService& dialogs, TrackPickerDialog request);

// The subtitle (`subtitles`) or audio picker for what the player service offers: titled by
// its kind, 200 high plus 50 per entry (600 at most); without an offer (no track of the
// media's own) a notice instead. Returns the list shown, or null for the notice.
SetSubtitleWidget* showTrackChoices(DialogService& dialogs, bool subtitles,
                                    const std::optional<PlayerRepository::OfferedTracks>& offered,
                                    std::function<void(const EngineTrack&)> onSelected);
