#pragma once
#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The user's subtitle preferences, as read from the settings by the caller.
struct SubtitlePreferences {
    bool enabled = true;
    double size = 40.0;
    QRgb color = 0xFFFFFFFF;       // opaque white
    QRgb background = 0xDD000000;  // black at 87 % opacity
};

// How the subtitle overlay draws "sub-text": the preferences plus the surface's margins.
struct SubtitleStyle {
    Q_GADGET
    QML_VALUE_TYPE(subtitleStyle)
    Q_PROPERTY(bool enabled MEMBER enabled)
    Q_PROPERTY(double fontSize MEMBER fontSize)
    Q_PROPERTY(QColor color MEMBER color)
    Q_PROPERTY(QColor backgroundColor MEMBER backgroundColor)
    Q_PROPERTY(double leftMargin MEMBER leftMargin)
    Q_PROPERTY(double topMargin MEMBER topMargin)
    Q_PROPERTY(double rightMargin MEMBER rightMargin)
    Q_PROPERTY(double bottomMargin MEMBER bottomMargin)

public:
    bool enabled = true;
    double fontSize = 40.0;
    QColor color = QColor::fromRgba(0xFFFFFFFF);
    QColor backgroundColor = QColor::fromRgba(0xDD000000);
    double leftMargin = 20;
    double topMargin = 20;
    double rightMargin = 20;
    double bottomMargin = 20;

    // Live and catch-up players: 16 at the sides, none above, 24 below.
    static SubtitleStyle forLivePlayer(const SubtitlePreferences& preferences)
    {
        return from(preferences, 16, 0, 16, 24);
    }
    // Movie, episode and file player: 20 on every side.
    static SubtitleStyle forMoviePlayer(const SubtitlePreferences& preferences)
    {
        return from(preferences, 20, 20, 20, 20);
    }

    bool operator==(const SubtitleStyle&) const = default;

private:
    static SubtitleStyle from(const SubtitlePreferences& p, double left, double top, double right, double bottom)
    {
        SubtitleStyle style;
        style.enabled = p.enabled;
        style.fontSize = p.size;
        style.color = QColor::fromRgba(p.color);
        style.backgroundColor = QColor::fromRgba(p.background);
        style.leftMargin = left;
        style.topMargin = top;
        style.rightMargin = right;
        style.bottomMargin = bottom;
        return style;
    }
};
