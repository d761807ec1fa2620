import QtQuick
import Tavlo.Images

// A picture from the network with a placeholder shown while it loads, when it fails and
// when there is no address. The picture is decoded at the item's size (sourceSize in
// logical pixels; the engine multiplies by the screen's pixel ratio).
Item {
    id: root

    property string address
    property url placeholder
    property int fillMode: Image.PreserveAspectFit
    property int placeholderFillMode: fillMode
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
        visible: root.ready
        sourceSize: Qt.size(Math.ceil(root.width), Math.ceil(root.height))
        // No request until the item has a size, so the first request is at the right one.
        source: root.width > 0 && root.height > 0
                ? NetImage.url(root.address, root.fillMode === Image.PreserveAspectCrop) : ""
    }
}
