import QtQuick
import Tavlo
import Tavlo.Ui

// The current local time in the chosen clock format, redrawn every second while shown.
AppText {
    id: root
    textStyle: "titleMedium"
    size: 18
    text: UiTools.currentTime()
    Timer {
        interval: 1000
        repeat: true
        running: root.visible
        onTriggered: root.text = UiTools.currentTime()
    }
}
