#include "ui/player/subtitle_picker.h"

#include <algorithm>

#include "repositories/util_repository.h"
#include "ui/dialog_service.h"

SetSubtitleWidget::SetSubtitleWidget(QList<EngineTrack> tracks, int selectedIndex, std::function<void(int)> onChosen,
                                     QObject* parent)
    : QObject(parent), marked_(selectedIndex), onChosen_(std::move(onChosen))
{
    for (const EngineTrack& track : tracks) {
        if (track.id == QLatin1String("no"))
            labels_ << UtilRepository::getText(QStringLiteral("off"), QStringLiteral("Off")).toUpper();
        else if (track.id == QLatin1String("auto"))
            labels_ << UtilRepository::getText(QStringLiteral("auto"), QStringLiteral("Auto")).toUpper();
        else
            labels_ << track.language.toUpper();
    }
    if (marked_ >= labels_.size()) marked_ = -1;
}

QString SetSubtitleWidget::okLabel() const
{
    return UtilRepository::getText(QStringLiteral("ok"), QStringLiteral("OK")).toUpper();
}

QString SetSubtitleWidget::cancelLabel() const
{
    return UtilRepository::getText(QStringLiteral("cancel"), QStringLiteral("Cancel")).toUpper();
}

void SetSubtitleWidget::mark(int index)
{
    if (index < 0 || index >= labels_.size() || index == marked_) return;
    marked_ = index;
    emit markedIndexChanged();
}

void SetSubtitleWidget::ok()
{
    const int chosen = marked_;
    auto onChosen = onChosen_;
    closeDialog();  // may delete this
    if (chosen >= 0 && onChosen) onChosen(chosen);
}

void SetSubtitleWidget::cancel()
{
    closeDialog();
}

void SetSubtitleWidget::closeDialog()
{
    if (dialog_) dialog_->close();
}

void PlayerDialogPort::showNoConnection(NoConnectionDialog dialog)
{
    if (dialogs_) dialogs_->showNoConnection(std::move(dialog));
}

void PlayerDialogPort::showToast(const QString& message)
{
    if (dialogs_) dialogs_->showToast(message, std::nullopt);
}

SetSubtitleWidget* showTrackList(DialogService& dialogs, TrackPickerDialog request)
{
    auto* widget =
        new SetSubtitleWidget(request.tracks, request.selectedIndex,
                              [tracks = request.tracks, onSelected = std::move(request.onSelected)](int index) {
                                  if (onSelected && index >= 0 && index < tracks.size()) onSelected(tracks[index]);
                              });
    AlertOptions options;
    // Drawn by the player's own list view, next to the screen.
    options.content = QStringLiteral("../player/SetSubtitleWidget");
    options.contentModel = widget;
    // The keys walk the entries (Enter ticks one), then OK and CANCEL; the ticked entry
    // is focused first.
    QPointer<SetSubtitleWidget> guard(widget);
    for (int i = 0; i < widget->labels().size(); ++i)
        options.buttons.append({QStringLiteral("trackEntry%1").arg(i), [guard, i] {
                                    if (guard) guard->mark(i);
                                }});
    options.buttons.append({QStringLiteral("trackOk"), [guard] {
                                if (guard) guard->ok();
                            }});
    options.buttons.append({QStringLiteral("trackCancel"), [guard] {
                                if (guard) guard->cancel();
                            }});
    options.focusedButton = std::max(0, widget->markedIndex());
    DialogModel* dialog = dialogs.showAlertDialog(request.title, request.width, request.height, options);
    widget->setDialog(dialog);
    return widget;
}

void PlayerDialogPort::showTrackPicker(TrackPickerDialog request)
{
    if (dialogs_) last_ = showTrackList(*dialogs_, std::move(request));
}
