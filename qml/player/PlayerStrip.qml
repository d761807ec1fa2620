import QtQuick
import Tavlo
import Tavlo.Ui as Ui

// The strip over the bottom of the video: a horizontal list of the season's episodes or
// the folder's files and, under it, a button that closes it. Keys reach it through the
// player screen; the highlighted entry has an amber border.
Rectangle {
    id: root
    property Ui.PlayerScreen screen
    property bool large: false
    property bool files: false
    color: "#de000000"

    readonly property int entryWidth: large ? 200 : 180
    readonly property int entryHeight: large ? 180 : 110

    ListView {
        id: list
        objectName: "playerStrip"
        anchors.top: parent.top
        anchors.topMargin: 12
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 12
        height: root.entryHeight
        orientation: ListView.Horizontal
        spacing: 12
        clip: true
        model: root.screen ? root.screen.stripEntries : []
        delegate: PlayerStripItem {
            required property var modelData
            required property int index
            objectName: "stripEntry" + index
            width: root.entryWidth
            height: root.entryHeight
            title: modelData.title
            icon: root.files ? "" : modelData.icon
            bandHeight: root.large ? 60 : 50
            isSelected: root.screen !== null && root.screen.stripIndex === index
            onSelect: root.screen.stripClicked(index)
        }
        NumberAnimation { id: scroll; target: list; property: "contentX"; duration: 300; easing.type: Easing.InOutQuad }
        function scrollTo(index) {
            scroll.stop()
            scroll.to = Math.max(0, Math.min(index * (root.entryWidth + list.spacing), list.contentWidth - list.width))
            scroll.start()
        }
    }
    Connections {
        target: root.screen
        function onStripScrollRequested(index) { list.scrollTo(index) }
    }
    IconButton {
        objectName: "stripClose"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        glyph: "\u2304"
        size: 32
        onTapped: root.screen.stripChosen(-1)
    }
}
