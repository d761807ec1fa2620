import QtQuick
import Tavlo

// One season of the list: "Season N" on one line; amber on a light ground when selected,
// a fainter ground under the pointer.
Item {
    id: root
    property string label
    property bool isSelected: false
    readonly property bool hovered: mouse.containsMouse
    signal tapped()
    implicitHeight: 60

    Rectangle {
        anchors.fill: parent
        anchors.margins: 3
        radius: 6
        color: root.isSelected ? "#40ffffff" : root.hovered ? "#1fffffff" : "transparent"
    }
    AppText {
        anchors.verticalCenter: parent.verticalCenter
        x: 18
        width: parent.width - 36
        text: root.label
        textStyle: "titleMedium"
        size: 20
        elide: Text.ElideRight
        maximumLineCount: 1
        color: root.isSelected ? Palette.amber : Palette.text
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tapped()
    }
}
