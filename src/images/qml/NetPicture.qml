import QtQuick
import Tavlo.Images

// A picture from the network with a placeholder shown while it loads, when it fails and
// when there is no address. The picture is decoded for the item's size rounded up to a
// 16-pixel step, so an item that grows a little (a focused tile) does not ask again for
// every frame. sourceSize is in logical pixels: the engine multiplies it by the screen's
// pixel ratio for image providers. With `round` the picture covers the item and is cut to
// the circle (ellipse) filling it once, on the picture worker, and kept in that form: a
// round portrait that needs no mask effect, so every scene graph draws it.
Item {
    id: root

    property string address
    property url placeholder
    property int fillMode: Image.PreserveAspectFit
    property int placeholderFillMode: fillMode
    property bool round: false
    readonly property bool ready: picture.status === Image.Ready
    readonly property bool failed: picture.status === Image.Error
    readonly property alias pictureStatus: picture.status

    Image {
        id: fallback
        objectName: "placeholder"
        anchors.fill: parent
        source: root.placeholder
        fillMode: root.placeholderFillMode
        visible: !root.ready
    }

    Image {
        id: picture
        objectName: "picture"
        anchors.fill: parent
        fillMode: root.fillMode
        asynchronous: true
        // The pipeline keeps decoded pictures within the program's memory budget; Qt's own
        // store would keep pictures no item shows any more beside it, for a while.
        cache: false
        visible: root.ready
        sourceSize: Qt.size(Math.ceil(root.width / 16) * 16, Math.ceil(root.height / 16) * 16)
        // No request until the item has a size, so the first request is at the right one.
        source: root.width > 0 && root.height > 0
                ? NetImage.url(root.address, root.fillMode === Image.PreserveAspectCrop, root.round) : ""
    }
}
