import QtQuick
import Tavlo

// One search result: a card with the picture over the title (at most two lines). A
// channel's logo sits fitted on a dark ground with a margin; a movie's or series' poster
// fills the card's width. A selected card is lighter and stands 10 higher.
Item {
    id: root
    property string title
    property string picture
    property bool isChannel: false
    property bool isSelected: false
    property bool large: false
    signal hovered()
    signal tapped()

    readonly property int pictureHeight: isChannel ? (large ? 100 : 80) + 40 : (large ? 200 : 180)
    readonly property int bandHeight: large ? 60 : 50

    Rectangle {
        id: card
        x: 5
        width: parent.width - 10
        height: root.pictureHeight + root.bandHeight
        anchors.bottom: parent.bottom
        anchors.bottomMargin: root.isSelected ? 20 : 10
        Behavior on anchors.bottomMargin { NumberAnimation { duration: 100 } }
        radius: 8
        color: root.isSelected ? "#ff373674" : "#ff492041"
        border.width: root.isSelected ? 2 : 0
        border.color: Palette.amber
        clip: true

        Rectangle {
            id: pictureBox
            width: parent.width
            height: root.pictureHeight
            color: root.isChannel ? "#ff1b1b24" : Palette.defaultImage
            radius: 8
            RemoteImage {
                anchors.fill: parent
                anchors.margins: root.isChannel ? 20 : 0
                address: root.picture
                placeholder: root.isChannel ? "qrc:/assets/images/logo.png" : "qrc:/assets/images/default_bg.png"
                fillMode: root.isChannel ? Image.PreserveAspectFit : Image.PreserveAspectCrop
                placeholderFillMode: root.isChannel ? Image.PreserveAspectFit : Image.PreserveAspectCrop
            }
        }
        AppText {
            anchors.top: pictureBox.bottom
            width: parent.width
            height: root.bandHeight
            leftPadding: 6
            rightPadding: 6
            text: root.title
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
            size: 13
            color: root.isSelected ? Palette.amber : Palette.text
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: card
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onEntered: root.hovered()
        onClicked: root.tapped()
    }
}
