import QtQuick
import Tavlo

// A picture from the provider or the movie database: the placeholder while it loads and
// when it fails, the picture decoded at the size shown once it is there.
Item {
    id: root
    property string address: ""
    property url placeholder: "qrc:/assets/images/logo.png"
    property int fillMode: Image.PreserveAspectFit
    readonly property bool ready: picture.status === Image.Ready

    Image {
        anchors.fill: parent
        visible: !root.ready
        source: root.placeholder
        sourceSize.width: Math.max(1, root.width * 2)
        fillMode: Image.PreserveAspectFit
        asynchronous: true
    }
    Image {
        id: picture
        anchors.fill: parent
        source: UiTools.imageUrl(root.address)
        sourceSize.width: Math.max(1, Math.round(root.width * Screen.devicePixelRatio))
        sourceSize.height: Math.max(1, Math.round(root.height * Screen.devicePixelRatio))
        fillMode: root.fillMode
        asynchronous: true
        cache: true
        visible: root.ready
    }
}
