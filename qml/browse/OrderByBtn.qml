import QtQuick
import Tavlo
import Tavlo.Ui

// The order selector: a face with the chosen order and a down arrow; a click (or Enter
// while the screen's keys are on it) opens the list of the five orders. The screen owns
// the open state and the keyboard's highlight in the list; the face is ringed while it
// holds the keyboard.
Item {
    id: root
    property var texts: []
    property int current: 0
    property bool isFocused: false
    property bool open: false
    property int highlighted: -1
    signal chosen(int index)
    signal toggled()
    readonly property bool hovered: mouse.containsMouse
    width: 220
    height: hovered || isFocused ? 50 : 45

    Rectangle {
        objectName: "orderFace"
        anchors.fill: parent
        radius: 8
        color: root.hovered || root.isFocused ? "#3dffffff" : "#26ffffff"
        border.width: root.isFocused ? 2 : 1
        border.color: root.isFocused ? Palette.text : "#4dffffff"
        AppText {
            anchors.left: parent.left
            anchors.leftMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            text: root.texts[root.current] || ""
            size: 15
        }
        Image {
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            source: "qrc:/assets/images/chevron_down.png"
            width: 18; height: 18
            sourceSize.width: 36
        }
    }
    MouseArea {
        id: mouse
        objectName: "orderButton"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.toggled()
    }
    Rectangle {
        id: popup
        objectName: "orderList"
        visible: root.open
        z: 10
        y: root.height + 4
        width: root.width
        height: column.height + 8
        radius: 8
        color: Palette.dialog
        border.width: 1
        border.color: Palette.dialogBorder
        Column {
            id: column
            x: 4; y: 4
            width: parent.width - 8
            Repeater {
                model: root.texts
                Rectangle {
                    required property int index
                    required property string modelData
                    width: column.width
                    height: 40
                    radius: 6
                    color: option.containsMouse || parent.index === root.highlighted ? "#3dffffff" : "transparent"
                    border.width: parent.index === root.highlighted ? 1 : 0
                    border.color: Palette.text
                    AppText {
                        anchors.left: parent.left
                        anchors.leftMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        text: parent.modelData
                        size: 15
                        color: parent.index === root.current ? Palette.amber : Palette.text
                    }
                    MouseArea {
                        id: option
                        objectName: "order" + parent.index
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.chosen(parent.index)
                    }
                }
            }
        }
    }
}
