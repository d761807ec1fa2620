import QtQuick
import Tavlo
import Tavlo.Ui

// A button whose face grows under the pointer: the face is set in by `idleInset` on
// each side while the pointer is away and fills the (width + 10) × (height + 10) box
// while it is over it. It takes no keyboard focus of its own: a screen or dialog that
// moves its focus by keys sets `isFocused`, which draws the face full size with a white
// ring, the look of a focused control.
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
    // The pointer really moved over the button (not a button appearing under a resting
    // pointer): a dialog or screen moves its focus here.
    signal pointerMoved()
    property point lastPointer: Qt.point(-1, -1)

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

    Rectangle {
        objectName: "focusRing"
        anchors.fill: face
        anchors.margins: -3
        visible: root.isFocused
        radius: root.radius + 3
        color: "transparent"
        border.width: 2.5
        border.color: "#ffffff"
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tapped()
        onPositionChanged: (mouse) => {
            const p = mapToGlobal(mouse.x, mouse.y)
            if (root.lastPointer.x >= 0 && (p.x !== root.lastPointer.x || p.y !== root.lastPointer.y)) root.pointerMoved()
            root.lastPointer = p
        }
        onExited: root.lastPointer = Qt.point(-1, -1)
    }
}
