import QtQuick
import Tavlo
import Tavlo.Ui

// Shown where a content picture is missing: a dark grey box around a picture of the
// program's own ("logo.png" unless another is named).
Rectangle {
    id: root
    property string image: ""
    property real padding: 0
    color: Palette.defaultImage
    Image {
        anchors.fill: parent
        anchors.margins: root.padding
        source: "qrc:/assets/images/" + (root.image === "" ? "logo.png" : root.image)
        fillMode: Image.PreserveAspectFit
    }
}
