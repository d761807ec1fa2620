import QtQuick
import Tavlo
import Tavlo.Ui

// The hide-categories and history panels: one check item per record (a movie with a
// resume position shows it as a thin bar), then OK, Select All / Unselect All, Cancel.
FocusScope {
    id: root
    objectName: "checkListPanel"
    property DialogModel dialog
    readonly property CheckListPanel panel: dialog ? dialog.contentModel as CheckListPanel : null

    ListView {
        id: list
        objectName: "panelList"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: buttons.top
        anchors.bottomMargin: 8
        clip: true
        spacing: 2
        boundsBehavior: Flickable.StopAtBounds
        // The panel's key map moves the current item; the list only follows it.
        keyNavigationEnabled: false
        model: root.panel ? root.panel.entries : null
        delegate: CheckItem {
            id: item
            required property int index
            // The row's title and tick come from the model's roles of the same names.
            required title
            required checked
            required property real progress
            objectName: "panelItem" + index
            width: list.width
            height: 40
            isFocused: root.panel !== null && root.panel.focusedIndex === index && root.panel.buttonIndex < 0
            onTapped: if (root.panel) { root.panel.moveFocus(index); root.panel.toggle(index) }
            Rectangle {
                visible: item.progress > 0
                anchors.left: parent.left
                anchors.bottom: parent.bottom
                anchors.leftMargin: 16
                anchors.bottomMargin: 6
                width: (parent.width - 80) * item.progress
                height: 3
                radius: 1.5
                color: Palette.focus
            }
        }
    }
    AppText {
        anchors.centerIn: list
        visible: root.panel !== null && root.panel.count === 0
        text: "—"
        textStyle: "titleLarge"
        color: Palette.dimText
    }
    PanelButtons {
        id: buttons
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        panel: root.panel
    }
    Connections {
        target: root.panel
        function onFocusRequested(index) {
            list.positionViewAtIndex(index, ListView.Contain)
            const entry = list.itemAtIndex(index)
            if (entry) entry.forceActiveFocus()
        }
    }
}
