import QtQuick
import Tavlo
import Tavlo.Ui as Ui

// The track picker's content: one tick entry per offered track (amber when ticked),
// then OK and CANCEL. OK with no entry ticked only closes the dialog.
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
            checkedBorderColor: Palette.orange
            onTapped: root.picker.mark(index)
        }
        NumberAnimation { id: scroll; target: list; property: "contentY"; duration: 300 }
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
            onTapped: root.picker.ok()
        }
        TextBtn {
            objectName: "trackCancel"
            title: root.picker ? root.picker.cancelLabel : "CANCEL"
            onTapped: root.picker.cancel()
        }
    }
}
