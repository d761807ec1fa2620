import QtQuick
import Tavlo
import Tavlo.Ui

// A focusable button with a picture and a label. The screen passes `isFocused`; the
// focused face fills its (width + inset) × (height + inset) box in the focus colour with
// a picture 5 wider, otherwise it is set in by `inset` on each side with `color` and a
// border. Pointer entry reports `hovered` (the screen then moves its focus here).
Item {
    id: root
    property string title
    property url icon: ""
    property int btnWidth: 200
    property int btnHeight: 150
    property int iconSize: 48
    property string textStyle: "bodyMedium"
    property int textSize: -1
    property bool vertical: true
    property bool isFocused: false
    property bool shadow: false
    property real shadowSize: 4
    property real padding: 10
    property real gap: 10
    property real inset: 10
    property color color: Palette.face
    property color borderColor: "transparent"
    property real borderWidth: 0
    property real radius: 12
    signal hovered()
    signal tapped()

    width: btnWidth + inset
    height: btnHeight + inset

    BoxShadow {
        face: face
        size: root.shadow ? root.shadowSize : 0
        color: Palette.lightShadow
        radius: root.radius
    }

    Rectangle {
        id: face
        objectName: "face"
        property real margin: root.isFocused ? 0 : root.inset
        Behavior on margin { NumberAnimation { duration: 100 } }
        x: margin; y: margin
        width: root.width - 2 * margin
        height: root.height - 2 * margin
        radius: root.radius
        color: root.isFocused ? Palette.focus : root.color
        border.width: root.isFocused ? 0 : root.borderWidth
        border.color: root.borderColor

        Column {
            visible: root.vertical
            anchors.centerIn: parent
            width: parent.width - 2 * root.padding
            spacing: root.gap
            Image {
                anchors.horizontalCenter: parent.horizontalCenter
                source: root.vertical ? root.icon : ""
                width: root.iconSize + (root.isFocused ? 5 : 0)
                height: width
                sourceSize.width: 2 * (root.iconSize + 5)
                fillMode: Image.PreserveAspectFit
            }
            AppText {
                width: parent.width
                text: root.title
                textStyle: root.textStyle
                size: root.textSize
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }

        Row {
            visible: !root.vertical
            anchors.verticalCenter: parent.verticalCenter
            x: root.padding
            width: parent.width - 2 * root.padding
            spacing: root.gap
            Image {
                anchors.verticalCenter: parent.verticalCenter
                source: root.vertical ? "" : root.icon
                width: root.iconSize + (root.isFocused ? 5 : 0)
                height: width
                sourceSize.width: 2 * (root.iconSize + 5)
                fillMode: Image.PreserveAspectFit
            }
            AppText {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - parent.spacing - root.iconSize - (root.isFocused ? 5 : 0)
                text: root.title
                textStyle: root.textStyle
                size: root.textSize
                horizontalAlignment: Text.AlignLeft
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }

    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onEntered: root.hovered()
        onClicked: root.tapped()
    }
}
