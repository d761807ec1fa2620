/*
 * Works out a soft glow's falloff on the CPU as a premultiplied picture and draws it through the
 * Qt Quick scene graph. Setters and size changes only schedule a repaint. updatePaintNode then
 * derives the Shape, sizes the border with patchBorder and fetches the picture from a
 * mutex-guarded cache that every item shares. It lays the picture out as nine pieces, or as one
 * whole-glow piece when the bounds are too small to stretch. A GlowNode keeps the texture its
 * pieces share and rebuilds them only when the picture or the piece count changes.
 */
#include "ui/soft_glow.h"

#include <QHash>
#include <QMutex>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// 0 at x <= 0, 1 at x >= edge, the cubic ease between.
qreal smoothStep(qreal edge, qreal x)
{
    // With no fade width the step is a hard edge: any positive distance counts as fully inside.
    if (edge <= 0) return x > 0 ? 1.0 : 0.0;
    const qreal t = std::clamp(x / edge, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

qreal linearStep(qreal from, qreal to, qreal x)
{
    // An empty range becomes a step at `from`; spread 1 gives half 0.5 at both ends, so this case
    // applies.
    if (to <= from) return x >= from ? 1.0 : 0.0;
    return std::clamp((x - from) / (to - from), 0.0, 1.0);
}

// The glow's scene-graph form: the pieces of one picture, and the picture's texture,
// which the pieces share and this node owns.
class GlowNode : public QSGNode {
public:
    ~GlowNode() override
    {
        // The pieces go before the texture they draw.
        while (QSGNode* piece = firstChild()) {
            // The texture member is destroyed after this body runs, so by then no piece still
            // points at it.
            removeChildNode(piece);
            delete piece;
        }
    }

    // A new node has no children, so its first update builds pieces whatever this holds.
    qint64 pictureKey = 0;
    std::unique_ptr<QSGTexture> texture;
};

}  // namespace

SoftGlow::SoftGlow(QQuickItem* parent) : QQuickItem(parent)
{
    // Without this flag the scene graph never calls updatePaintNode.
    setFlag(ItemHasContents, true);
}

void SoftGlow::setGlowRadius(qreal radius)
{
    // An equal value returns early, so no change signal or repaint is sent.
    if (qFuzzyCompare(glowRadius_, radius)) return;
    glowRadius_ = radius;
    emit glowRadiusChanged();
    update();
}

void SoftGlow::setSpread(qreal spread)
{
    if (qFuzzyCompare(spread_, spread)) return;
    spread_ = spread;
    emit spreadChanged();
    update();
}

void SoftGlow::setCornerRadius(qreal radius)
{
    if (qFuzzyCompare(cornerRadius_, radius)) return;
    cornerRadius_ = radius;
    emit cornerRadiusChanged();
    update();
}

void SoftGlow::setColor(const QColor& color)
{
    if (color_ == color) return;
    color_ = color;
    emit colorChanged();
    update();
}

void SoftGlow::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Pieces are laid out in item coordinates, so a pure move needs no repaint.
    if (newGeometry.size() != oldGeometry.size()) update();
}

SoftGlow::Shape SoftGlow::shapeFor(QSizeF size, qreal glowRadius, qreal spread, qreal cornerRadius)
{
    Shape shape;
    const qreal glow = std::max<qreal>(0, glowRadius);
    // Example: size 100×40, glow 8 and cornerRadius 50 clamp to 20 + 8 = 28.
    shape.corner = std::clamp<qreal>(cornerRadius, 0, std::min(size.width(), size.height()) / 2 + glow);
    const qreal reach = glow + shape.corner;
    // Example: size 100×40, glow 8, corner 4 gives reach 12 and bounds (-12, -12, 124, 64).
    shape.bounds = QRectF(-reach, -reach, size.width() + 2 * reach, size.height() + 2 * reach);
    // The fade shortens as the spread grows (the full colour comes closer to the outer
    // edge) and lengthens with the corner, which rounds the corners of the glow.
    const qreal keep = 1 - std::clamp<qreal>(spread, 0, 1);
    // Example: spread 0.5, glow 8, corner 4 gives 0.25 × 8 + 8 = 10.
    shape.ramp = keep * keep * glow + 2 * shape.corner;
    return shape;
}

qreal SoftGlow::strength(qreal inX, qreal inY, qreal ramp, qreal spread)
{
    // The product fades corners along both axes; at ramp/2 on each axis each ease gives 0.5, so
    // reach is 0.25.
    const qreal reach = smoothStep(ramp, inX) * smoothStep(ramp, inY);
    const qreal half = std::clamp<qreal>(spread, 0, 1) / 2;
    // Spread clips both ends: spread 0.5 maps reach 0.25…0.75 onto 0…1, so the 0.25 above becomes
    // 0. Squaring sharpens the outer tail.
    const qreal s = linearStep(half, 1 - half, reach);
    return s * s;
}

int SoftGlow::patchBorder(qreal ramp, qreal pixelRatio)
{
    // Every pixel whose centre lies within the fade, and one at full strength beyond it,
    // so smooth sampling of the stretched middle never reaches into the fade.
    return int(std::ceil(std::max<qreal>(0, ramp) * pixelRatio - 1e-9)) + 1;
}

