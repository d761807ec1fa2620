import QtQuick
import Tavlo.Engine

// Draws the engine player's current subtitle text over the video: centred at the
// bottom of the area left by the style's margins, in the style's size and colours.
Item {
    id: root

    property EnginePlayer player
    property subtitleStyle style

    readonly property string text: player ? player.subText : ""

    visible: style.enabled && text.length > 0

    Item {
        id: area
        anchors.fill: parent
        anchors.leftMargin: root.style.leftMargin
        anchors.topMargin: root.style.topMargin
        anchors.rightMargin: root.style.rightMargin
        anchors.bottomMargin: root.style.bottomMargin

        Rectangle {
            id: box
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            width: label.width
            height: label.height
            color: root.style.backgroundColor

            Text {
                id: label
                objectName: "subtitleText"
                width: Math.min(implicitWidth, area.width)
                text: root.text
                // Subtitles come from the stream: never read them as markup.
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                color: root.style.color
                font.pixelSize: Math.max(1, root.style.fontSize)
                font.weight: Font.Medium
            }
        }
    }
}
