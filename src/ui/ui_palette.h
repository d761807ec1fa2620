/*
 * Shared colours for the QML controls, exposed as the QML singleton Palette. Each colour is a
 * constant 0xAARRGGBB value returned by a static getter, and each getter is bound to a CONSTANT
 * property, so QML reads fixed values and never waits on a change signal.
 */
#pragma once
// The colours the controls share (ARGB), as the QML singleton Palette.
#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The inherited QObject constructor is the one the QML engine uses to make the singleton; the
// object holds no state of its own.
class UiPalette : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Palette)
    QML_SINGLETON
    Q_PROPERTY(QColor text READ text CONSTANT)
    Q_PROPERTY(QColor dimText READ dimText CONSTANT)
    Q_PROPERTY(QColor focus READ focus CONSTANT)
    Q_PROPERTY(QColor amber READ amber CONSTANT)
    Q_PROPERTY(QColor blueAccent READ blueAccent CONSTANT)
    Q_PROPERTY(QColor orange READ orange CONSTANT)
    Q_PROPERTY(QColor error READ error CONSTANT)
    Q_PROPERTY(QColor face READ face CONSTANT)
    Q_PROPERTY(QColor dialog READ dialog CONSTANT)
    Q_PROPERTY(QColor dialogBorder READ dialogBorder CONSTANT)
    Q_PROPERTY(QColor backdrop READ backdrop CONSTANT)
    Q_PROPERTY(QColor toast READ toast CONSTANT)
    Q_PROPERTY(QColor darkShadow READ darkShadow CONSTANT)
    Q_PROPERTY(QColor lightShadow READ lightShadow CONSTANT)
    Q_PROPERTY(QColor defaultImage READ defaultImage CONSTANT)

public:
    using QObject::QObject;

    // The top byte of each value is alpha: 0xFF is opaque, 0x00 fully transparent.
    static QColor text() { return QColor::fromRgba(0xFFFFFFFF); }
    // Alpha 0x8A is 138 of 255, about 54 % opacity.
    static QColor dimText() { return QColor::fromRgba(0x8AFFFFFF); }  // dimmed white
    static QColor focus() { return QColor::fromRgba(0xFFA80919); }    // face of a focused button
    static QColor amber() { return QColor::fromRgba(0xFFFFC107); }
    static QColor blueAccent() { return QColor::fromRgba(0xFF448AFF); }
    static QColor orange() { return QColor::fromRgba(0xFFFF9800); }
    static QColor error() { return QColor::fromRgba(0xFFF44336); }
    static QColor face() { return QColor::fromRgba(0xFF262B40); }    // raised button face
    static QColor dialog() { return QColor::fromRgba(0xFF1A1D2B); }  // dialog frame
    // Alpha 0x5C is 92 of 255, about 36 % white.
    static QColor dialogBorder() { return QColor::fromRgba(0x5CFFFFFF); }
    static QColor backdrop() { return QColor::fromRgba(0x8A000000); }  // dimmed backdrop behind dialogs
    // Alpha 0xD9 is 217 of 255, about 85 % opacity over a near-black grey.
    static QColor toast() { return QColor::fromRgba(0xD9202020); }
    // 0x61 is 97, and 97/255 is about 0.38.
    static QColor darkShadow() { return QColor::fromRgba(0x61000000); }    // black at 38 %
    // 0x1F is 31, and 31/255 is about 0.12.
    static QColor lightShadow() { return QColor::fromRgba(0x1FFFFFFF); }   // white at 12 %
    static QColor defaultImage() { return QColor::fromRgba(0xFF2B2D35); }  // dark grey behind placeholder pictures
};
