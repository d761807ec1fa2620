import QtQuick
import Tavlo
import Tavlo.Ui

// The subtitle or audio tracks of the running media; a tap chooses one.
ListView {
    id: root
    property DialogModel dialog
    clip: true
    model: dialog ? dialog.contentData.tracks : []
    delegate: TextBtn {
        required property var modelData
        required property int index
        width: root.width
        title: modelData.title + (modelData.language ? " (" + modelData.language + ")" : "")
        selected: root.dialog && index === root.dialog.contentData.selectedIndex
        onTapped: root.dialog.choose(index)
    }
}
