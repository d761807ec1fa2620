import QtQuick
import Tavlo
import Tavlo.Ui

// A confirmation: title, description and the buttons YES and NO, 600 wide. Its buttons
// answer the pointer only; the keys stay with the screen below.
Item {
    id: root
    property DialogModel dialog
    objectName: "dialog_yesNo"
    anchors.fill: parent

    Backdrop { onTapped: root.dialog.tapOutside() }

    DialogFrame {
        objectName: "dialogFrame"
        anchors.centerIn: parent
        width: root.dialog.dialogWidth
        height: root.dialog.dialogHeight
        MouseArea { anchors.fill: parent; hoverEnabled: true }

        Column {
            anchors.centerIn: parent
            width: parent.width - 48
            spacing: 18
            AppText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.dialog.title
                textStyle: "headlineMedium"
            }
            AppText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: root.dialog.description
                textStyle: "bodyLarge"
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 20
                NormalBtn {
                    objectName: "yesButton"
                    title: root.dialog.yesLabel
                    btnWidth: 150
                    color: Palette.focus
                    onTapped: root.dialog.yes()
                }
                NormalBtn {
                    objectName: "noButton"
                    title: root.dialog.noLabel
                    btnWidth: 150
                    color: Palette.face
                    onTapped: root.dialog.no()
                }
            }
        }
    }
}
