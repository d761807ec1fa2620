import QtQuick
import Tavlo
import Tavlo.Ui as Ui

// The track picker's content: one tick entry per offered track (amber when ticked),
// then OK and CANCEL. OK with no entry ticked only closes the dialog. The dialog's keys
// walk the entries, OK and CANCEL (Enter ticks or presses); the focused one is drawn so.
Item {
    id: root
    objectName: "setSubtitleWidget"
    property Ui.DialogModel dialog
    readonly property Ui.SetSubtitleWidget picker: dialog ? dialog.contentModel as Ui.SetSubtitleWidget : null

    ListView {
        id: list
        objectName: "trackList"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: buttons.top
        anchors.bottomMargin: 10
        clip: true
        spacing: 2
        model: root.picker ? root.picker.labels : []
        delegate: CheckItem {
            required property string modelData
            required property int index
            objectName: "trackEntry" + index
            width: list.width
            title: modelData
            checked: root.picker !== null && root.picker.markedIndex === index
            isFocused: root.dialog !== null && root.dialog.focusedIndex === index
            onHoveredChanged: if (hovered && root.dialog) root.dialog.focusButton(index)
            checkedBorderColor: Palette.orange
            onTapped: root.picker.mark(index)
        }
        NumberAnimation { id: scroll; target: list; property: "contentY"; duration: 300 }
        // The focused entry stays in view.
        Connections {
            target: root.dialog
            function onFocusChanged() {
                if (root.dialog.focusedIndex < list.count) list.positionViewAtIndex(root.dialog.focusedIndex, ListView.Contain)
            }
        }
        Component.onCompleted: {
            if (root.picker && root.picker.scrollIndex >= 0) {
                scroll.to = root.picker.scrollIndex * 50
                scroll.start()
            }
        }
    }
    Row {
        id: buttons
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        spacing: 12
        TextBtn {
            objectName: "trackOk"
            title: root.picker ? root.picker.okLabel : "OK"
            isFocused: root.dialog !== null && root.dialog.focusedIndex === list.count
            onHovered: root.dialog.focusButton(list.count)
            onTapped: root.picker.ok()
        }
        TextBtn {
            objectName: "trackCancel"
            title: root.picker ? root.picker.cancelLabel : "CANCEL"
            isFocused: root.dialog !== null && root.dialog.focusedIndex === list.count + 1
            onHovered: root.dialog.focusButton(list.count + 1)
            onTapped: root.picker.cancel()
        }
    }
}
