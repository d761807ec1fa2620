import QtQuick
import QtQuick.Controls
import Tavlo
import Tavlo.Ui

// The one-line search box: a rounded field with the search icon before (or after) the
// text. Every change of the text is reported at once; Enter finishes the edit.
Rectangle {
    id: root
    property string text: ""
    property string hint: UiTools.getText("search", "Search") + "..."
    property bool iconFirst: true
    property int iconSize: 20
    property int iconPadding: 12
    property bool highlighted: false
    property bool keepsEnter: false
    readonly property alias field: field
    signal edited(string text)
    signal finished()

    implicitWidth: 400
    implicitHeight: 40
    radius: height / 2
    color: "#33ffffff"
    border.width: field.activeFocus || highlighted ? 1.5 : 0
    border.color: Palette.amber

    Image {
        id: icon
        source: "qrc:/assets/images/search_icon.png"
        width: root.iconSize; height: root.iconSize
        sourceSize.width: root.iconSize * 2
        anchors.verticalCenter: parent.verticalCenter
        x: root.iconFirst ? root.iconPadding : root.width - root.iconPadding - width
        opacity: 0.8
    }
    TextField {
        id: field
        objectName: "searchField"
        anchors.verticalCenter: parent.verticalCenter
        x: root.iconFirst ? icon.x + icon.width + 8 : root.iconPadding
        width: root.width - root.iconSize - root.iconPadding * 2 - 8
        height: root.height
        text: root.text
        placeholderText: root.hint
        placeholderTextColor: Palette.dimText
        color: Palette.text
        font: UiTools.font("bodyLarge", 16)
        background: null
        verticalAlignment: TextInput.AlignVCenter
        selectByMouse: true
        onTextEdited: root.edited(text)
        // With `keepsEnter`, Enter ends the edit here and goes no further (the screen
        // behind the box must not also act on it); otherwise it goes on to the screen.
        Keys.onReturnPressed: (event) => { event.accepted = root.keepsEnter; root.finished() }
        Keys.onEnterPressed: (event) => { event.accepted = root.keepsEnter; root.finished() }
    }
    Connections {
        target: root
        function onTextChanged() { if (field.text !== root.text) field.text = root.text }
    }
}
