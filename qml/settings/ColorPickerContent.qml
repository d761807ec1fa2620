import QtQuick
import Tavlo
import Tavlo.Ui

// The colour picker: a saturation/value square for the chosen hue, bars for hue,
// saturation, value and opacity (the row holding the keyboard is outlined), a preview
// with the colour's ARGB text, and OK. Every change reaches the subtitle panel at once.
FocusScope {
    id: root
    objectName: "colorPicker"
    property DialogModel dialog
    readonly property ColorPicker picker: dialog ? dialog.contentModel as ColorPicker : null

    Flickable {
        id: scroller
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: ok.top
        anchors.bottomMargin: 10
        contentHeight: body.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: body
            width: scroller.width
            spacing: 12

            Row {
                spacing: 14
                // Saturation grows to the right, value upwards.
                Rectangle {
                    id: square
                    objectName: "saturationValue"
                    width: 200; height: 150
                    color: Qt.hsva(root.picker ? root.picker.hue / 360 : 0, 1, 1, 1)
                    Rectangle {
                        anchors.fill: parent
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0; color: "#ffffffff" }
                            GradientStop { position: 1; color: "#00ffffff" }
                        }
                    }
                    Rectangle {
                        anchors.fill: parent
                        gradient: Gradient {
                            GradientStop { position: 0; color: "#00000000" }
                            GradientStop { position: 1; color: "#ff000000" }
                        }
                    }
                    Rectangle {
                        width: 12; height: 12; radius: 6
                        color: "transparent"
                        border.width: 2
                        border.color: root.picker && root.picker.value > 50 ? "#000000" : "#ffffff"
                        x: (root.picker ? root.picker.saturation / 100 : 0) * square.width - 6
                        y: (1 - (root.picker ? root.picker.value / 100 : 1)) * square.height - 6
                    }
                    MouseArea {
                        anchors.fill: parent
                        function pick(mouse) {
                            if (!root.picker) return
                            root.picker.setSaturationValue(Math.round(100 * mouse.x / width),
                                                           Math.round(100 * (1 - mouse.y / height)))
                        }
                        onPressed: (mouse) => pick(mouse)
                        onPositionChanged: (mouse) => pick(mouse)
                    }
                }
                Column {
                    spacing: 8
                    Rectangle {
                        objectName: "colorPreview"
                        width: 120; height: 110; radius: 8
                        border.width: 1
                        border.color: "#ffffff"
                        color: "#808080"
                        Rectangle { anchors.fill: parent; anchors.margins: 1; radius: 8; color: root.picker ? root.picker.color : "white" }
                    }
                    AppText {
                        objectName: "colorArgb"
                        text: root.picker ? root.picker.argb.toUpperCase() : ""
                        textStyle: "titleMedium"
                    }
                }
            }

            Repeater {
                model: 4
                Column {
                    id: bar
                    required property int index
                    width: body.width
                    spacing: 4
                    readonly property int maximum: index === 0 ? 359 : 100
                    readonly property int current: !root.picker ? 0
                        : index === 0 ? root.picker.hue : index === 1 ? root.picker.saturation
                        : index === 2 ? root.picker.value : root.picker.alpha
                    readonly property real h: root.picker ? root.picker.hue / 360 : 0
                    readonly property real sat: root.picker ? root.picker.saturation / 100 : 0
                    readonly property real val: root.picker ? root.picker.value / 100 : 1
                    // The bar's colours from its lowest to its highest value.
                    readonly property color from: index === 1 ? Qt.hsva(h, 0, val, 1) : index === 2 ? Qt.hsva(h, sat, 0, 1)
                                                                                    : Qt.hsva(h, sat, val, 0)
                    readonly property color to: Qt.hsva(h, index === 1 ? 1 : sat, index === 2 ? 1 : val, 1)
                    property Gradient rangeGradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: bar.from }
                        GradientStop { position: 1; color: bar.to }
                    }
                    property Gradient hueGradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0.0; color: "#ff0000" }
                        GradientStop { position: 0.17; color: "#ffff00" }
                        GradientStop { position: 0.33; color: "#00ff00" }
                        GradientStop { position: 0.5; color: "#00ffff" }
                        GradientStop { position: 0.67; color: "#0000ff" }
                        GradientStop { position: 0.83; color: "#ff00ff" }
                        GradientStop { position: 1.0; color: "#ff0000" }
                    }
                    function set(v) {
                        if (!root.picker) return
                        if (index === 0) root.picker.hue = v
                        else if (index === 1) root.picker.saturation = v
                        else if (index === 2) root.picker.value = v
                        else root.picker.alpha = v
                    }
                    AppText {
                        text: (root.picker ? root.picker.rowTitles[bar.index] : "") + "  " + bar.current
                        textStyle: "bodyMedium"
                    }
                    Rectangle {
                        objectName: "colorBar" + bar.index
                        width: parent.width - 4
                        height: 22
                        radius: 4
                        border.width: root.picker && root.picker.focusedIndex === bar.index ? 2 : 0
                        border.color: Palette.amber
                        gradient: bar.index === 0 ? bar.hueGradient : bar.rangeGradient
                        Rectangle {
                            width: 6; height: parent.height + 6; radius: 3
                            y: -3
                            x: (parent.width - width) * bar.current / bar.maximum
                            color: "#ffffff"
                            border.width: 1
                            border.color: "#000000"
                        }
                        MouseArea {
                            anchors.fill: parent
                            function pick(mouse) {
                                if (root.picker) root.picker.moveFocus(bar.index)
                                bar.set(Math.round(bar.maximum * Math.max(0, Math.min(1, mouse.x / width))))
                            }
                            onPressed: (mouse) => pick(mouse)
                            onPositionChanged: (mouse) => pick(mouse)
                        }
                    }
                }
            }
        }
    }

    NormalBtn {
        id: ok
        objectName: "pickerOk"
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        btnWidth: 150
        btnHeight: 42
        title: root.picker ? root.picker.okLabel : "OK"
        color: Palette.focus
        onTapped: if (root.picker) root.picker.done()
    }
}
