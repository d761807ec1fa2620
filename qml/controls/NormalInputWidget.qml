import QtQuick
import Tavlo
import Tavlo.Ui

// A labelled single-line field. Its border is red while the value is not valid and
// invisible otherwise, white while `isFocused` (the field holds the keyboard, or the
// screen's focus is on it); Enter ends the edit and gives the keyboard focus back.
Column {
    id: root
    property string title
    property alias text: input.text
    property string hint
    property bool valid: true
    property bool isFocused: input.activeFocus
    // The field itself (a screen sets its name, tab order or echo mode).
    property alias input: input
    signal changed(string text)
    spacing: 8
    width: parent ? parent.width : 300

    AppText { text: root.title; textStyle: "bodyLarge" }
    Rectangle {
        width: root.width
        height: 44
        radius: 6
        color: "#1affffff"
        border.width: root.isFocused ? 2 : 1
        border.color: !root.valid ? Palette.error : root.isFocused ? "#ffffff" : "transparent"
        TextInput {
            id: input
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            verticalAlignment: TextInput.AlignVCenter
            color: Palette.text
            font: UiTools.font("bodyLarge")
            clip: true
            selectByMouse: true
            onTextEdited: root.changed(text)
            onAccepted: focus = false
        }
        AppText {
            anchors.fill: input
            verticalAlignment: Text.AlignVCenter
            visible: input.text.length === 0
            text: root.hint
            textStyle: "bodyLarge"
            color: Palette.dimText
        }
    }
}
