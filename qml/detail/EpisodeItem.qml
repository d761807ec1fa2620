import QtQuick
import Tavlo

// One episode: a card 100 high with the thumbnail at the left (a red bar along its bottom
// as long as the part already watched) and the title and overview at the right. Amber
// border when selected, a lighter ground under the pointer.
Item {
    id: root
    property string title
    property string overview
    property string icon
    property real progress: 0
    property bool isSelected: false
    readonly property bool hovered: mouse.containsMouse
    signal tapped()
    implicitHeight: 110

    Rectangle {
        id: card
        anchors.fill: parent
        anchors.margins: 5
        radius: 8
        color: root.hovered ? "#2effffff" : "#14ffffff"
        border.width: root.isSelected ? 2 : 0
        border.color: Palette.amber

        Rectangle {
            id: thumb
            x: 6; y: 6
            width: 140
            height: parent.height - 12
            radius: 6
            color: Palette.defaultImage
            clip: true
            RemoteImage {
                anchors.fill: parent
                address: root.icon
                placeholder: "qrc:/assets/images/logo.png"
                fillMode: Image.PreserveAspectCrop
                placeholderFillMode: Image.PreserveAspectFit
            }
            Rectangle {
                anchors.bottom: parent.bottom
                height: 5
                width: 140 * Math.max(0, Math.min(1, root.progress))
                color: Palette.error
            }
        }
        Column {
            anchors.left: thumb.right
            anchors.leftMargin: 14
            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            AppText {
                width: parent.width
                text: root.title
                textStyle: "titleMedium"
                size: 17
                elide: Text.ElideRight
                maximumLineCount: 1
                color: root.isSelected ? Palette.amber : Palette.text
            }
            AppText {
                width: parent.width
                visible: text !== ""
                text: root.overview
                size: 13
                color: Palette.dimText
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tapped()
    }
}