QImage SoftGlow::picture(qreal ramp, qreal spread, const QColor& color, qreal pixelRatio, QSizeF size)
{
    const bool stretchable = size.isEmpty();
    const QString key = QString::asprintf("%.4f %.4f %08x %.3f %.3fx%.3f", ramp, spread, color.rgba(), pixelRatio,
                                          stretchable ? 0.0 : size.width(), stretchable ? 0.0 : size.height());
    static QMutex mutex;
    static QHash<QString, QImage> kept;
    {
        QMutexLocker lock(&mutex);
        // The copy shares data with the stored image and keeps its cacheKey, which updatePaintNode
        // compares to reuse its texture.
        if (const auto found = kept.constFind(key); found != kept.constEnd()) return *found;
    }

    QSize pixels;
    QSizeF logical;  // the outer bounds the pixels cover
    if (stretchable) {
        // Example: border 16 gives 33 pixels, and pixel 16 is the flat middle.
        const int side = 2 * patchBorder(ramp, pixelRatio) + 1;
        pixels = QSize(side, side);
        logical = QSizeF(side / pixelRatio, side / pixelRatio);
    } else {
        pixels = QSize(std::max(1, int(std::ceil(size.width() * pixelRatio))),
                       std::max(1, int(std::ceil(size.height() * pixelRatio))));
        logical = size;
    }
    // The distance of each pixel centre from its nearer outer edge, in logical units.
    auto inwards = [](int count, qreal length) {
        std::vector<qreal> in(static_cast<size_t>(count));
        const qreal step = length / count;
        // Distances mirror about the centre: 5 pixels over length 5 give 0.5, 1.5, 2.5, 1.5, 0.5.
        for (int i = 0; i < count; ++i) in[size_t(i)] = (std::min(i, count - 1 - i) + 0.5) * step;
        return in;
    };
    const std::vector<qreal> inX = inwards(pixels.width(), logical.width());
    const std::vector<qreal> inY = inwards(pixels.height(), logical.height());

    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    const qreal alpha = color.alphaF();
    for (int y = 0; y < pixels.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            const qreal a = alpha * strength(inX[size_t(x)], inY[size_t(y)], ramp, spread);
            line[x] =
                qRgba(qRound(color.red() * a), qRound(color.green() * a), qRound(color.blue() * a), qRound(255 * a));
        }
    }

    QMutexLocker lock(&mutex);
    // A handful of looks in the whole program; whole-glow pictures only for faces too small
    // to stretch.
    if (kept.size() > 64) kept.clear();
    kept.insert(key, out);
    return out;
}

QSGNode* SoftGlow::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    auto* node = static_cast<GlowNode*>(old);
    const Shape shape = shapeFor(size(), glowRadius_, spread_, cornerRadius_);
    // Returning null with the node deleted removes the glow from the scene.
    if (shape.bounds.isEmpty() || color_.alpha() == 0 || !window()) {
        delete node;
        return nullptr;
    }
    const qreal ratio = window()->effectiveDevicePixelRatio();
    const int border = patchBorder(shape.ramp, ratio);
    const qreal borderLength = border / ratio;
    const QRectF bounds = shape.bounds;
    // Both sides must hold two fade borders, or the corner pieces would overlap.
    const bool stretch = bounds.width() >= 2 * borderLength && bounds.height() >= 2 * borderLength;
    const QImage image = picture(shape.ramp, spread_, color_, ratio, stretch ? QSizeF() : bounds.size());

    if (!node) node = new GlowNode;
    const bool newPicture = node->pictureKey != image.cacheKey();
    const int pieceCount = stretch ? 9 : 1;
    // The count changes when switching between the stretched and the whole-glow form.
    if (newPicture || node->childCount() != pieceCount) {
        while (QSGNode* piece = node->firstChild()) {
            node->removeChildNode(piece);
            delete piece;
        }
        node->texture.reset(window()->createTextureFromImage(image, QQuickWindow::TextureHasAlphaChannel));
        node->texture->setFiltering(QSGTexture::Linear);
        node->pictureKey = image.cacheKey();
        for (int i = 0; i < pieceCount; ++i) {
            QSGImageNode* piece = window()->createImageNode();
            piece->setTexture(node->texture.get());
            // The GlowNode owns the texture, and all pieces of this node share it.
            piece->setOwnsTexture(false);
            piece->setFiltering(QSGTexture::Linear);
            node->appendChildNode(piece);
        }
    }

    if (!stretch) {
        auto* piece = static_cast<QSGImageNode*>(node->firstChild());
        piece->setSourceRect(QRectF(QPointF(0, 0), image.size()));
        piece->setRect(bounds);
        return node;
    }
    // Columns and rows: the fade, the flat middle texel stretched, the fade mirrored.
    const qreal source[4] = {0, qreal(border), qreal(border + 1), qreal(2 * border + 1)};
    const qreal targetX[4] = {bounds.left(), bounds.left() + borderLength, bounds.right() - borderLength,
                              bounds.right()};
    const qreal targetY[4] = {bounds.top(), bounds.top() + borderLength, bounds.bottom() - borderLength,
                              bounds.bottom()};
    QSGNode* child = node->firstChild();
    for (int row = 0; row < 3; ++row) {
        // Children were appended in row-major order, so this walk pairs each with its cell.
        for (int column = 0; column < 3; ++column, child = child->nextSibling()) {
            auto* piece = static_cast<QSGImageNode*>(child);
            piece->setSourceRect(
                QRectF(QPointF(source[column], source[row]), QPointF(source[column + 1], source[row + 1])));
            piece->setRect(
                QRectF(QPointF(targetX[column], targetY[row]), QPointF(targetX[column + 1], targetY[row + 1])));
        }
    }
    return node;
}
