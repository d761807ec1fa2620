import QtQuick
import Tavlo
import Tavlo.Ui

// A flat text button: amber when selected, otherwise white when focused and dimmed
// white when not; 20 when focused, 18 otherwise.
Item {
    id: root
    property string title
    property bool selected: false
    property bool isFocused: false
    signal hovered()
    signal tapped()
    implicitWidth: label.implicitWidth + 24
    implicitHeight: 40

    AppText {
        id: label
        anchors.centerIn: parent
        text: root.title
        textStyle: "titleMedium"
        size: root.isFocused ? 20 : 18
        color: root.selected ? Palette.amber : (root.isFocused ? Palette.text : Palette.dimText)
    }
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onEntered: root.hovered()
        onClicked: root.tapped()
    }
}
