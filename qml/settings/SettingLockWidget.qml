import QtQuick
import Tavlo
import Tavlo.Ui

// The PIN change panel: the current PIN, the new one and its confirmation (masked, four
// characters, red when found wrong), then OK and Cancel. Enter in an input goes to the
// next one; Enter in the last one is OK.
FocusScope {
    id: root
    objectName: "settingLockWidget"
    property DialogModel dialog
    readonly property SettingLockWidget panel: dialog ? dialog.contentModel as SettingLockWidget : null

    component PinRow: Column {
        id: pinRow
        property string label
        property alias text: field.text
        property alias valid: field.valid
        property alias input: field.input
        signal edited(string value)
        signal submitted()
        width: parent.width
        spacing: 6
        AppText { text: pinRow.label; textStyle: "bodyLarge" }
        LockInputWidget {
            id: field
            darkStyle: false
            width: pinRow.width
            input.onTextEdited: pinRow.edited(field.text)
            onSubmitted: pinRow.submitted()
        }
    }

    Column {
        id: rows
        anchors.top: parent.top
        anchors.topMargin: 10
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width - 60
        spacing: 16

        PinRow {
            id: current
            label: root.panel ? root.panel.labels[0] : ""
            input.objectName: "pinCurrent"
            valid: root.panel ? root.panel.currentValid : true
            text: root.panel ? root.panel.current : ""
            onEdited: (value) => { if (root.panel) root.panel.current = value }
            onSubmitted: fresh.input.forceActiveFocus()
        }
        PinRow {
            id: fresh
            label: root.panel ? root.panel.labels[1] : ""
            input.objectName: "pinNew"
            valid: root.panel ? root.panel.newValid : true
            text: root.panel ? root.panel.newPin : ""
            onEdited: (value) => { if (root.panel) root.panel.newPin = value }
            onSubmitted: confirm.input.forceActiveFocus()
        }
        PinRow {
            id: confirm
            label: root.panel ? root.panel.labels[2] : ""
            input.objectName: "pinConfirm"
            valid: root.panel ? root.panel.confirmValid : true
            text: root.panel ? root.panel.confirm : ""
            onEdited: (value) => { if (root.panel) root.panel.confirm = value }
            onSubmitted: if (root.panel) root.panel.ok()
        }
    }

    PanelButtons {
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        panel: root.panel
    }

    function inputAt(index) { return [current, fresh, confirm][index].input }

    Connections {
        target: root.panel
        function onFocusRequested(index) { if (index >= 0 && index < 3) root.inputAt(index).forceActiveFocus() }
        // On the buttons no input keeps the keyboard.
        function onButtonIndexChanged() { if (root.panel.buttonIndex >= 0) sink.forceActiveFocus() }
    }
    Item { id: sink }
}
