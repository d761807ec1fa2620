import QtQuick
import Tavlo
import Tavlo.Ui

// Shown when the backend cannot be reached and nothing is saved: the message, the
// picture, and RELOAD / EXIT. A tap outside does not close it. Left/Right move between
// the buttons (RELOAD focused first), Enter presses, Escape moves to EXIT.
FocusScope {
    id: root
    property DialogModel dialog
    objectName: "dialog_noConnection"
    anchors.fill: parent
    focus: true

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
                isFocused: root.dialog.focusedIndex === 0
                color: isFocused ? Palette.focus : Palette.face
                onPointerMoved: root.dialog.focusButton(0)
                onTapped: root.dialog.press(0)
            }
            NormalBtn {
                objectName: "exitButton"
                title: root.dialog.noLabel
                btnWidth: 170
                isFocused: root.dialog.focusedIndex === 1
                color: isFocused ? Palette.focus : Palette.face
                onPointerMoved: root.dialog.focusButton(1)
                onTapped: root.dialog.press(1)
            }
        }
    }
}
