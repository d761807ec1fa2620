import QtQuick
import Tavlo
import Tavlo.Ui

// Shown by the live and on-demand screens instead of their lists when the playlist has
// nothing to offer; its button opens the playlist screen.
Column {
    id: root
    spacing: 20
    // Why there is nothing to show (the screen's noContentText).
    property string message: "Current playlist doesn't have contents, or is expired."
    Image {
        anchors.horizontalCenter: parent.horizontalCenter
        source: "qrc:/assets/images/image_connection.png"
        width: 160; height: 160
        opacity: 0.4
        fillMode: Image.PreserveAspectFit
    }
    AppText {
        objectName: "noContentMessage"
        anchors.horizontalCenter: parent.horizontalCenter
        text: root.message
        textStyle: "bodyLarge"
    }
    NormalBtn {
        objectName: "noContentChangePlaylist"
        anchors.horizontalCenter: parent.horizontalCenter
        btnWidth: 200
        title: UiTools.getText("change_playlist", "Change Playlist")
        onTapped: UiTools.openScreen("playlist")
    }
}
