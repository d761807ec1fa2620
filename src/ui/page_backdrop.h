#pragma once
// The background of a full screen as one opaque picture: the theme's background picture
// stretched over the item with the darkening horizontal gradient already laid over it.
//
// Drawn as two layers (a picture with an alpha channel and a translucent gradient over
// the whole window) every frame costs two blended full-window passes, which a software
// rasteriser pays on each frame the window draws. Composed once into an opaque picture, a
// frame draws one unblended quad, and the scene graph skips what lies under it.
#include <QImage>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class PageBackdrop : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)

public:
    explicit PageBackdrop(QQuickItem* parent = nullptr);

    QUrl source() const { return source_; }
    void setSource(const QUrl& source);

    void paint(QPainter* painter) override;

    // The composed picture at this size: the source stretched, the gradient over it
    // (#b3000000 at the left edge to #33000000 at the right), opaque. Kept per source and
    // size, so screens after the first share it. Safe on any thread.
    static QImage composed(const QUrl& source, const QSize& size);

signals:
    void sourceChanged();

private:
    QUrl source_;
};
