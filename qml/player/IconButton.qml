import QtQuick
import Tavlo

// A white picture or symbol that answers a click; lighter under the pointer.
Item {
    id: root
    property url source: ""
    property string glyph: ""
    property int size: 40
    signal tapped()
    width: size + 8
    height: size + 8

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: mouse.containsMouse ? "#33ffffff" : "transparent"
    }
    Image {
        anchors.centerIn: parent
        visible: root.source != ""
        source: root.source
        width: root.size; height: root.size
        sourceSize.width: root.size * 2
        fillMode: Image.PreserveAspectFit
    }
    Text {
        anchors.centerIn: parent
        visible: root.source == ""
        text: root.glyph
        color: "white"
        // Transport glyphs are pairs of shapes; keep them inside the button.
        font.pixelSize: root.glyph.length > 1 ? root.size * 0.55 : root.size * 0.8
        font.letterSpacing: root.glyph.length > 1 ? -2 : 0
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: root.tapped()
    }
}
