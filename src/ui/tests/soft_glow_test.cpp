// The focused controls' glow, worked out on the CPU: the falloff it draws against figures
// read from the shader glow it replaced (Qt5Compat's RectangularGlow, white on black,
// under OpenGL), in both of its forms (stretched from a small picture, and whole for a
// face too small to stretch), and its colour premultiplied as the scene graph expects.
#include <QImage>
#include <gtest/gtest.h>

#include "ui/soft_glow.h"

namespace {

// The glow around a rectangle of `size` as the item draws it at pixel ratio 1: the
// stretchable picture's corners and edges with its middle texel repeated, or the whole
// picture when the bounds are too small to stretch.
QImage drawn(QSizeF size, qreal glowRadius, qreal spread, qreal cornerRadius, const QColor& color)
{
    const SoftGlow::Shape shape = SoftGlow::shapeFor(size, glowRadius, spread, cornerRadius);
    const QSize bounds = shape.bounds.size().toSize();
    const int border = SoftGlow::patchBorder(shape.ramp, 1.0);
    if (bounds.width() < 2 * border || bounds.height() < 2 * border)
        return SoftGlow::picture(shape.ramp, spread, color, 1.0, shape.bounds.size());
    const QImage patch = SoftGlow::picture(shape.ramp, spread, color, 1.0);
    EXPECT_EQ(patch.size(), QSize(2 * border + 1, 2 * border + 1));
    QImage out(bounds, QImage::Format_ARGB32_Premultiplied);
    // Which patch texel lands on each output pixel along one axis.
    auto texel = [border](int i, int length) {
        return i < border ? i : i >= length - border ? i - (length - 2 * border - 1) : border;
    };
    for (int y = 0; y < bounds.height(); ++y)
        for (int x = 0; x < bounds.width(); ++x)
            out.setPixel(x, y, patch.pixel(texel(x, bounds.width()), texel(y, bounds.height())));
    return out;
}

}  // namespace

TEST(SoftGlow, FalloffMatchesTheShaderGlowItReplaces)
{
    struct Case {
        const char* name;
        QSizeF size;
        qreal glowRadius, cornerRadius;
        QSize bounds;           // reach: glowRadius + the corner in use, on every side
        std::vector<int> edge;  // from the left outer edge inwards, on the middle row
        std::vector<int> diagonal;
    } cases[] = {
        // A tile's glow (radius 12, size 4): stretched from a picture.
        {"tile",
         {200, 80},
         4,
         16,
         {240, 120},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 5, 14, 26, 43, 64, 89, 118, 151, 187, 226, 255, 255},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 10, 24, 45, 74, 110, 154, 204, 255, 255}},
        // A face smaller than twice the corner: the corner is cut to half the shorter side
        // plus the glow radius, and the bounds are too small to stretch.
        {"small face",
         {30, 20},
         4,
         16,
         {66, 56},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 9, 21, 39, 62, 90, 124, 161, 203, 247, 255, 255},
         {}},
    };
    for (const Case& c : cases) {
        const QImage glow = drawn(c.size, c.glowRadius, 0.5, c.cornerRadius, Qt::white);
        ASSERT_EQ(glow.size(), c.bounds) << c.name;
        EXPECT_EQ(glow, glow.mirrored(true, false)) << c.name << " is not left-right symmetric";
        EXPECT_EQ(glow, glow.mirrored(false, true)) << c.name << " is not top-bottom symmetric";
        const int middle = c.bounds.height() / 2;
        for (size_t i = 0; i < c.edge.size(); ++i)
            EXPECT_NEAR(qAlpha(glow.pixel(int(i), middle)), c.edge[i], 2) << c.name << " edge at " << i;
        for (size_t i = 0; i < c.diagonal.size(); ++i)
            EXPECT_NEAR(qAlpha(glow.pixel(int(i), int(i))), c.diagonal[i], 2) << c.name << " corner at " << i;
        EXPECT_EQ(qAlpha(glow.pixel(c.bounds.width() / 2, middle)), 255) << c.name << " middle";
    }
}

TEST(SoftGlow, ColourIsPremultipliedAndTheSameLookIsOnePicture)
{
    const SoftGlow::Shape shape = SoftGlow::shapeFor({150, 45}, 4, 0.5, 12);
    const int border = SoftGlow::patchBorder(shape.ramp, 1.0);
    // The light glow (white at 12 %) and the dark one (black at 38 %), full strength.
    const std::pair<QRgb, QRgb> looks[] = {{0x1FFFFFFF, qRgba(0x1F, 0x1F, 0x1F, 0x1F)},
                                           {0x61000000, qRgba(0, 0, 0, 0x61)}};
    for (const auto& [colour, middle] : looks) {
        const QImage patch = SoftGlow::picture(shape.ramp, 0.5, QColor::fromRgba(colour), 1.0);
        EXPECT_EQ(patch.format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(patch.pixel(border, border), middle);
        EXPECT_EQ(qAlpha(patch.pixel(0, border)), 0) << "the outermost pixel fades to nothing";
        // A face changing size asks again for the same look: the same picture, no redraw.
        EXPECT_EQ(SoftGlow::picture(shape.ramp, 0.5, QColor::fromRgba(colour), 1.0).cacheKey(), patch.cacheKey());
    }
}
