import QtQuick

// The marks across the top of a tile: an eye at the start when watched, a star at the end
// when a favourite.
Item {
    id: root
    property bool liked: false
    property bool watched: false
    height: 20
    Image {
        visible: root.watched
        source: "qrc:/assets/images/eye_watched.png"
        width: 20; height: 20
        sourceSize.width: 40
        anchors.left: parent.left
    }
    Image {
        visible: root.liked
        source: "qrc:/assets/images/star.png"
        width: 20; height: 20
        sourceSize.width: 40
        anchors.right: parent.right
    }
}
