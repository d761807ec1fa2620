/*
 * Builds one opaque picture per source and size: the source image is stretched over a black fill,
 * and a left-to-right darkening gradient is painted over it. paint() draws that picture at the
 * item's origin. composed() keeps its results in one process-wide cache, keyed by the source text
 * and the pixel size and guarded by one mutex. setSource only stores the URL and asks for a
 * repaint.
 */
#include "ui/page_backdrop.h"

#include <QHash>
#include <QLinearGradient>
#include <QMutex>
#include <QPainter>

namespace {

QString filePath(const QUrl& source)
{
    // A qrc URL becomes a Qt resource path that QImage can load, so qrc:/img/bg.png gives
    // :/img/bg.png. A file URL gives its local path, and anything else gives its full text.
    if (source.scheme() == QLatin1String("qrc")) return QLatin1Char(':') + source.path();
    if (source.isLocalFile()) return source.toLocalFile();
    return source.toString();
}

}  // namespace

PageBackdrop::PageBackdrop(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    // Every pixel is covered: the item is drawn without blending.
    setOpaquePainting(true);
    setFillColor(Qt::black);
}

void PageBackdrop::setSource(const QUrl& source)
{
    if (source_ == source) return;
    source_ = source;
    emit sourceChanged();
    update();
}

QImage PageBackdrop::composed(const QUrl& source, const QSize& size)
{
    // An item with no width or height yet gets a null image, which paint() skips.
    if (size.isEmpty()) return {};
    static QMutex mutex;
    static QHash<QString, QImage> cache;
    // Example key: qrc:/bg.png at 1920×1080 gives "qrc:/bg.png@1920x1080".
    const QString key = source.toString() + QLatin1Char('@') + QString::number(size.width()) + QLatin1Char('x') +
                        QString::number(size.height());
    // The lock is held through the whole composition, so a second caller with the same key waits
    // and then finds the finished picture.
    QMutexLocker lock(&mutex);
    if (const auto found = cache.constFind(key); found != cache.constEnd()) return *found;

    QImage out(size, QImage::Format_RGB32);
    out.fill(Qt::black);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage picture(filePath(source));
    if (!picture.isNull()) painter.drawImage(QRect(QPoint(0, 0), size), picture);
    QLinearGradient shade(0, 0, size.width(), 0);
    shade.setColorAt(0.0, QColor(0, 0, 0, 0xb3));
    shade.setColorAt(1.0, QColor(0, 0, 0, 0x33));
    painter.fillRect(QRect(QPoint(0, 0), size), shade);
    painter.end();
    // A few sources at one window size: the cache stays small.
    if (cache.size() > 8) cache.clear();
    cache.insert(key, out);
    return out;
}

void PageBackdrop::paint(QPainter* painter)
{
    const QSize size = QSizeF(width(), height()).toSize();
    const QImage picture = composed(source_, size);
    if (!picture.isNull()) painter->drawImage(QPoint(0, 0), picture);
}
