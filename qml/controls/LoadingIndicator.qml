import QtQuick

// A ring of dots turning while something loads.
Item {
    id: root
    property color color: "#ffb347"
    property bool running: true
    implicitWidth: 56
    implicitHeight: 56

    Item {
        id: ring
        anchors.fill: parent
        Repeater {
            model: 10
            Rectangle {
                required property int index
                width: root.width * 0.16
                height: width
                radius: width / 2
                color: root.color
                opacity: 0.15 + 0.85 * index / 9
                x: root.width / 2 - width / 2 + Math.cos(2 * Math.PI * index / 10) * (root.width / 2 - width / 2)
                y: root.height / 2 - height / 2 + Math.sin(2 * Math.PI * index / 10) * (root.height / 2 - height / 2)
            }
        }
        RotationAnimator on rotation {
            from: 0; to: 360; duration: 1100
            loops: Animation.Infinite
            running: root.running && root.visible
        }
    }
}
