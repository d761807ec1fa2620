// Decoding at the size shown: the size rule, real PNG/JPEG/SVG bytes, and bytes that are
// not a usable picture.
#include "images/image_decoder.h"

#include <QBuffer>
#include <QImageWriter>
#include <QtEndian>
#include <gtest/gtest.h>

#include "images/tests/picture_server.h"

using images::decodedSize;
using images::decodeImage;
using images::FitMode;

namespace {

// Encodes with Qt's writer into memory; the transformation is stored as an orientation tag where
// the format supports it, so the reader must turn the picture back.
QByteArray encoded(const QImage& image, const char* format, QImageIOHandler::Transformations turn = {})
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setTransformation(turn);
    writer.write(image);
    return bytes;
}

// Bitwise CRC-32 as PNG stores after each chunk: start with all bits set, per bit shift right and
// xor the polynomial when the dropped bit was 1, invert at the end. The mask 0 - (crc & 1) is all
// ones or zero, so no branch is needed.
quint32 crc32Of(const char* data, int size)
{
    quint32 crc = 0xFFFFFFFFu;
    for (int i = 0; i < size; ++i) {
        crc ^= quint8(data[i]);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A valid PNG whose header claims `size`: what a decompression bomb looks like.
QByteArray pngClaiming(QSize size)
{
    // Starts from a real 4x4 PNG, so only the IHDR size fields differ from a valid file.
    QByteArray bytes = PictureServer::png(QSize(4, 4), QStringLiteral("small"));
    // Signature (8), chunk length (4), "IHDR" (4), width, height ... CRC after 13 bytes.
    qToBigEndian<quint32>(quint32(size.width()), bytes.data() + 16);
    qToBigEndian<quint32>(quint32(size.height()), bytes.data() + 20);
    // The CRC covers the chunk type and its 13 data bytes: 4 + 13 = 17 bytes from offset 12,
    // written at 12 + 17 = 29, so the header stays consistent and only its size is false.
    const quint32 crc = crc32Of(bytes.constData() + 12, 17);
    qToBigEndian<quint32>(crc, bytes.data() + 29);
    return bytes;
}

}  // namespace

// Example: 600x900 in 150x150 under Fit scales by the smaller ratio 1/6 to 100x150, under Cover by
// the larger 1/4 to 150x225. A 400x100 logo under Fit becomes 150x37.5, rounded to 38; Cover would
// need 1.5 times and so stays 400x100.
TEST(DecodedSize, KeepsTheAspectRatioAndNeverEnlargesARasterPicture)
{
    struct Case {
        QSize source, requested;
        FitMode mode;
        QSize expected;
        bool scalable = false;
    } cases[] = {
        {{600, 900}, {150, 225}, FitMode::Fit, {150, 225}},
        {{600, 900}, {150, 150}, FitMode::Fit, {100, 150}},
        {{600, 900}, {150, 150}, FitMode::Cover, {150, 225}},
        {{600, 900}, {150, 150}, FitMode::Round, {150, 225}},  // covers, then is cut
        {{400, 100}, {150, 150}, FitMode::Fit, {150, 38}},     // a wide channel logo
        {{400, 100}, {150, 150}, FitMode::Cover, {400, 100}},  // would need enlarging
        {{600, 900}, {300, 0}, FitMode::Fit, {300, 450}},      // one side given
        {{600, 900}, {0, 90}, FitMode::Cover, {60, 90}},
        {{600, 900}, {1200, 1800}, FitMode::Fit, {600, 900}},   // never enlarged
        {{600, 900}, {}, FitMode::Fit, {600, 900}},             // no size: as it is...
        {{4096, 1024}, {}, FitMode::Fit, {2048, 512}},          // ...up to the longest-side cap
        {{3000, 1}, {30, 30}, FitMode::Fit, {30, 1}},           // never below one pixel
        {{10, 20}, {100, 100}, FitMode::Fit, {50, 100}, true},  // a drawing is drawn at the size
        {{10, 20}, {}, FitMode::Fit, {10, 20}, true},
    };
    // The longest-side cap is 2048 in every case: 4096x1024 with no size is halved to 2048x512,
    // and 3000x1 fitted to 30 would be 0.01 pixels high, kept at 1. A scalable 10x20 in 100x100
    // grows to 50x100.
    for (const Case& c : cases)
        EXPECT_EQ(decodedSize(c.source, c.requested, c.mode, 2048, c.scalable), c.expected)
            << c.source.width() << "x" << c.source.height() << " in " << c.requested.width() << "x"
            << c.requested.height() << (c.mode == FitMode::Fit ? " fit" : " cover");
}

TEST(DecodeImage, DecodesPicturesAtTheRequestedSize)
{
    const QImage poster = PictureServer::picture(QSize(600, 900), QStringLiteral("poster"));
    const QByteArray svg =
        "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='20'><rect width='10' height='20' "
        "fill='red'/></svg>";
    struct Case {
        const char* name;
        QByteArray bytes;
        QSize requested;
        FitMode mode;
        QSize expected;
    } cases[] = {
        {"png tile", encoded(poster, "png"), {150, 225}, FitMode::Fit, {150, 225}},
        {"jpeg tile", encoded(poster, "jpeg"), {150, 225}, FitMode::Fit, {150, 225}},
        {"jpeg cover", encoded(poster, "jpeg"), {200, 200}, FitMode::Cover, {200, 300}},
        {"jpeg round", encoded(poster, "jpeg"), {96, 96}, FitMode::Round, {96, 96}},
        {"png full", encoded(poster, "png"), {}, FitMode::Fit, {600, 900}},
        {"jpeg stored turned",
         encoded(poster.transformed(QTransform().rotate(-90)), "jpeg", QImageIOHandler::TransformationRotate90),
         {150, 225},
         FitMode::Fit,
         {150, 225}},
        {"svg", svg, {100, 100}, FitMode::Fit, {50, 100}},
    };
    // Each result must have the asked size; for the JPEG stored turned a quarter with a tag saying
    // so, only applying the tag gives an upright 150x225. Round asks 96x96 and gets the square cut
    // of the covered picture.
    for (const Case& c : cases) {
        const auto result = decodeImage(c.bytes, c.requested, c.mode);
        ASSERT_TRUE(result.ok()) << c.name << ": " << result.error.toStdString();
        EXPECT_EQ(result.image.size(), c.expected) << c.name;
        // Only these two formats are accepted: opaque, or alpha premultiplied.
        EXPECT_TRUE(result.image.format() == QImage::Format_RGB32 ||
                    result.image.format() == QImage::Format_ARGB32_Premultiplied)
            << c.name;
    }
}

TEST(RoundCut, KeepsTheMiddleInsideAnAntialiasedEllipse)
{
    // Columns numbered by their blue value, so the cut's place in the picture shows.
    auto columns = [](QSize size) {
        // The blue channel is the column number mod 256, so the centre pixel of the cut shows
        // which source column it came from.
        QImage picture(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) picture.setPixel(x, y, qRgb(200, 100, x % 256));
        return picture;
    };
    struct Case {
        const char* name;
        QSize picture, box, cut;
    } cases[] = {
        {"portrait in a square", {100, 150}, {96, 96}, {100, 100}},
        {"wide in a square", {300, 100}, {112, 112}, {100, 100}},
        {"no box: square", {120, 90}, {}, {90, 90}},
        {"wide box: an ellipse", {300, 300}, {200, 100}, {300, 150}},
    };
    for (const Case& c : cases) {
        // The cut is the box-shaped area from the middle at source resolution: 100x150 in a square
        // box gives 100x100, 300x100 gives 100x100, no box takes a square of the shorter side
        // (90), and a 2:1 box on 300x300 gives 300x150.
        const QImage out = images::roundCut(columns(c.picture), c.box);
        ASSERT_EQ(out.size(), c.cut) << c.name;
        EXPECT_EQ(out.format(), QImage::Format_ARGB32_Premultiplied) << c.name;
        const int w = c.cut.width(), h = c.cut.height();
        // The middle of the picture, untouched.
        EXPECT_EQ(out.pixel(w / 2, h / 2), qRgb(200, 100, (c.picture.width() / 2) % 256)) << c.name;
        // Corners gone; the ellipse reaches every side of the cut.
        for (const QPoint corner : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)})
            EXPECT_EQ(qAlpha(out.pixel(corner)), 0) << c.name;
        for (const QPoint side : {QPoint(0, h / 2), QPoint(w - 1, h / 2), QPoint(w / 2, 0), QPoint(w / 2, h - 1)})
            EXPECT_GT(qAlpha(out.pixel(side)), 200) << c.name << " at " << side.x() << "," << side.y();
        // A soft edge: pixels the ellipse crosses keep the part of them inside, their
        // colour premultiplied by it.
        int partial = 0;
        bool premultiplied = true;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const QRgb p = out.pixel(x, y);
                partial += qAlpha(p) > 0 && qAlpha(p) < 255;
                // Red is 200 in every source pixel, so any premultiplied pixel with alpha below
                // 200 must have its red scaled down; blue likewise.
                premultiplied = premultiplied && qRed(p) <= qAlpha(p) && qBlue(p) <= qAlpha(p);
            }
        // An antialiased edge has partial pixels all around; more than (w+h)/2 of them, over 100
        // for a 100x100 cut, rules out a hard cut.
        EXPECT_GT(partial, (w + h) / 2) << c.name << ": a hard edge";
        EXPECT_TRUE(premultiplied) << c.name;
        // The covered area is the ellipse's, not more or less (the edge is not biased).
        double covered = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) covered += qAlpha(out.pixel(x, y)) / 255.0;
        // The ellipse area is pi*w*h/4, about 7854 for 100x100; summed alpha must be within 1% of
        // it.
        EXPECT_NEAR(covered / (M_PI * w * h / 4), 1.0, 0.01) << c.name;
    }
}

TEST(DecodeImage, RefusesWhatIsNotAUsablePicture)
{
    // A valid 300x300 PNG, cut to a third for the truncated case.
    const QByteArray png = PictureServer::png(QSize(300, 300), QStringLiteral("x"));
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* error;
    } cases[] = {
        {"empty", QByteArray(), "not a picture"},
        {"html", "<html><body>Not found</body></html>", "not a picture"},
        {"zeros", QByteArray(4096, '\0'), "not a picture"},
        {"cut short", png.left(png.size() / 3), "not a picture"},
        {"huge header", pngClaiming(QSize(20000, 20000)), "too large"},
    };
    for (const Case& c : cases) {
        // The 20000x20000 header claims 400 million pixels and is expected to fail with "too
        // large"; the other inputs fail with "not a picture".
        const auto result = decodeImage(c.bytes, QSize(100, 100), FitMode::Fit);
        EXPECT_FALSE(result.ok()) << c.name;
        EXPECT_TRUE(result.error.contains(QLatin1String(c.error))) << c.name << ": " << result.error.toStdString();
    }
}
