/*
 * Holds a colour as four integers: hue in degrees and saturation, value and opacity in percent,
 * read from an initial QColor and turned back into a QColor on each read. Every setter clamps its
 * input and ignores a value that does not change anything. Otherwise it calls changed(), which
 * emits colorChanged and passes the new colour to the callback. handleKey maps the arrow keys to a
 * row and a step, and Enter calls done, which runs the close callable.
 */
#include "ui/settings/color_picker.h"

#include <algorithm>
#include <cmath>

#include "repositories/util_repository.h"

namespace {
constexpr int kHueStep = 5;
constexpr int kPercentStep = 5;
}  // namespace

ColorPicker::ColorPicker(QColor initial, std::function<void(QColor)> onChanged, QObject* parent)
    : FocusViewModel(parent), onChanged_(std::move(onChanged))
{
    const QColor hsv = initial.toHsv();
    // A grey has no hue of its own; the bar starts at red.
    hue_ = std::max(0, hsv.hsvHue());
    // The fractions are rounded to whole percents: a saturation of 0.504 becomes 50.
    saturation_ = int(std::lround(hsv.hsvSaturationF() * 100));
    value_ = int(std::lround(hsv.valueF() * 100));
    alpha_ = int(std::lround(initial.alphaF() * 100));
    moveFocus(0);
}

QColor ColorPicker::color() const
{
    // Example: hue 180 becomes 0.5 and value 100 becomes 1.0.
    return QColor::fromHsvF(hue_ / 360.0, saturation_ / 100.0, value_ / 100.0, alpha_ / 100.0);
}

QString ColorPicker::argbText() const
{
    return color().name(QColor::HexArgb);
}

QStringList ColorPicker::rowTitles() const
{
    return {QStringLiteral("Hue"), QStringLiteral("Saturation"), QStringLiteral("Value"), QStringLiteral("Opacity")};
}

QString ColorPicker::okLabel() const
{
    return UtilRepository::getText(QStringLiteral("ok"), QStringLiteral("OK")).toUpper();
}

void ColorPicker::changed()
{
    emit colorChanged();
    // The callback is skipped when none was given.
    if (onChanged_) onChanged_(color());
}

void ColorPicker::setHue(int hue)
{
    // The hue is clamped, not wrapped: 355 plus a step of 5 gives 359, and stepping left from 0
    // stays at 0.
    hue = std::clamp(hue, 0, 359);
    if (hue == hue_) return;
    hue_ = hue;
    changed();
}

void ColorPicker::setSaturation(int saturation)
{
    saturation = std::clamp(saturation, 0, 100);
    if (saturation == saturation_) return;
    saturation_ = saturation;
    changed();
}

void ColorPicker::setValue(int value)
{
    value = std::clamp(value, 0, 100);
    if (value == value_) return;
    value_ = value;
    changed();
}

void ColorPicker::setAlpha(int alpha)
{
    alpha = std::clamp(alpha, 0, 100);
    if (alpha == alpha_) return;
    alpha_ = alpha;
    changed();
}

void ColorPicker::setSaturationValue(int saturation, int value)
{
    saturation = std::clamp(saturation, 0, 100);
    value = std::clamp(value, 0, 100);
    // One check and one change for both values, so the callback sees a single colour instead of a
    // half-updated one.
    if (saturation == saturation_ && value == value_) return;
    saturation_ = saturation;
    value_ = value;
    changed();
}

bool ColorPicker::handleKey(int key)
{
    // A negative focus index is treated as the hue row.
    const int row = std::max(0, focusedIndex());
    switch (key) {
        case Qt::Key_Down:
            if (row < 3) moveFocus(row + 1);
            return true;
        case Qt::Key_Up:
            if (row > 0) moveFocus(row - 1);
            return true;
        case Qt::Key_Left:
        case Qt::Key_Right: {
            const int sign = key == Qt::Key_Right ? 1 : -1;
            if (row == 0)
                setHue(hue_ + sign * kHueStep);
            else if (row == 1)
                setSaturation(saturation_ + sign * kPercentStep);
            else if (row == 2)
                setValue(value_ + sign * kPercentStep);
            else
                setAlpha(alpha_ + sign * kPercentStep);
            return true;
        }
        case Qt::Key_Return:
        case Qt::Key_Enter:
            done();
            return true;
        default:
            // Unhandled keys return false so that another handler can take them.
            return false;
    }
}

void ColorPicker::done()
{
    // A copy is invoked, so the callable that runs is not the member itself, which closing may
    // reset or destroy.
    auto closeDialog = close;
    if (closeDialog) closeDialog();
}
