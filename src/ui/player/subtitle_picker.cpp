/*
 * Builds the track picker. SetSubtitleWidget holds one upper-case label per track it is given,
 * plus the marked entry. showTrackList wraps the widget in an alert dialog whose buttons call
 * mark, ok and cancel. showTrackChoices titles and sizes that dialog, or shows a toast when
 * nothing is offered. A lambda holding its own copy of the track list maps the chosen label index
 * back to a track, so the widget keeps only labels.
 */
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
    // An index past the last label means nothing is marked, and OK then only closes; a negative
    // index is kept as given.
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
    // Out-of-range indexes and re-marking the entry already marked change nothing and emit no
    // signal.
    if (index < 0 || index >= labels_.size() || index == marked_) return;
    marked_ = index;
    emit markedIndexChanged();
}

void SetSubtitleWidget::ok()
{
    // The index and callback are copied first because closing the dialog may destroy this object.
    // With nothing marked (-1), the callback is not called.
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

SetSubtitleWidget* showTrackList(DialogService& dialogs, TrackPickerDialog request)
{
    auto* widget =
        new SetSubtitleWidget(request.tracks, request.selectedIndex,
                              [tracks = request.tracks, onSelected = std::move(request.onSelected)](int index) {
                                  // Checks the index against the copied list before handing the
                                  // track on, so a stale or negative index selects nothing.
                                  if (onSelected && index >= 0 && index < tracks.size()) onSelected(tracks[index]);
                              });
    AlertOptions options;
    // Drawn by the player's own list view, next to the screen.
    options.content = QStringLiteral("../player/SetSubtitleWidget");
    options.contentModel = widget;
    // The keys walk the entries (Enter ticks one), then OK and CANCEL; the ticked entry
    // is focused first.
    QPointer<SetSubtitleWidget> guard(widget);
    // Each button's lambda goes through a QPointer, so a press after the widget is gone does
    // nothing. Entries are named trackEntry0 to trackEntryN-1, then trackOk and trackCancel, so a
    // label's index is also its button's index.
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
    // Focuses the marked entry's button, or the first entry when nothing is marked: -1 becomes 0.
    options.focusedButton = std::max(0, widget->markedIndex());
    DialogModel* dialog = dialogs.showAlertDialog(request.title, request.width, request.height, options);
    // The dialog is set only after it is shown, so OK or Cancel before this point closes nothing.
    widget->setDialog(dialog);
    return widget;
}

SetSubtitleWidget* showTrackChoices(DialogService& dialogs, bool subtitles,
                                    const std::optional<PlayerRepository::OfferedTracks>& offered,
                                    std::function<void(const EngineTrack&)> onSelected)
{
    // No offer means a toast worded for subtitles or audio, and a null return in place of a
    // picker.
    if (!offered) {
        dialogs.showToast(subtitles ? UtilRepository::getText(QStringLiteral("no_subtitle"),
                                                              QStringLiteral("No subtitle or not loading yet"))
                                    : UtilRepository::getText(QStringLiteral("no_audio"),
                                                              QStringLiteral("No audio tracks or not loading yet")),
                          std::nullopt);
        return nullptr;
    }
    TrackPickerDialog dialog;
    dialog.title = subtitles ? UtilRepository::getText(QStringLiteral("subtitle"), QStringLiteral("Subtitle"))
                             : UtilRepository::getText(QStringLiteral("audio_track"), QStringLiteral("Audio Track"));
    dialog.width = 400;
    // Four tracks give 200 + 4 × 50 = 400; ten would give 700, capped at 600.
    dialog.height = std::min(600, 200 + 50 * int(offered->tracks.size()));
    dialog.tracks = offered->tracks;
    dialog.selectedIndex = offered->selectedIndex;
    dialog.onSelected = std::move(onSelected);
    return showTrackList(dialogs, std::move(dialog));
}
