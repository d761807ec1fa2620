import QtQuick
import Tavlo
import Tavlo.Ui

// The account dialog's rows, spread evenly: the label and, in bold, the value, each
// taking half the width.
Column {
    id: root
    property DialogModel dialog
    readonly property var rows: dialog ? dialog.contentData.rows : []

    Repeater {
        model: root.rows
        Item {
            required property var modelData
            width: root.width
            height: root.height / Math.max(1, root.rows.length)
            AppText {
                width: parent.width / 2
                anchors.left: parent.left
                anchors.leftMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                text: modelData.label
                textStyle: "bodyLarge"
                size: 18
            }
            AppText {
                width: parent.width / 2
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: modelData.value
                textStyle: "bodyLarge"
                size: 18
                weight: 700
                elide: Text.ElideRight
            }
        }
    }
}
