import QtQuick
import Tavlo
import Tavlo.Ui

// Shown when the backend cannot be reached and nothing is saved (and when a playlist's
// saved data cannot be opened): the message, the picture, and two buttons (RELOAD / EXIT).
// A tap outside does not close it; Left/Right move between the buttons (the one the keys
// are on is drawn in the focus colour) and Enter presses it.
Item {
    id: root
    property DialogModel dialog
    objectName: "dialog_noConnection"
    anchors.fill: parent

    Backdrop {}
    Rectangle {
        anchors.fill: parent
        color: "#cc07080d"
    }

    Column {
        anchors.centerIn: parent
        spacing: 30
        AppText {
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            text: root.dialog.description
            textStyle: "headlineMedium"
        }
        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            source: "qrc:/" + root.dialog.image
            width: 200; height: 200
            fillMode: Image.PreserveAspectFit
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 30
            NormalBtn {
                objectName: "reloadButton"
                title: root.dialog.yesLabel
                btnWidth: 170
                color: root.dialog.selectedButton === 0 ? Palette.focus : Palette.face
                onTapped: root.dialog.yes()
            }
            NormalBtn {
                objectName: "exitButton"
                title: root.dialog.noLabel
                btnWidth: 170
                color: root.dialog.selectedButton === 1 ? Palette.focus : Palette.face
                onTapped: root.dialog.no()
            }
        }
    }
}
