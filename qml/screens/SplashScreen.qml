import QtQuick
import QtQuick.Controls
import Tavlo

// First screen: the logo and a loading indicator while the device and the playlist
// are settled.
Item {
    id: splash
    objectName: "splashScreen"

    PageBackground {}

    Column {
        anchors.centerIn: parent
        spacing: 36

        Image {
            objectName: "splashLogo"
            anchors.horizontalCenter: parent.horizontalCenter
            source: "qrc:/assets/images/logo.png"
            width: 360
            height: 120
            fillMode: Image.PreserveAspectFit
        }

        LoadingIndicator {
            objectName: "splashLoading"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 48
            height: 48
        }
    }
}
