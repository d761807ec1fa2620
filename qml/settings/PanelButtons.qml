import QtQuick
import Tavlo
import Tavlo.Ui

// The buttons under a settings panel: OK (named panelOk), the middle ones, Cancel (named
// panelCancel). The one holding the keyboard is drawn focused.
Row {
    id: root
    property SettingPanel panel
    spacing: 14
    Repeater {
        model: root.panel ? root.panel.buttons : []
        NormalBtn {
            required property string modelData
            required property int index
            readonly property bool last: root.panel && index === root.panel.buttons.length - 1
            objectName: index === 0 ? "panelOk" : last ? "panelCancel" : "panelMiddle" + index
            btnWidth: 150
            btnHeight: 42
            title: modelData
            color: index === 0 ? Palette.focus : Palette.face
            isFocused: root.panel !== null && root.panel.buttonIndex === index
            shadowSize: root.panel && root.panel.buttonIndex === index ? 4 : 0
            shadowColor: "#80ffffff"
            idleInset: root.panel && root.panel.buttonIndex === index ? 0 : 3
            onTapped: if (root.panel) root.panel.pressButton(index)
        }
    }
}
