import QtQuick

// The engine could not play: the no-signal picture, `size` square (400 at most; the
// player makes it smaller where it has less room, as in the live preview).
Image {
    objectName: "noSignal"
    property real size: 400
    source: "qrc:/assets/images/no_signal.png"
    width: size
    height: size
    fillMode: Image.PreserveAspectFit
    sourceSize.width: 400
}
