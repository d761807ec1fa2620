import QtQuick
import Tavlo
import Tavlo.Ui

// Position at the start, duration at the end; the bar refreshes them every second.
Item {
    id: root
    property PlayerControlBar bar
    height: 26
    AppText {
        objectName: "playerPosition"
        anchors.left: parent.left
        text: root.bar ? root.bar.positionText : ""
        size: 20
    }
    AppText {
        objectName: "playerDuration"
        anchors.right: parent.right
        text: root.bar ? root.bar.durationText : ""
        size: 20
    }
}
