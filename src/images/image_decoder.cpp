#include "images/image_decoder.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace images {

QSize decodedSize(QSize source, QSize requested, FitMode mode, int maxSide, bool scalable)
{
    if (source.width() <= 0 || source.height() <= 0) return source;
    const double sx = requested.width() > 0 ? double(requested.width()) / source.width() : 0.0;
    const double sy = requested.height() > 0 ? double(requested.height()) / source.height() : 0.0;
    double scale = 1.0;
    if (sx > 0 && sy > 0)
        scale = mode == FitMode::Cover ? std::max(sx, sy) : std::min(sx, sy);
    else if (sx > 0 || sy > 0)
        scale = std::max(sx, sy);
    else if (maxSide > 0)
        scale = std::min(1.0, double(maxSide) / std::max(source.width(), source.height()));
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
        if (qint64(source.width()) * source.height() > limits.maxSourcePixels)
            return {QImage(),
                    QStringLiteral("picture of %1 x %2 pixels is too large").arg(source.width()).arg(source.height())};
        // A picture stored turned (JPEG orientation) is sized as it will be shown.
        const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
        const QSize box = turned ? requested.transposed() : requested;
        const QByteArray format = reader.format();
        const bool scalable = format == "svg" || format == "svgz";
        const QSize target = decodedSize(source, box, mode, limits.maxSide, scalable);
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
    // The scene graph uploads these two formats without another conversion.
    const QImage::Format wanted = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (image.format() != wanted) image.convertTo(wanted);
    return {std::move(image), QString()};
}

}  // namespace images
