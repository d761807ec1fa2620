import QtQuick
import Tavlo
import Tavlo.Ui

// One tile of the playlist screen: a playlist (title, URL or "Protected", the Connected
// badge when active) or the add tile. The face fills the tile while focused and is set
// in a little otherwise; the active playlist has an amber border.
FocusScope {
    id: root
    required property var tile
    property bool isFocused: false
    property string connectedText: "Connected"
    signal hovered()
    signal tapped()
    objectName: "playlistTile" + (tile ? tile.index : -1)
    activeFocusOnTab: false

    readonly property real inset: isFocused ? 0 : 6

    BoxShadow { face: face; size: 4; color: Palette.lightShadow; radius: 12 }

    Rectangle {
        id: face
        objectName: "face"
        x: root.inset; y: root.inset
        width: root.width - 2 * root.inset
        height: root.height - 2 * root.inset
        Behavior on x { NumberAnimation { duration: 100 } }
        Behavior on width { NumberAnimation { duration: 100 } }
        radius: 12
        color: root.isFocused ? "#3a4160" : Palette.face
        border.width: root.tile && root.tile.isSelected ? 2 : 0
        border.color: Palette.amber

        Column {
            visible: root.tile && !root.tile.isAddTile
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.leftMargin: 18
            anchors.rightMargin: 18
            spacing: 6
            AppText {
                width: parent.width
                text: root.tile ? (root.tile.title || "") : ""
                textStyle: "titleMedium"
                size: 20
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            AppText {
                width: parent.width
                text: root.tile ? (root.tile.subtitle || "") : ""
                textStyle: "bodyLarge"
                color: Palette.dimText
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Rectangle {
                visible: root.tile && root.tile.isSelected
                width: badge.implicitWidth + 20
                height: 24
                radius: 12
                color: Palette.blueAccent
                AppText {
                    id: badge
                    anchors.centerIn: parent
                    text: root.connectedText
                    textStyle: "titleSmall"
                    size: 12
                }
            }
        }

        Column {
            visible: root.tile && root.tile.isAddTile
            anchors.centerIn: parent
            spacing: 8
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 44; height: 44; radius: 22
                color: "transparent"
                border.width: 2
                border.color: Palette.text
                AppText {
                    anchors.centerIn: parent
                    text: "+"
                    textStyle: "headlineLarge"
                    size: 28
                }
            }
            AppText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.tile ? (root.tile.title || "") : ""
                textStyle: "titleMedium"
            }
        }
    }

    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onEntered: root.hovered()
        onClicked: root.tapped()
    }
}
