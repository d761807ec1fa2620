import QtQuick
import Tavlo
import Tavlo.Ui

// The parental PIN prompt: the masked input, a line that turns red after a wrong PIN,
// and OK / CANCEL. The dialog's focus walks the input, OK and CANCEL (the input first);
// Enter is answered by the dialog's key map alone (OK in the input), so the key that
// unlocks never reaches the screen that asked.
FocusScope {
    id: root
    property DialogModel dialog
    readonly property PinCodeViewModel model: dialog ? dialog.contentModel : null
    readonly property string focusedButton: dialog ? dialog.focusedButton : ""

    Column {
        anchors.centerIn: parent
        width: parent.width
        spacing: 16

        LockInputWidget {
            id: pin
            darkStyle: true
            // The focused input draws a thicker ring.
            border.width: root.focusedButton === "pinInput" ? 2.5 : 1.5
            valid: root.model ? !root.model.wrongPin : true
            text: root.model ? root.model.text : ""
            input.onTextEdited: if (root.model) root.model.text = input.text
            MouseArea {
                anchors.fill: parent
                onPressed: (mouse) => { if (root.dialog) root.dialog.focusButton(0); mouse.accepted = false }
            }
        }
        AppText {
            objectName: "pinMessage"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.model ? root.model.message : ""
            color: Palette.error
            textStyle: "bodyMedium"
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 16
            NormalBtn {
                objectName: "pinOk"
                title: root.model ? root.model.okLabel : ""
                btnWidth: 130
                isFocused: root.focusedButton === "pinOk"
                color: Palette.focus
                onPointerMoved: if (root.dialog) root.dialog.focusButton(1)
                onTapped: { if (root.model) root.model.text = pin.text; if (root.dialog) root.dialog.press(1) }
            }
            NormalBtn {
                objectName: "pinCancel"
                title: root.model ? root.model.cancelLabel : ""
                btnWidth: 130
                isFocused: root.focusedButton === "pinCancel"
                color: Palette.face
                onPointerMoved: if (root.dialog) root.dialog.focusButton(2)
                onTapped: if (root.dialog) root.dialog.press(2)
            }
        }
    }

    // The keyboard follows the dialog's focus: in the input while it is focused (digits
    // are typed there), else on the prompt itself, so no digit lands in a field not drawn
    // as focused.
    function followFocus() {
        if (root.focusedButton === "pinInput") pin.input.forceActiveFocus()
        else root.forceActiveFocus()
    }
    onFocusedButtonChanged: followFocus()
    Component.onCompleted: Qt.callLater(followFocus)
    Connections {
        target: root.model
        // After a wrong PIN the next try can be typed straight away.
        function onRejected() { if (root.dialog) root.dialog.focusButton(0); root.followFocus() }
    }
}
