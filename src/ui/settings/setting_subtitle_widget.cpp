/*
 * Implements the subtitle and picture-in-picture panels. Each constructor reads the current values
 * from UtilRepository, clamps them into the panel's range and focuses row 0. Keys and the
 * Q_INVOKABLE setters change only the panel's in-memory copy and emit valuesChanged when something
 * differs. ok() starts one storage save per value and passes the combined result to
 * closeAfterSave. The subtitle panel's colour rows open a ColorPicker dialog whose callbacks reach
 * the panel and the dialog through QPointers, so a panel or dialog deleted meanwhile is skipped.
 */
#include "ui/settings/setting_subtitle_widget.h"
#include "ui/ui_text.h"

#include <algorithm>
#include <cmath>

#include "repositories/storage_repository.h"
#include "repositories/util_repository.h"
#include "ui/dialog_service.h"
#include "ui/settings/color_picker.h"

namespace {

using ui::text;

// Rounds to the nearest whole pixel for display: 40.0 gives "40px", and a half such as 10.5 rounds
// away from zero to "11px".
QString pixels(double size)
{
    return QString::number(std::lround(size)) + QStringLiteral("px");
}

}  // namespace

// --- subtitles ------------------------------------------------------------------------

SettingSubtitleWidget::SettingSubtitleWidget(StorageRepository* storage, UtilRepository* util, QObject* parent)
    : SettingPanel(parent), storage_(storage)
{
    // Without a UtilRepository the field defaults are kept: subtitles on, size 40, 0xFFFFFFFF text
    // and 0xDD000000 background.
    if (util) {
        enabled_ = util->getSubtitleEnabled();
        // A stored size outside the panel's range is brought into it.
        size_ = std::clamp(util->getSubtitleSize(), kMinSize, kMaxSize);
        textColor_ = util->getSubtitleColor(false);
        backgroundColor_ = util->getSubtitleColor(true);
    }
    // Row 0 is current from the start, so the first arrow or Enter already has a row to act on.
    moveFocus(0);
}

QString SettingSubtitleWidget::sizeText() const
{
    return pixels(size_);
}

QStringList SettingSubtitleWidget::rowTitles() const
{
    return {text("enable_subtitles", "Enable Subtitle"), text("subtitel_size", "Subtitle Size"),
            text("subtitel_color", "Subtitle Color"), text("subtitel_background", "Subtitle Background")};
}

void SettingSubtitleWidget::setSubtitleEnabled(bool enabled)
{
    // An equal value emits nothing, so a QML binding that writes back the current value causes no
    // extra notification.
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    emit valuesChanged();
}

void SettingSubtitleWidget::increaseSize()
{
    // At the bound nothing changes and no signal goes out; the min also caps an off-step size,
    // e.g. 59.5 + 1 gives 60, not 60.5.
    if (size_ >= kMaxSize) return;
    size_ = std::min(size_ + 1, kMaxSize);
    emit valuesChanged();
}

void SettingSubtitleWidget::decreaseSize()
{
    if (size_ <= kMinSize) return;
    size_ = std::max(size_ - 1, kMinSize);
    emit valuesChanged();
}

void SettingSubtitleWidget::setColor(bool background, QColor color)
{
    // The comparison uses the packed ARGB value, so a colour that differs only in alpha still
    // counts as a change.
    const quint32 argb = color.rgba();
    quint32& target = background ? backgroundColor_ : textColor_;
    if (target == argb) return;
    target = argb;
    emit valuesChanged();
}

void SettingSubtitleWidget::pickColor(bool background)
{
    DialogService* service = dialogs();
    if (!service) return;
    // The picker can report colours after this panel is gone; the QPointer makes the callback do
    // nothing then.
    QPointer<SettingSubtitleWidget> self(this);
    // Every colour the picker reports is applied at once, so the panel previews each step and not
    // only the final choice.
    auto* picker = new ColorPicker(background ? backgroundColor() : textColor(), [self, background](QColor color) {
        if (self) self->setColor(background, color);
    });
    AlertOptions options;
    options.content = QStringLiteral("../settings/ColorPickerContent");
    options.contentModel = picker;
    options.titleAlign = QStringLiteral("center");
    QPointer<ColorPicker> guard(picker);
    // Keys go to the picker only while it exists; once it is deleted this returns false for every
    // key.
    options.onKey = [guard](int key) { return guard && guard->handleKey(key); };
    const QString title =
        background ? text("subtitel_background", "Subtitle Background") : text("subtitel_color", "Subtitle Color");
    DialogModel* dialog = service->showAlertDialog(title, 440, 560, std::move(options));
    QPointer<DialogService> dialogs(service);
    QPointer<DialogModel> dialogGuard(dialog);
    // The picker closes its own dialog through this; both the service and the dialog are checked,
    // since either may be gone by then.
    picker->close = [dialogs, dialogGuard] {
        if (dialogs && dialogGuard) dialogs->close(dialogGuard);
    };
}

