import QtQuick
import Tavlo
import Tavlo.Ui

// First screen: the logo and the loading ring while the device and the playlist are
// settled. Playlist loading replaces it with the home screen.
FocusScope {
    id: splash
    objectName: "splashScreen"
    property SplashViewModel vm
    property bool fullScreen: UiTools.isFullScreen(height)

    PageBackground {}

    Column {
        anchors.centerIn: parent
        spacing: 40

        Image {
            objectName: "splashLogo"
            anchors.horizontalCenter: parent.horizontalCenter
            source: "qrc:/assets/images/logo.png"
            width: splash.fullScreen ? 450 : 360
            height: splash.fullScreen ? 150 : 120
            fillMode: Image.PreserveAspectFit
        }

        LoadingIndicator {
            objectName: "splashLoading"
            anchors.horizontalCenter: parent.horizontalCenter
        }
    }
}
