import QtQuick
import Tavlo
import Tavlo.Ui

// A value with a copy button: the button puts the text on the clipboard and shows the
// notice, when there is one.
Row {
    id: root
    property string text
    property string toastMessage
    property real leadingSpace: 0
    property string textStyle: "bodyLarge"
    property color textColor: Palette.text
    spacing: 8

    Item { width: root.leadingSpace; height: 1 }
    AppText {
        anchors.verticalCenter: parent.verticalCenter
        text: root.text
        textStyle: root.textStyle
        color: root.textColor
        horizontalAlignment: Text.AlignRight
    }
    Image {
        anchors.verticalCenter: parent.verticalCenter
        source: "qrc:/assets/images/copy.png"
        width: 20; height: 20
        MouseArea {
            anchors.fill: parent
            anchors.margins: -6
            cursorShape: Qt.PointingHandCursor
            onClicked: UiTools.copyText(root.text, root.toastMessage)
        }
    }
}
