import QtQuick
import Tavlo
import Tavlo.Ui

// A button whose face grows under the pointer: the face is set in by `idleInset` on
// each side while the pointer is away and fills the (width + 10) × (height + 10) box
// while it is over it. It takes no keyboard focus of its own: a screen whose key map
// reaches it sets `isFocused`, which fills the box and rings the face in white.
Item {
    id: root
    property string title
    property url icon: ""
    property int iconWidth: 20
    property int btnWidth: 150
    property int btnHeight: 45
    property real radius: 8
    property color color: Palette.focus
    property bool expandLabel: false
    property real idleInset: 3
    property color shadowColor: Palette.lightShadow
    property real shadowSize: 0
    property string textStyle: "titleMedium"
    property int textSize: 15
    property int textWeight: -1
    property bool isFocused: false
    readonly property bool hovered: mouse.containsMouse
    signal tapped()

    implicitWidth: btnWidth + 10
    implicitHeight: btnHeight + 10
    width: implicitWidth
    height: implicitHeight

    BoxShadow { face: face; size: root.shadowSize; color: root.shadowColor; radius: root.radius }

    Rectangle {
        id: face
        objectName: "face"
        anchors.fill: parent
        anchors.margins: root.hovered || root.isFocused ? 0 : root.idleInset
        radius: root.radius
        color: root.color
        border.width: root.isFocused ? 3 : 0
        border.color: Palette.text

        Row {
            anchors.centerIn: parent
            width: root.expandLabel ? parent.width - 20 : implicitWidth
            spacing: 8
            Image {
                visible: root.icon.toString() !== ""
                source: root.icon
                width: root.iconWidth
                height: root.iconWidth
                sourceSize.width: root.iconWidth * 2
                fillMode: Image.PreserveAspectFit
                anchors.verticalCenter: parent.verticalCenter
            }
            AppText {
                text: root.title
                textStyle: root.textStyle
                size: root.textSize
                weight: root.textWeight
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignHCenter
                width: root.expandLabel ? parent.width - (root.icon.toString() !== "" ? root.iconWidth + 8 : 0) : implicitWidth
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tapped()
    }
}
