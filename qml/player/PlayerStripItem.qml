import QtQuick
import Tavlo

// One entry of the strip: the episode's picture (or the default video picture) over a
// band with its title, at most two lines. Grows slightly under the pointer.
Item {
    id: root
    property string title
    property string icon: ""
    property int bandHeight: 50
    property bool isSelected: false
    signal select()
    scale: mouse.containsMouse ? 1.05 : 1.0
    Behavior on scale { NumberAnimation { duration: 120 } }

    Rectangle {
        anchors.fill: parent
        color: "#222533"
        radius: 6
        border.width: root.isSelected ? 3 : 0
        border.color: Palette.orange
        clip: true
        Image {
            id: picture
            anchors.fill: parent
            anchors.margins: 3
            anchors.bottomMargin: root.bandHeight
            source: root.icon !== "" ? root.icon : "qrc:/assets/images/video.png"
            fillMode: root.icon !== "" ? Image.PreserveAspectCrop : Image.PreserveAspectFit
            onStatusChanged: if (status === Image.Error) source = "qrc:/assets/images/video.png"
        }
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 3
            height: root.bandHeight - 3
            color: "#99000000"
            AppText {
                anchors.fill: parent
                anchors.margins: 4
                text: root.title
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                size: 14
            }
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: root.select()
    }
}
