import QtQuick
import Tavlo
import Tavlo.Ui

// One channel of the list: its number, logo, the archive clock, the title and the
// favourite star. Amber frame while selected; highlighted while it holds the keyboard
// and under the pointer.
Item {
    id: root
    property int number: 0
    property string title
    property string icon
    property bool archive: false
    property bool liked: false
    property bool isSelected: false
    property bool isFocused: false
    readonly property bool hovered: mouse.containsMouse
    signal activated()

    implicitHeight: 50

    Rectangle {
        anchors.fill: parent
        anchors.margins: 2
        radius: 6
        color: root.hovered || root.isFocused ? "#3dffffff" : "transparent"
        border.width: root.isSelected ? 1 : 0
        border.color: Palette.amber
    }
    Row {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        AppText {
            id: numberText
            width: 44
            text: root.number
            size: root.hovered ? 18 : 17
            color: Palette.dimText
            anchors.verticalCenter: parent.verticalCenter
        }
        RemoteImage {
            width: 25; height: 20
            address: root.icon
            anchors.verticalCenter: parent.verticalCenter
        }
        Image {
            visible: root.archive
            source: "qrc:/assets/images/archive_clock.png"
            width: 16; height: 16
            sourceSize.width: 32
            anchors.verticalCenter: parent.verticalCenter
        }
        AppText {
            width: parent.width - numberText.width - 25 - (root.archive ? 26 : 0) - (root.liked ? 26 : 0) - 30
            text: root.title
            size: root.hovered ? 18 : 17
            elide: Text.ElideRight
            maximumLineCount: 1
            anchors.verticalCenter: parent.verticalCenter
        }
        Image {
            visible: root.liked
            source: "qrc:/assets/images/star.png"
            width: 16; height: 16
            sourceSize.width: 32
            anchors.verticalCenter: parent.verticalCenter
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
