import QtQuick
import Tavlo
import Tavlo.Ui

// The subtitle panel: on/off, the size with "-" and "+", and swatches of the text and
// background colours that open the colour picker; then OK and Cancel.
FocusScope {
    id: root
    objectName: "settingSubtitleWidget"
    property DialogModel dialog
    readonly property SettingSubtitleWidget panel: dialog ? dialog.contentModel as SettingSubtitleWidget : null
    readonly property var icons: ["subtitle.png", "subtitle_size.png", "subtitle_color.png", "subtitle_background.png"]

    component PanelRow: Rectangle {
        id: panelRow
        required property int row
        default property alias control: slot.data
        width: parent.width
        height: 58
        radius: 8
        color: root.panel && root.panel.focusedIndex === panelRow.row && root.panel.buttonIndex < 0 ? "#33ffffff" : "#12ffffff"
        Image {
            id: icon
            anchors.left: parent.left
            anchors.leftMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            source: "qrc:/assets/images/" + root.icons[panelRow.row]
            width: 26; height: 26
            sourceSize.width: 52
        }
        AppText {
            anchors.left: icon.right
            anchors.leftMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            text: root.panel ? root.panel.rowTitles[panelRow.row] : ""
            textStyle: "bodyLarge"
        }
        Item {
            id: slot
            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            width: childrenRect.width
            height: childrenRect.height
        }
        MouseArea {
            anchors.fill: parent
            z: -1
            hoverEnabled: true
            onEntered: if (root.panel) root.panel.moveFocus(panelRow.row)
        }
    }

    component RoundButton: Rectangle {
        id: button
        property string label
        signal tapped()
        width: 36; height: 36; radius: 18
        color: mouse.containsMouse ? Palette.focus : Palette.face
        AppText { anchors.centerIn: parent; text: button.label; textStyle: "titleLarge" }
        MouseArea { id: mouse; anchors.fill: parent; hoverEnabled: true; onClicked: button.tapped() }
    }

    component Swatch: Rectangle {
        id: swatch
        property color value
        signal tapped()
        width: 64; height: 32; radius: 6
        border.width: 2
        border.color: "#ffffff"
        // A chequer shows through a see-through colour.
        Grid {
            anchors.fill: parent; anchors.margins: 2
            columns: 6; clip: true
            Repeater {
                model: 18
                Rectangle {
                    required property int index
                    width: 10; height: 10
                    color: (index + Math.floor(index / 6)) % 2 ? "#bbbbbb" : "#ffffff"
                }
            }
        }
        Rectangle { anchors.fill: parent; anchors.margins: 2; color: swatch.value }
        MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: swatch.tapped() }
    }

    Column {
        id: rows
        width: parent.width
        spacing: 8

        PanelRow {
            row: 0
            Rectangle {
                objectName: "subtitleSwitch"
                width: 54; height: 28; radius: 14
                color: root.panel && root.panel.subtitleEnabled ? Palette.blueAccent : "#55ffffff"
                Rectangle {
                    width: 22; height: 22; radius: 11
                    y: 3
                    x: root.panel && root.panel.subtitleEnabled ? parent.width - width - 3 : 3
                    Behavior on x { NumberAnimation { duration: 100 } }
                    color: "#ffffff"
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: if (root.panel) root.panel.subtitleEnabled = !root.panel.subtitleEnabled
                }
            }
        }
        PanelRow {
            row: 1
            Row {
                spacing: 12
                RoundButton {
                    objectName: "sizeMinus"
                    label: "-"
                    onTapped: if (root.panel) root.panel.decreaseSize()
                }
                AppText {
                    objectName: "sizeText"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 56
                    horizontalAlignment: Text.AlignHCenter
                    text: root.panel ? root.panel.sizeText : ""
                    textStyle: "titleMedium"
                }
                RoundButton {
                    objectName: "sizePlus"
                    label: "+"
                    onTapped: if (root.panel) root.panel.increaseSize()
                }
            }
        }
        PanelRow {
            row: 2
            Swatch {
                objectName: "textColorSwatch"
                value: root.panel ? root.panel.textColor : "white"
                onTapped: if (root.panel) root.panel.pickColor(false)
            }
        }
        PanelRow {
            row: 3
            Swatch {
                objectName: "backgroundColorSwatch"
                value: root.panel ? root.panel.backgroundColor : "black"
                onTapped: if (root.panel) root.panel.pickColor(true)
            }
        }
    }

    PanelButtons {
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        panel: root.panel
    }
}
