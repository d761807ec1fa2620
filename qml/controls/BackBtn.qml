import QtQuick
import Tavlo
import Tavlo.Ui

// A flat button showing the back picture.
Item {
    id: root
    property string title      // not shown
    property int iconWidth: 25
    signal tapped()
    implicitWidth: iconWidth + 16
    implicitHeight: iconWidth + 16
    Image {
        anchors.centerIn: parent
        source: "qrc:/assets/images/back_icon.png"
        width: root.iconWidth
        height: root.iconWidth
        sourceSize.width: 2 * root.iconWidth
        fillMode: Image.PreserveAspectFit
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tapped()
    }
}
