#pragma once
// A soft glow around a rounded rectangle: the raised look of a focused control
// (BoxShadow.qml). The item is the rectangle; the glow reaches glowRadius + cornerRadius
// outside it and fades from full `color` to nothing.
//
// The falloff is worked out on the CPU into a small picture once per look (radius,
// spread, corner, colour, pixel ratio) and kept, then drawn as nine pieces: four corners,
// four edges stretched along their length and a flat middle. Resizing the item (a face
// growing on focus) only moves the pieces; nothing is drawn per frame, and no shader is
// needed, so Qt Quick's software scene graph draws it the same as OpenGL.
#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class SoftGlow : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // How far outside the rectangle the glow reaches, besides the corner radius.
    Q_PROPERTY(qreal glowRadius READ glowRadius WRITE setGlowRadius NOTIFY glowRadiusChanged)
    // 0 … 1: how much of the glow keeps the full colour near the rectangle's edges.
    Q_PROPERTY(qreal spread READ spread WRITE setSpread NOTIFY spreadChanged)
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY cornerRadiusChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit SoftGlow(QQuickItem* parent = nullptr);

    qreal glowRadius() const { return glowRadius_; }
    void setGlowRadius(qreal radius);
    qreal spread() const { return spread_; }
    void setSpread(qreal spread);
    qreal cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(qreal radius);
    QColor color() const { return color_; }
    void setColor(const QColor& color);

    // Where the glow lies around a rectangle of `size` (item coordinates) and how wide
    // its fade is.
    struct Shape {
        qreal corner = 0;  // the corner radius in use: at most half the shorter side + glowRadius
        QRectF bounds;     // the glow's outer edge: the rectangle grown by glowRadius + corner
        qreal ramp = 0;    // the width of the fade, measured inwards from the outer edge
    };
    static Shape shapeFor(QSizeF size, qreal glowRadius, qreal spread, qreal cornerRadius);

    // 0 … 1: the glow's strength at `inX` and `inY` from the nearest left/right and
    // top/bottom outer edges (the colour's alpha not applied).
    static qreal strength(qreal inX, qreal inY, qreal ramp, qreal spread);

    // The glow for one look as a premultiplied picture at `pixelRatio`. Stretchable
    // (size empty): (2 × border + 1) pixels square, `border` = patchBorder(ramp,
    // pixelRatio), its middle row and column at full strength, drawn as nine pieces over
    // any bounds at least 2 × border / pixelRatio wide and high. Otherwise the whole glow
    // for outer bounds of `size` (logical), for bounds too small to stretch. Kept per look:
    // the same look asked again is the same picture. Safe on any thread.
    static QImage picture(qreal ramp, qreal spread, const QColor& color, qreal pixelRatio, QSizeF size = {});
    static int patchBorder(qreal ramp, qreal pixelRatio);

signals:
    void glowRadiusChanged();
    void spreadChanged();
    void cornerRadiusChanged();
    void colorChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    qreal glowRadius_ = 0;
    qreal spread_ = 0;
    qreal cornerRadius_ = 0;
    QColor color_ = Qt::white;
};
