#pragma once
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace images {

// The QML side's helper (singleton `NetImage` of the module Tavlo.Images):
//   Image { source: NetImage.url(address); sourceSize: Qt.size(width, height) }
class NetImage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // "image://net/<percent-encoded address>" (with "?cover" when `cover`, "?round" when
    // `round`: covering and cut to a circle), or "" for an empty or non-http(s) address, so
    // the item shows its placeholder without a request.
    Q_INVOKABLE QString url(const QString& address, bool cover = false, bool round = false) const
    {
        return imageUrl(address, cover, round);
    }

    static QString imageUrl(const QString& address, bool cover = false, bool round = false);
};

}  // namespace images
