import QtQuick
import Tavlo
import Tavlo.Ui

// Text in one of the shared text styles (Roboto, white); a screen changes only its size,
// colour or weight.
Text {
    property string textStyle: "bodyMedium"
    property int size: -1
    property int weight: -1
    property real letterSpacing: NaN
    font: UiTools.font(textStyle, size, weight, letterSpacing)
    color: Palette.text
}
