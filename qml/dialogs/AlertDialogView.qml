import QtQuick
import Tavlo
import Tavlo.Ui

// A framed dialog with a title strip (underlined unless showBorder is off) and any
// content below it, drawn by the QML file the dialog names under dialogs/.
FocusScope {
    id: root
    property DialogModel dialog
    objectName: "dialog_alert"
    anchors.fill: parent
    focus: true

    Backdrop { onTapped: root.dialog.tapOutside() }

    DialogFrame {
        id: frame
        objectName: "dialogFrame"
        anchors.centerIn: parent
        width: root.dialog.dialogWidth
        height: root.dialog.dialogHeight
        // Taps inside the frame are not taps outside.
        MouseArea { anchors.fill: parent; hoverEnabled: true }

        Item {
            id: strip
            width: parent.width
            // A dialog without a title (a column of buttons) has no strip.
            height: root.dialog.title === "" ? 0 : 56
            visible: height > 0
            AppText {
                anchors.fill: parent
                anchors.leftMargin: 24
                anchors.rightMargin: 24
                verticalAlignment: Text.AlignVCenter
                horizontalAlignment: root.dialog.titleAlign === "center" ? Text.AlignHCenter : Text.AlignLeft
                text: root.dialog.title
                textStyle: "titleMedium"
                size: root.dialog.titleSize
                elide: Text.ElideRight
            }
            Rectangle {
                visible: root.dialog.showBorder
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Palette.dialogBorder
            }
        }

        Loader {
            id: content
            anchors.top: strip.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: root.dialog.contentPadding
            focus: true
            source: root.dialog.content === "" ? "" : Qt.resolvedUrl(root.dialog.content + ".qml")
            onLoaded: item.dialog = root.dialog
        }
    }
}
