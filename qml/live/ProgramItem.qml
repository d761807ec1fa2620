import QtQuick
import Tavlo
import Tavlo.Ui

// One programme of the preview's window: "start - stop" and the title, amber for the
// programme on air.
Item {
    id: root
    property string start
    property string stop
    property string title
    property bool isCurrent: false
    implicitHeight: 30
    Row {
        anchors.fill: parent
        spacing: 12
        AppText {
            text: root.start + " - " + root.stop
            size: 17
            color: root.isCurrent ? Palette.amber : Palette.text
        }
        AppText {
            width: parent.width - x
            text: root.title
            size: 17
            elide: Text.ElideRight
            maximumLineCount: 1
            color: root.isCurrent ? Palette.amber : Palette.text
        }
    }
}
