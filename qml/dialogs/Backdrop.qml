import QtQuick
import Tavlo
import Tavlo.Ui

// The dimmed layer behind a dialog. It takes every pointer event, so the screen below
// neither hovers nor clicks; a tap reports `tapped`.
Rectangle {
    signal tapped()
    anchors.fill: parent
    color: Palette.backdrop
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        onClicked: parent.tapped()
        onWheel: (wheel) => wheel.accepted = true
    }
}
