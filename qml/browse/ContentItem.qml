import QtQuick
import Tavlo
import Tavlo.Ui

// One movie or series tile: the poster, a title band (teal when selected), the resume
// bar in tenths, and the favourite and watched marks over the poster's top edge. A
// selected tile is raised.
Item {
    id: root
    property string title
    property string icon
    property real progress: 0
    property bool liked: false
    property bool watched: false
    property bool isSelected: false
    property bool large: false
    readonly property int posterHeight: large ? 220 : 180
    signal hovered()
    signal tapped()

    width: large ? 240 : 160
    height: posterHeight + (large ? 90 : 75)

    Column {
        id: face
        width: parent.width
        y: root.isSelected ? -10 : 0
        Behavior on y { NumberAnimation { duration: 100 } }

        Rectangle {
            width: parent.width
            height: root.posterHeight
            color: Palette.defaultImage
            clip: true
            RemoteImage {
                objectName: "poster"
                anchors.fill: parent
                address: root.icon
                placeholder: "qrc:/assets/images/default_bg.png"
                fillMode: Image.PreserveAspectCrop
            }
            LikedWatchedWidget {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 6
                liked: root.liked
                watched: root.watched
            }
        }
        Rectangle {
            width: parent.width
            height: root.large ? 60 : 50
            color: root.isSelected ? "#ff3b8d7f" : "#ff573b38"
            AppText {
                anchors.fill: parent
                anchors.margins: 6
                text: root.title
                size: 14
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
        // Resume bar: the played part in red, the rest in grey, each in whole tenths.
        Row {
            width: parent.width
            height: 5
            readonly property int played: Math.round(root.progress * 10)
            visible: root.progress > 0
            Rectangle { width: parent.width * parent.played / 10; height: 5; color: "#e53935" }
            Rectangle { width: parent.width * (10 - parent.played) / 10; height: 5; color: "#9e9e9e" }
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
