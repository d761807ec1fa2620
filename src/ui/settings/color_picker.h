#pragma once
// The colour picker of the subtitle panel: hue, saturation, value and opacity, each a
// row of its own. Every change is reported at once. Keys: Up and Down choose the row,
// Left and Right move its value (hue by 5 degrees, the others by 5 %); the view also
// drags a saturation/value square and the three bars.
#include <QColor>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>

#include "ui/focus_view_model.h"

class ColorPicker : public FocusViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by the subtitle panel")
    Q_PROPERTY(int hue READ hue WRITE setHue NOTIFY colorChanged)                       // 0–359
    Q_PROPERTY(int saturation READ saturation WRITE setSaturation NOTIFY colorChanged)  // 0–100
    Q_PROPERTY(int value READ value WRITE setValue NOTIFY colorChanged)                 // 0–100
    Q_PROPERTY(int alpha READ alpha WRITE setAlpha NOTIFY colorChanged)                 // 0–100 (opacity)
    Q_PROPERTY(QColor color READ color NOTIFY colorChanged)
    Q_PROPERTY(QString argb READ argbText NOTIFY colorChanged)  // "#AARRGGBB"
    Q_PROPERTY(QStringList rowTitles READ rowTitles CONSTANT)
    Q_PROPERTY(QString okLabel READ okLabel CONSTANT)

public:
    ColorPicker(QColor initial, std::function<void(QColor)> onChanged, QObject* parent = nullptr);

    int hue() const { return hue_; }
    int saturation() const { return saturation_; }
    int value() const { return value_; }
    int alpha() const { return alpha_; }
    void setHue(int hue);
    void setSaturation(int saturation);
    void setValue(int value);
    void setAlpha(int alpha);
    // Saturation and value together (the square).
    Q_INVOKABLE void setSaturationValue(int saturation, int value);
    QColor color() const;
    QString argbText() const;
    QStringList rowTitles() const;
    QString okLabel() const;

    bool handleKey(int key);
    // Closes the picker's dialog (the panel already has the colour).
    Q_INVOKABLE void done();
    std::function<void()> close;

signals:
    void colorChanged();

private:
    void changed();
    int hue_ = 0;
    int saturation_ = 0;
    int value_ = 100;
    int alpha_ = 100;
    std::function<void(QColor)> onChanged_;
};
