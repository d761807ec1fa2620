import QtQuick
import Tavlo
import Tavlo.Ui

// The action dialog of a playlist tile: Connect, Edit and Delete, one under the other.
// Up/Down (or the moving pointer) move the dialog's focus along them, Enter presses the
// focused one; a tap outside or Escape closes the dialog.
Item {
    id: root
    property DialogModel dialog
    readonly property PlaylistActions actions: dialog ? dialog.contentModel : null
    readonly property int focusedIndex: dialog ? dialog.focusedIndex : -1

    component ActionButton: NormalBtn {
        property int position
        btnWidth: 250
        isFocused: root.focusedIndex === position
        color: isFocused ? Palette.focus : Palette.face
        onPointerMoved: if (root.dialog) root.dialog.focusButton(position)
        onTapped: if (root.dialog) root.dialog.press(position)
    }

    Column {
        anchors.centerIn: parent
        spacing: 8
        ActionButton {
            objectName: "actionConnect"
            position: 0
            title: root.actions ? root.actions.connectLabel : ""
        }
        ActionButton {
            objectName: "actionEdit"
            position: 1
            title: root.actions ? root.actions.editLabel : ""
        }
        ActionButton {
            objectName: "actionDelete"
            position: 2
            title: root.actions ? root.actions.deleteLabel : ""
        }
    }
}
