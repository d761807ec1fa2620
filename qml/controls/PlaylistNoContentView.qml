import QtQuick
import Tavlo
import Tavlo.Ui

// Shown by the live and on-demand screens instead of their lists when the playlist has
// nothing to offer; its button opens the playlist screen (Enter while the body holds
// the keyboard, which the host says through `isFocused`).
Column {
    id: root
    property bool isFocused: false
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
        isFocused: root.isFocused
        onTapped: UiTools.openScreen("playlist")
    }
}
