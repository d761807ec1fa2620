import QtQuick

// The engine could not play: the no-signal picture, 400 wide.
Image {
    objectName: "noSignal"
    source: "qrc:/assets/images/no_signal.png"
    width: 400
    fillMode: Image.PreserveAspectFit
    sourceSize.width: 400
}
