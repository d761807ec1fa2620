import QtQuick
import Tavlo
import Tavlo.Ui

// The masked four-character PIN field: dark or light box, a white border while valid and
// a red one when not, "•" for each character, "****" while empty. Finishing the edit
// takes the keyboard focus away and then reports the text.
Rectangle {
    id: root
    property alias text: input.text
    property bool darkStyle: true
    property bool valid: true
    property alias input: input
    signal submitted(string text)

    width: parent ? parent.width : 300
    height: 50
    radius: 6
    color: darkStyle ? "#0f111a" : "#e8e8e8"
    border.width: 1.5
    border.color: valid ? "#ffffff" : Palette.error

    TextInput {
        id: input
        objectName: "pinInput"
        anchors.fill: parent
        horizontalAlignment: TextInput.AlignHCenter
        verticalAlignment: TextInput.AlignVCenter
        maximumLength: 4
        echoMode: TextInput.Password
        passwordCharacter: "•"
        passwordMaskDelay: 0
        inputMethodHints: Qt.ImhDigitsOnly
        color: root.darkStyle ? "#ffffff" : "#000000"
        font: UiTools.font("titleLarge", 22, -1, 12)
        onAccepted: {
            focus = false
            root.submitted(text)
        }
    }
    AppText {
        anchors.centerIn: parent
        visible: input.text.length === 0
        text: "****"
        textStyle: "titleLarge"
        size: 22
        letterSpacing: 12
        color: root.darkStyle ? Palette.dimText : "#80000000"
    }
}
