import QtQuick
import Tavlo

// One movie of a filmography: the poster filling the card, the title on a translucent
// band over its lower edge. Amber border when selected; an unselected card is set in by 5
// on every side, so the selected one looks larger.
Item {
    id: root
    property string title
    property string poster
    property bool isSelected: false
    property bool large: false
    signal hovered()
    signal tapped()

    Rectangle {
        anchors.fill: parent
        anchors.margins: root.isSelected ? 0 : 5
        Behavior on anchors.margins { NumberAnimation { duration: 100 } }
        radius: 8
        color: Palette.defaultImage
        clip: true
        RemoteImage {
            anchors.fill: parent
            address: root.poster
            placeholder: "qrc:/assets/images/logo.png"
            fillMode: Image.PreserveAspectCrop
            placeholderFillMode: Image.PreserveAspectFit
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: root.large ? 50 : 35
            color: "#b3000000"
            AppText {
                anchors.fill: parent
                leftPadding: 4
                rightPadding: 4
                text: root.title
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
                size: 12
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: "transparent"
            border.width: root.isSelected ? 3 : 1
            border.color: root.isSelected ? Palette.amber : "#33ffffff"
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
