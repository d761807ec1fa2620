#pragma once
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace images {

// How a picture is sized for the box it is shown in (Image.sourceSize, in device pixels).
enum class FitMode {
    Fit,    // the whole picture inside the box (PreserveAspectFit, Stretch)
    Cover,  // the picture covers the box (PreserveAspectCrop)
    Round,  // as Cover, then cut to the box's shape and to the ellipse inside it: a round
            // portrait (a circle in a square box) with no mask to draw per frame
};

struct DecodeLimits {
    // Pictures with more pixels than this are refused before anything is allocated.
    qint64 maxSourcePixels = 40'000'000;
    // Without a requested size, the longest side is brought down to this.
    int maxSide = 2048;
};

// The size a picture of `source` pixels is decoded at for a box of `requested` pixels
// (a zero or negative side means "any"): aspect ratio kept, enlarged only when
// `scalable` (a drawing such as SVG).
QSize decodedSize(QSize source, QSize requested, FitMode mode, int maxSide = DecodeLimits{}.maxSide,
                  bool scalable = false);

struct DecodeResult {
    QImage image;   // null on failure
    QString error;  // set on failure

    bool ok() const { return !image.isNull(); }
};

// The middle of `picture` cut to the shape of `box` (square when a side of the box is
// missing) and to the ellipse filling that cut, its edge antialiased: pixels outside are
// transparent, pixels on the edge keep the part of them inside. Premultiplied.
QImage roundCut(const QImage& picture, QSize box);

// Decodes `bytes` straight to the decoded size, so a large picture shown small never
// exists at full size when the format can scale while decoding (JPEG). Thread-safe.
DecodeResult decodeImage(const QByteArray& bytes, QSize requested, FitMode mode, const DecodeLimits& limits = {});

}  // namespace images
