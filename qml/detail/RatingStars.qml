import QtQuick
import Tavlo

// Five stars filled to `value` (0–5) in halves, then the value with one decimal. Not
// editable.
Row {
    id: root
    property real value: 0
    property int starSize: 20
    property string emptySource: "qrc:/assets/images/star_empty.png"
    readonly property real shown: Math.round(Math.max(0, Math.min(5, value)) * 2) / 2
    spacing: 4

    Repeater {
        model: 5
        Item {
            required property int index
            width: root.starSize
            height: root.starSize
            anchors.verticalCenter: parent.verticalCenter
            Image {
                anchors.fill: parent
                source: root.emptySource
                sourceSize.width: root.starSize * 2
            }
            Item {
                // The filled part of this star: whole, half or none.
                width: parent.width * Math.max(0, Math.min(1, root.shown - parent.index))
                height: parent.height
                clip: true
                Image {
                    width: root.starSize
                    height: root.starSize
                    source: "qrc:/assets/images/star.png"
                    sourceSize.width: root.starSize * 2
                }
            }
        }
    }
    AppText {
        anchors.verticalCenter: parent.verticalCenter
        leftPadding: 6
        text: root.value.toFixed(1)
        textStyle: "titleMedium"
        size: 16
        color: Palette.amber
    }
}
