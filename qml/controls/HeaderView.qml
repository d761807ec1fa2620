import QtQuick
import Tavlo
import Tavlo.Ui

// A screen's header: back button, logo, a short upright line and the title.
Item {
    id: root
    property string title
    property real bottomPadding: 0
    signal back()
    implicitHeight: row.height + bottomPadding
    width: parent ? parent.width : 0

    Row {
        id: row
        spacing: 14
        BackBtn { anchors.verticalCenter: parent.verticalCenter; onTapped: root.back() }
        Image {
            anchors.verticalCenter: parent.verticalCenter
            source: "qrc:/assets/images/logo.png"
            height: 40
            width: 120
            fillMode: Image.PreserveAspectFit
        }
        Rectangle { anchors.verticalCenter: parent.verticalCenter; width: 2; height: 24; color: "#ffffff" }
        AppText {
            anchors.verticalCenter: parent.verticalCenter
            text: root.title
            textStyle: "bodyLarge"
            size: 21
        }
    }
}
