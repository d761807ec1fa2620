import QtQuick
import Tavlo
import Tavlo.Ui

// The parental PIN prompt: the masked input, a line that turns red after a wrong PIN,
// and OK / CANCEL. Enter in the input is OK.
FocusScope {
    id: root
    property DialogModel dialog
    readonly property PinCodeViewModel model: dialog ? dialog.contentModel : null

    Column {
        anchors.centerIn: parent
        width: parent.width
        spacing: 16

        LockInputWidget {
            id: pin
            darkStyle: true
            valid: root.model ? !root.model.wrongPin : true
            text: root.model ? root.model.text : ""
            input.onTextEdited: if (root.model) root.model.text = input.text
            onSubmitted: (value) => {
                if (!root.model) return
                root.model.text = value
                root.model.submit()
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
                color: Palette.focus
                onTapped: { if (root.model) { root.model.text = pin.text; root.model.submit() } }
            }
            NormalBtn {
                objectName: "pinCancel"
                title: root.model ? root.model.cancelLabel : ""
                btnWidth: 130
                color: Palette.face
                onTapped: if (root.model) root.model.cancel()
            }
        }
    }

    // The input takes the focus once the prompt is drawn, and again after a wrong PIN so
    // the next try can be typed straight away.
    Component.onCompleted: Qt.callLater(() => pin.input.forceActiveFocus())
    Connections {
        target: root.model
        function onWrongPinChanged() { pin.input.forceActiveFocus() }
        function onTextChanged() { if (root.model.text === "") pin.input.forceActiveFocus() }
    }
}
