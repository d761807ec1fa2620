import QtQuick
import Tavlo
import Tavlo.Ui

// One programme of a catch-up day: its start time, a red "Live" tag while on air (else
// a clock when it has an archive), the title and up to three lines of description.
Item {
    id: root
    property string start
    property string title
    property string description
    property bool archive: false
    property bool isCurrent: false
    property bool isSelected: false
    readonly property bool hovered: mouse.containsMouse
    signal activated()
    implicitHeight: Math.max(64, column.implicitHeight + 16)

    Rectangle {
        anchors.fill: parent
        anchors.margins: 2
        radius: 6
        color: root.hovered ? "#3dffffff" : "transparent"
        border.width: root.isSelected ? 1 : 0
        border.color: Palette.amber
    }
    AppText {
        id: time
        x: 14
        y: 10
        width: 70
        text: root.start
        size: 15
    }
    Column {
        id: column
        x: time.x + time.width + 10
        y: 8
        width: root.width - x - 14
        spacing: 3
        Row {
            spacing: 8
            Rectangle {
                visible: root.isCurrent
                width: 40; height: 20; radius: 4
                color: "#e53935"
                AppText { anchors.centerIn: parent; text: "Live"; size: 12 }
            }
            Image {
                visible: !root.isCurrent && root.archive
                source: "qrc:/assets/images/archive_clock.png"
                width: 16; height: 16
                sourceSize.width: 32
                anchors.verticalCenter: parent.verticalCenter
            }
            AppText {
                width: column.width - 60
                text: root.title
                size: 17
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        AppText {
            width: parent.width
            text: root.description
            size: 14
            color: Palette.dimText
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            visible: text !== ""
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.activated()
    }
}
