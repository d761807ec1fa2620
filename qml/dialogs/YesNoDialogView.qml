import QtQuick
import Tavlo
import Tavlo.Ui

// A confirmation: title, description and the buttons YES and NO, 600 wide. The focused
// answer (the model's, moved by Left/Right or the pointer) is drawn focused; Enter
// presses it and Escape is NO (the dialog service's key map).
FocusScope {
    id: root
    property DialogModel dialog
    objectName: "dialog_yesNo"
    anchors.fill: parent
    focus: true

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
                    isFocused: root.dialog.focusedIndex === 0
                    color: isFocused ? Palette.focus : Palette.face
                    onPointerMoved: root.dialog.focusButton(0)
                    onTapped: root.dialog.press(0)
                }
                NormalBtn {
                    objectName: "noButton"
                    title: root.dialog.noLabel
                    btnWidth: 150
                    isFocused: root.dialog.focusedIndex === 1
                    color: isFocused ? Palette.focus : Palette.face
                    onPointerMoved: root.dialog.focusButton(1)
                    onTapped: root.dialog.press(1)
                }
            }
        }
    }
}
