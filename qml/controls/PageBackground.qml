import QtQuick

// The page background every screen sits on.
Image {
    anchors.fill: parent
    source: "qrc:/assets/images/background.png"
    fillMode: Image.PreserveAspectCrop
}
