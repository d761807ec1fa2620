import QtQuick
import Tavlo
import Tavlo.Ui

// A short notice on a dark rounded background; it neither dims nor blocks the screen.
Item {
    id: root
    property DialogModel dialog
    objectName: "dialog_toast"
    anchors.fill: parent

    Rectangle {
        objectName: "toastBox"
        x: root.dialog.leftMargin
        width: root.dialog.dialogWidth
        height: message.implicitHeight + 24
        y: root.height - root.dialog.bottomMargin - height
        radius: 20
        color: Palette.toast
        AppText {
            id: message
            anchors.centerIn: parent
            width: parent.width - 32
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: root.dialog.description
            textStyle: "bodyMedium"
            size: 15
        }
    }
}
