/*
 * Turns a text into a QR module grid with libqrencode and draws it, either into a QImage or onto a
 * Qt Quick item. Both renderQr and QrCodeItem::paint surround the grid with a kQuietZone margin
 * and fill one square per dark module. QrCodeItem keeps the matrix of its current text and encodes
 * again only when setText gets a different text.
 */
#include "ui/playlist/qr_code_item.h"

#include <QPainter>

#include <algorithm>

#include <qrencode.h>

#include <cmath>

namespace {
constexpr int kQuietZone = 4;  // modules of light margin every reader expects
}

QrMatrix encodeQr(const QString& text)
{
    QrMatrix matrix;
    if (text.isEmpty()) return matrix;
    const QByteArray utf8 = text.toUtf8();
    // Byte mode keeps the text as it is (an address is case-sensitive).
    QRcode* code = QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M);
    // Null when encoding fails, as for an 8000-character text that fits no symbol; the matrix then
    // stays empty, with width 0.
    if (!code) return matrix;
    matrix.width = code->width;
    matrix.modules.resize(size_t(code->width) * size_t(code->width));
    // Only bit 0 of each library byte is read; it marks a dark module.
    for (size_t i = 0; i < matrix.modules.size(); ++i) matrix.modules[i] = (code->data[i] & 1) != 0;
    QRcode_free(code);
    return matrix;
}

QImage renderQr(const QrMatrix& matrix, int moduleSize, QColor dark, QColor light)
{
    if (matrix.isEmpty() || moduleSize <= 0) return {};
    const int side = (matrix.width + 2 * kQuietZone) * moduleSize;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(light);
    QPainter painter(&image);
    for (int y = 0; y < matrix.width; ++y)
        for (int x = 0; x < matrix.width; ++x)
            if (matrix.dark(x, y))
                painter.fillRect((x + kQuietZone) * moduleSize, (y + kQuietZone) * moduleSize, moduleSize, moduleSize,
                                 dark);
    return image;
}

QrCodeItem::QrCodeItem(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(false);
    connect(this, &QrCodeItem::colorsChanged, this, [this] { update(); });
}

void QrCodeItem::setText(const QString& text)
{
    if (text == text_) return;
    text_ = text;
    matrix_ = encodeQr(text_);
    emit textChanged();
    update();
}

void QrCodeItem::paint(QPainter* painter)
{
    const qreal side = std::min(width(), height());
    painter->fillRect(QRectF(0, 0, width(), height()), lightColor_);
    if (matrix_.isEmpty() || side <= 0) return;
    // Whole pixels a module keep the edges sharp; the code is centred in the item.
    const int total = matrix_.width + 2 * kQuietZone;
    // With a 150-pixel side and a 25-module code, total is 33 and a module is 4 pixels, so the
    // code spans 132 pixels; x0 and y0 split the rest evenly and then skip the 16-pixel quiet
    // zone.
    const int module = std::max(1, int(std::floor(side / total)));
    const qreal x0 = (width() - module * total) / 2.0 + kQuietZone * module;
    const qreal y0 = (height() - module * total) / 2.0 + kQuietZone * module;
    for (int y = 0; y < matrix_.width; ++y)
        for (int x = 0; x < matrix_.width; ++x)
            if (matrix_.dark(x, y))
                painter->fillRect(QRectF(std::round(x0) + x * module, std::round(y0) + y * module, module, module),
                                  darkColor_);
}