bool SettingSubtitleWidget::handleContentKey(int key)
{
    // A focus of -1 (nothing current) counts as row 0.
    const int row = std::max(0, focusedIndex());
    switch (key) {
        case Qt::Key_Down:
            if (row < 3) moveFocus(row + 1);
            return true;
        case Qt::Key_Up:
            if (row > 0) moveFocus(row - 1);
            return true;
        case Qt::Key_Left:
            // Only the size row reacts to Left and Right, but the key is consumed on every row so
            // it does not reach anything else.
            if (row == 1) decreaseSize();
            return true;
        case Qt::Key_Right:
            if (row == 1) increaseSize();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // Row 1, the size, ignores Enter and Space; the key is still reported as handled.
            if (row == 0)
                setSubtitleEnabled(!enabled_);
            else if (row == 2)
                pickColor(false);
            else if (row == 3)
                pickColor(true);
            return true;
        default:
            return false;
    }
}

void SettingSubtitleWidget::ok()
{
    // Without storage nothing is written and the panel closes as if every save had worked.
    if (!storage_) return closeAfterSave(true);
    // Every value is saved on its own, so that one failure does not keep the others from the box.
    std::vector<QCoro::Task<SaveResult>> saves;
    saves.push_back(
        storage_->saveCoreData(QStringLiteral("subtitle-background-color"), QString::number(backgroundColor_)));
    saves.push_back(storage_->saveCoreData(QStringLiteral("subtitle-color"), QString::number(textColor_)));
    saves.push_back(storage_->saveCoreData(QStringLiteral("subtitle-enabled"),
                                           enabled_ ? QStringLiteral("1") : QStringLiteral("0")));
    // The size goes out with one decimal: 41 is written as "41.0".
    saves.push_back(storage_->saveCoreData(QStringLiteral("subtitle-size"), QString::number(size_, 'f', 1)));
    closeAfterSave(allSaved(std::move(saves)));
}

// --- picture-in-picture ---------------------------------------------------------------

SettingPictureWidget::SettingPictureWidget(StorageRepository* storage, UtilRepository* util, QObject* parent)
    : SettingPanel(parent), storage_(storage)
{
    if (util) {
        // A stored corner outside 0–3 is brought to the nearest corner, like the size.
        size_ = std::clamp(util->getPictureSize(), kMinSize, kMaxSize);
        position_ = std::clamp(util->getPicturePosition(), 0, 3);
    }
    moveFocus(0);
}

QString SettingPictureWidget::sizeText() const
{
    return pixels(size_);
}

QStringList SettingPictureWidget::rowTitles() const
{
    return {text("picture_size", "Picture Size"), text("picture_position", "Picture Position")};
}

void SettingPictureWidget::increaseSize()
{
    if (size_ >= kMaxSize) return;
    // Steps of 20 from 300 give 320; from 490 the next step is capped at 500.
    size_ = std::min(size_ + kStep, kMaxSize);
    emit valuesChanged();
}

void SettingPictureWidget::decreaseSize()
{
    if (size_ <= kMinSize) return;
    size_ = std::max(size_ - kStep, kMinSize);
    emit valuesChanged();
}

void SettingPictureWidget::choosePosition(int position)
{
    // Positions do not wrap: Left in corner 0 asks for -1 and Right in corner 3 for 4, and both
    // are ignored.
    if (position < 0 || position > 3 || position == position_) return;
    position_ = position;
    emit valuesChanged();
}

bool SettingPictureWidget::handleContentKey(int key)
{
    const int row = std::max(0, focusedIndex());
    switch (key) {
        case Qt::Key_Down:
            if (row < 1) moveFocus(row + 1);
            return true;
        case Qt::Key_Up:
            if (row > 0) moveFocus(row - 1);
            return true;
        case Qt::Key_Left:
            // On the size row Left shrinks; on the corner row Left and Right step the corner down
            // or up by one.
            if (row == 0)
                decreaseSize();
            else
                choosePosition(position_ - 1);
            return true;
        case Qt::Key_Right:
            if (row == 0)
                increaseSize();
            else
                choosePosition(position_ + 1);
            return true;
        default:
            return false;
    }
}

void SettingPictureWidget::ok()
{
    if (!storage_) return closeAfterSave(true);
    std::vector<QCoro::Task<SaveResult>> saves;
    // Both values are saved separately, so one failed write does not keep the other from being
    // written.
    saves.push_back(storage_->saveCoreData(QStringLiteral("pip-size"), QString::number(size_, 'f', 1)));
    saves.push_back(storage_->saveCoreData(QStringLiteral("pip-position"), QString::number(position_)));
    closeAfterSave(allSaved(std::move(saves)));
}
