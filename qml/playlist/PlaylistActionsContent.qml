import QtQuick
import Tavlo
import Tavlo.Ui

// The action dialog of a playlist tile: Connect, Edit and Delete, one under the other.
// Up/Down (or the pointer) move the dialog's focus along them, Enter presses the focused
// one; a tap outside or Escape closes the dialog.
Item {
    id: root
    property DialogModel dialog
    readonly property PlaylistActions actions: dialog ? dialog.contentModel : null

    Column {
        anchors.centerIn: parent
        spacing: 8
        Repeater {
            model: root.actions ? [root.actions.connectLabel, root.actions.editLabel, root.actions.deleteLabel] : []
            NormalBtn {
                required property string modelData
                required property int index
                objectName: root.dialog ? root.dialog.buttons[index] : ""
                btnWidth: 250
                title: modelData
                isFocused: root.dialog !== null && root.dialog.focusedIndex === index
                color: isFocused ? Palette.focus : Palette.face
                onPointerMoved: if (root.dialog) root.dialog.focusButton(index)
                onTapped: if (root.dialog) root.dialog.press(index)
            }
        }
    }
}
