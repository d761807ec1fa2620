import QtQuick
import Tavlo
import Tavlo.Ui

// A list panel (language, layout, sort, stream format, time format, automatic): check
// items, the current one highlighted and the chosen one ticked, then OK and Cancel.
FocusScope {
    id: root
    objectName: "settingListPanel"
    property DialogModel dialog
    readonly property SettingListPanel panel: dialog ? dialog.contentModel as SettingListPanel : null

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
        model: root.panel ? root.panel.titles : []
        delegate: CheckItem {
            required property string modelData
            required property int index
            objectName: "panelItem" + index
            width: list.width
            height: 40
            title: modelData
            checked: root.panel !== null && root.panel.chosenIndex === index
            isFocused: root.panel !== null && root.panel.focusedIndex === index && root.panel.buttonIndex < 0
            onTapped: if (root.panel) root.panel.choose(index)
        }
        NumberAnimation { id: scroll; target: list; property: "contentY"; duration: 300 }
        Component.onCompleted: {
            if (root.panel && root.panel.scrollIndex >= 0) {
                scroll.to = Math.min(root.panel.scrollIndex * 42, Math.max(0, list.contentHeight - list.height))
                scroll.start()
            }
        }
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
            const item = list.itemAtIndex(index)
            if (item) item.forceActiveFocus()
        }
    }
}
