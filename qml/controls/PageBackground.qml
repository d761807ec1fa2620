import QtQuick
import Tavlo
import Tavlo.Ui

// The base of every full screen: the theme's background picture stretched over the
// window with a darkening horizontal gradient (composed once into one opaque picture,
// see PageBackdrop), and the screen's content on top.
Item {
    id: root
    property url source: "qrc:/assets/images/background.png"
    default property alias content: layer.data
    anchors.fill: parent

    PageBackdrop {
        anchors.fill: parent
        source: root.source
    }
    Item {
        id: layer
        anchors.fill: parent
    }
}
