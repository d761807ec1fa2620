import QtQuick
import Tavlo
import Tavlo.Ui

// The action dialog of a playlist tile: Connect, Edit and Delete, one under the other.
// The buttons answer the pointer only; a tap outside closes the dialog.
Item {
    id: root
    property DialogModel dialog
    readonly property PlaylistActions actions: dialog ? dialog.contentModel : null

    Column {
        anchors.centerIn: parent
        spacing: 8
        NormalBtn {
            objectName: "actionConnect"
            btnWidth: 250
            title: root.actions ? root.actions.connectLabel : ""
            color: Palette.focus
            onTapped: if (root.actions) root.actions.connectPlaylist()
        }
        NormalBtn {
            objectName: "actionEdit"
            btnWidth: 250
            title: root.actions ? root.actions.editLabel : ""
            color: Palette.face
            onTapped: if (root.actions) root.actions.edit()
        }
        NormalBtn {
            objectName: "actionDelete"
            btnWidth: 250
            title: root.actions ? root.actions.deleteLabel : ""
            color: Palette.face
            onTapped: if (root.actions) root.actions.remove()
        }
    }
}
