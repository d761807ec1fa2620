#pragma once
// A QR code drawn from a text at run time (the playlist screens show the web portal's
// address this way, so a deployment with another portal shows its own code).
#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

// The modules of a QR code (error correction M, byte mode), row by row, true for dark;
// `width` modules a side. Empty for an empty text or one too long to encode.
struct QrMatrix {
    int width = 0;
    std::vector<bool> modules;
    bool isEmpty() const { return width == 0; }
    bool dark(int x, int y) const { return modules[size_t(y) * size_t(width) + size_t(x)]; }
};
QrMatrix encodeQr(const QString& text);

// The code as a picture: `moduleSize` pixels a module and a four-module quiet zone.
QImage renderQr(const QrMatrix& matrix, int moduleSize, QColor dark = Qt::black, QColor light = Qt::white);

class QrCodeItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(QrCode)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QColor darkColor MEMBER darkColor_ NOTIFY colorsChanged)
    Q_PROPERTY(QColor lightColor MEMBER lightColor_ NOTIFY colorsChanged)
    // Modules a side (0 while nothing is encoded).
    Q_PROPERTY(int modules READ modules NOTIFY textChanged)

public:
    explicit QrCodeItem(QQuickItem* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    int modules() const { return matrix_.width; }

    void paint(QPainter* painter) override;

signals:
    void textChanged();
    void colorsChanged();

private:
    QString text_;
    QrMatrix matrix_;
    QColor darkColor_{Qt::black};
    QColor lightColor_{Qt::white};
};
