import QtQuick
import Tavlo
import Tavlo.Ui

// The buttons under a settings panel: OK (named panelOk), the middle ones, Cancel (named
// panelCancel). The one holding the keyboard is drawn focused.
//
// The buttons are made once per panel, by count: a label that changes (Select All ↔
// Unselect All on every tick) only rewrites its title. Made from the label list itself,
// every tick would replace all of them, and until the row laid the new ones out they
// would lie on top of each other at its left end, Cancel uppermost, so a click on OK in
// that moment would press Cancel.
Row {
    id: root
    property SettingPanel panel
    readonly property var labels: panel ? panel.buttons : []
    spacing: 14
    Repeater {
        model: root.labels.length
        NormalBtn {
            required property int index
            readonly property bool last: index === root.labels.length - 1
            objectName: index === 0 ? "panelOk" : last ? "panelCancel" : "panelMiddle" + index
            btnWidth: 150
            btnHeight: 42
            title: root.labels[index] ?? ""
            color: index === 0 ? Palette.focus : Palette.face
            isFocused: root.panel !== null && root.panel.buttonIndex === index
            shadowSize: root.panel && root.panel.buttonIndex === index ? 4 : 0
            shadowColor: "#80ffffff"
            idleInset: root.panel && root.panel.buttonIndex === index ? 0 : 3
            onTapped: if (root.panel) root.panel.pressButton(index)
        }
    }
}
