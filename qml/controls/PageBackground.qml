import QtQuick
import Tavlo
import Tavlo.Ui

// The base of every full screen: the theme's background picture stretched over the
// window, a darkening diagonal gradient, and the screen's content on top.
Item {
    id: root
    property url source: "qrc:/assets/images/background.png"
    default property alias content: layer.data
    anchors.fill: parent

    Image {
        anchors.fill: parent
        source: root.source
        fillMode: Image.Stretch
    }
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0.0; color: "#b3000000" }
            GradientStop { position: 1.0; color: "#33000000" }
        }
    }
    Item {
        id: layer
        anchors.fill: parent
    }
}
