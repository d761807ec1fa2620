import QtQuick
import Tavlo
import Tavlo.Ui

// The raised look of a focused control: two soft shadows, spread and blur equal to
// `size`, one offset down-right in `darkColor`, one offset up-left in `color`. Placed
// behind the face it follows. Each is a SoftGlow: a picture worked out once per look and
// stretched to the face, so a face growing on focus costs no drawing, and the software
// scene graph shows it as OpenGL does.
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

    SoftGlow {
        x: root.size; y: root.size
        width: root.width; height: root.height
        glowRadius: root.size
        spread: 0.5
        cornerRadius: root.radius + root.size
        color: root.darkColor
    }
    SoftGlow {
        x: -root.size; y: -root.size
        width: root.width; height: root.height
        glowRadius: root.size
        spread: 0.5
        cornerRadius: root.radius + root.size
        color: root.color
    }
}
