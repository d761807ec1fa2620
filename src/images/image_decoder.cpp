/*
 * Turns fetched bytes into a picture sized for where it is shown. decodeImage rejects empty,
 * unreadable or over-large sources, asks decodedSize for a target, and lets the reader decode
 * straight to that size when it knows the source size up front, otherwise scaling after decoding.
 * Round mode ends in roundCut; other modes end in one of two upload-ready formats.
 */
#include "images/image_decoder.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace images {

// Example: source 4000x3000 in a 400x400 box gives sx 0.1 and sy about 0.133. Fit takes the
// smaller scale, giving 400x300, and Cover takes the larger, giving 533x400. With one side given,
// that side alone sets the scale. With neither, maxSide only ever shrinks.
QSize decodedSize(QSize source, QSize requested, FitMode mode, int maxSide, bool scalable)
{
    if (source.width() <= 0 || source.height() <= 0) return source;
    const double sx = requested.width() > 0 ? double(requested.width()) / source.width() : 0.0;
    const double sy = requested.height() > 0 ? double(requested.height()) / source.height() : 0.0;
    double scale = 1.0;
    if (sx > 0 && sy > 0)
        scale = mode == FitMode::Fit ? std::min(sx, sy) : std::max(sx, sy);
    else if (sx > 0 || sy > 0)
        scale = std::max(sx, sy);
    else if (maxSide > 0)
        scale = std::min(1.0, double(maxSide) / std::max(source.width(), source.height()));
    // Enlarging is left to vector formats, since a raster picture gains nothing from it.
    if (scale == 1.0 || (scale > 1.0 && !scalable)) return source;
    return QSize(std::max(1, int(std::lround(source.width() * scale))),
                 std::max(1, int(std::lround(source.height() * scale))));
}

DecodeResult decodeImage(const QByteArray& bytes, QSize requested, FitMode mode, const DecodeLimits& limits)
{
    if (bytes.isEmpty()) return {QImage(), QStringLiteral("empty body, not a picture")};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    if (!reader.canRead()) return {QImage(), QStringLiteral("not a picture")};

    const QSize source = reader.size();
    if (source.isValid()) {
        // Checked on the header's size before any pixels are decoded; the product is taken in 64
        // bits so large sides cannot overflow.
        if (qint64(source.width()) * source.height() > limits.maxSourcePixels)
            return {QImage(),
                    QStringLiteral("picture of %1 x %2 pixels is too large").arg(source.width()).arg(source.height())};
        // A picture stored turned (JPEG orientation) is sized as it will be shown.
        const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
        // A picture stored turned a quarter has its stored sides swapped, so the box is swapped to
        // match them.
        const QSize box = turned ? requested.transposed() : requested;
        const QByteArray format = reader.format();
        const bool scalable = format == "svg" || format == "svgz";
        const QSize target = decodedSize(source, box, mode, limits.maxSide, scalable);
        // The reader then decodes at this size instead of decoding full size and scaling.
        if (target != source) reader.setScaledSize(target);
    }

    QImage image;
    if (!reader.read(&image) || image.isNull())
        return {QImage(), QStringLiteral("not a picture (%1)").arg(reader.errorString())};
    if (!source.isValid()) {
        // A format that could not tell its size before decoding: bring it down now.
        const QSize target = decodedSize(image.size(), requested, mode, limits.maxSide);
        if (target != image.size()) image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // roundCut already yields premultiplied ARGB, so the conversion below is skipped.
    if (mode == FitMode::Round) return {roundCut(image, requested), QString()};
    // The scene graph uploads these two formats without another conversion.
    const QImage::Format wanted = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (image.format() != wanted) image.convertTo(wanted);
    return {std::move(image), QString()};
}

// Crops the centre to the box's aspect, then fades pixels outside the inscribed ellipse. Example:
// 300x200 into a 100x100 box gives aspect 1, so width becomes 200 and the cut starts at (50,0).
QImage roundCut(const QImage& picture, QSize box)
{
    if (picture.isNull()) return {};
    const double aspect = box.width() > 0 && box.height() > 0 ? double(box.width()) / box.height() : 1.0;
    QSize cut = picture.size();
    if (double(cut.width()) / cut.height() > aspect)
        cut.setWidth(std::max(1, int(std::lround(cut.height() * aspect))));
    else
        cut.setHeight(std::max(1, int(std::lround(cut.width() / aspect))));
    const QPoint from((picture.width() - cut.width()) / 2, (picture.height() - cut.height()) / 2);
    QImage out = picture.copy(QRect(from, cut)).convertToFormat(QImage::Format_ARGB32_Premultiplied);

    const double rx = cut.width() / 2.0;
    const double ry = cut.height() / 2.0;
    for (int y = 0; y < cut.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        const double dy = (y + 0.5 - ry) / ry;
        for (int x = 0; x < cut.width(); ++x) {
            const double dx = (x + 0.5 - rx) / rx;
            const double n = std::sqrt(dx * dx + dy * dy);  // 1 on the ellipse
            // The pixel's distance outside the edge, in pixels: exact for a circle, close
            // for an ellipse. A pixel is covered by the part of it inside the edge.
            const double gradient = n > 0 ? std::hypot(dx / rx, dy / ry) / n : 1.0;
            // A pixel centred on the edge gets 0.5; deeper inside it reaches 1 and is left as it
            // is.
            const double coverage = std::clamp(0.5 - (n - 1) / gradient, 0.0, 1.0);
            if (coverage >= 1) continue;
            const QRgb p = line[x];
            // All four channels are scaled alike, which keeps the pixel valid in premultiplied
            // form.
            line[x] = qRgba(int(qRed(p) * coverage + 0.5), int(qGreen(p) * coverage + 0.5),
                            int(qBlue(p) * coverage + 0.5), int(qAlpha(p) * coverage + 0.5));
        }
    }
    return out;
}

}  // namespace images
