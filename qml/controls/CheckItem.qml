import QtQuick
import Tavlo
import Tavlo.Ui

// A full-width row of a settings list: the title and, at its end, a check box (filled
// blue when checked). Lighter while focused or under the pointer; a thin border in
// `checkedBorderColor` when checked.
Item {
    id: root
    property string title
    property bool checked: false
    property bool isFocused: false
    property color checkedBorderColor: Palette.blueAccent
    readonly property bool hovered: mouse.containsMouse
    signal tapped()
    implicitHeight: 48
    width: parent ? parent.width : 300

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: (root.isFocused || root.hovered) ? "#33ffffff" : "#12ffffff"
        border.width: root.checked ? 1 : 0
        border.color: root.checkedBorderColor
    }
    AppText {
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.right: box.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: root.title
        textStyle: "bodyLarge"
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Image {
        id: box
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 24; height: 24
        source: root.checked ? "qrc:/assets/images/check_box.png" : "qrc:/assets/images/check_box_empty.png"
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: root.tapped()
    }
}
