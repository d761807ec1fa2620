import QtQuick
import Tavlo
import Tavlo.Ui

// One day of the catch-up archive: the weekday over the month and day.
Item {
    id: root
    property string weekday
    property string date
    property bool isSelected: false
    readonly property bool hovered: mouse.containsMouse
    signal activated()
    implicitHeight: 60

    Rectangle {
        anchors.fill: parent
        anchors.margins: 2
        radius: 6
        color: root.hovered ? "#3dffffff" : "transparent"
    }
    Column {
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.leftMargin: 16
        AppText { text: root.weekday; size: 16; color: root.isSelected ? Palette.amber : Palette.text }
        AppText { text: root.date; size: 18; color: root.isSelected ? Palette.amber : Palette.text }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.activated()
    }
}
