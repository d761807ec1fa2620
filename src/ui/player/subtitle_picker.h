#pragma once
// The track picker's list (the subtitle or audio tracks offered by the player service)
// with tick entries and OK / Cancel, and the dialog port that shows it: notices and the
// no-connection dialog go to the dialog service unchanged.
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>

#include "repositories/ui_ports.h"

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

// The one track picker: a dialog over the player's list of tracks. Returns its list.
SetSubtitleWidget* showTrackList(DialogService& dialogs, TrackPickerDialog request);

class PlayerDialogPort : public DialogPort {
public:
    explicit PlayerDialogPort(DialogService* dialogs) : dialogs_(dialogs) {}
    void showNoConnection(NoConnectionDialog dialog) override;
    void showToast(const QString& message) override;
    void showTrackPicker(TrackPickerDialog dialog) override;
    // The picker's list last shown (null when none was); for the view and tests.
    SetSubtitleWidget* lastPicker() const { return last_.data(); }

private:
    QPointer<DialogService> dialogs_;
    QPointer<SetSubtitleWidget> last_;
};
