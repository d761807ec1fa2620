import QtQuick
import Tavlo
import Tavlo.Ui
import Qt5Compat.GraphicalEffects

// The raised look of a focused control: two soft shadows, spread and blur equal to
// `size`, one offset down-right in `darkColor`, one offset up-left in `color`. Placed
// behind the face it follows.
Item {
    id: root
    property Item face
    property real size: 0
    property color color: Palette.lightShadow
    property color darkColor: Palette.darkShadow
    property real radius: 0
    visible: size > 0 && face !== null
    x: face ? face.x : 0
    y: face ? face.y : 0
    width: face ? face.width : 0
    height: face ? face.height : 0

    RectangularGlow {
        x: root.size; y: root.size
        width: root.width; height: root.height
        glowRadius: root.size
        spread: 0.5
        cornerRadius: root.radius + root.size
        color: root.darkColor
    }
    RectangularGlow {
        x: -root.size; y: -root.size
        width: root.width; height: root.height
        glowRadius: root.size
        spread: 0.5
        cornerRadius: root.radius + root.size
        color: root.color
    }
}
