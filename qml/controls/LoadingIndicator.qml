import QtQuick
import Tavlo
import Tavlo.Ui

// A ring of fading orange dots, 80 across, turning once every 1.2 seconds.
Item {
    id: root
    property color color: Palette.orange
    property bool running: true
    implicitWidth: 80
    implicitHeight: 80
    width: implicitWidth
    height: implicitHeight

    Item {
        anchors.fill: parent
        Repeater {
            model: 12
            Rectangle {
                required property int index
                width: root.width * 0.14
                height: width
                radius: width / 2
                color: root.color
                opacity: 0.1 + 0.9 * index / 11
                x: root.width / 2 - width / 2 + Math.cos(2 * Math.PI * index / 12) * (root.width / 2 - width / 2)
                y: root.height / 2 - height / 2 + Math.sin(2 * Math.PI * index / 12) * (root.height / 2 - height / 2)
            }
        }
        RotationAnimator on rotation {
            from: 0; to: 360; duration: 1200
            loops: Animation.Infinite
            running: root.running && root.visible
        }
    }
}
