import QtQuick
import Tavlo

// One cast member: a round portrait (size + 15 square; inset by 7 unless selected, so the
// selected one looks larger) over the name on at most two lines.
Item {
    id: root
    property string name
    property string image
    property bool isSelected: false
    property int size: 90
    signal hovered()
    signal tapped()

    width: size + 15
    height: size + 70

    Item {
        id: portraitBox
        width: root.size + 15
        height: width
        Item {
            id: portrait
            anchors.fill: parent
            anchors.margins: root.isSelected ? 0 : 7
            Behavior on anchors.margins { NumberAnimation { duration: 100 } }
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: Palette.defaultImage
            }
            // While the portrait loads, and when there is none.
            Image {
                anchors.fill: parent
                anchors.margins: parent.width * 0.12
                visible: !picture.ready
                source: "qrc:/assets/images/default_user.png"
                sourceSize.width: 200
                fillMode: Image.PreserveAspectFit
                opacity: 0.8
            }
            RemoteImage {
                id: picture
                anchors.fill: parent
                address: root.image
                placeholder: ""
                fillMode: Image.PreserveAspectCrop
                // Cut to the circle when decoded, not masked on every frame.
                round: true
                visible: ready
            }
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: "transparent"
                border.width: root.isSelected ? 3 : 1
                border.color: root.isSelected ? Palette.amber : "#44ffffff"
            }
        }
    }
    AppText {
        anchors.top: portraitBox.bottom
        anchors.topMargin: 6
        width: root.width + 20
        x: -10
        text: root.name
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        maximumLineCount: 2
        elide: Text.ElideRight
        textStyle: "bodyMedium"
        size: 13
        color: root.isSelected ? Palette.amber : Palette.text
    }
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onEntered: root.hovered()
        onClicked: root.tapped()
    }
}
