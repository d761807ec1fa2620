import QtQuick
import Tavlo
import Tavlo.Ui as Ui
import Tavlo.Engine

// The full-window player of a movie, an episode or a file: the video, its subtitles,
// the control bar over it and, on demand, the strip of the season's episodes or the
// folder's files along the bottom.
Item {
    id: root
    objectName: "playerScreen"
    property Ui.ScreenViewModel vm
    readonly property Ui.PlayerScreen player: vm as Ui.PlayerScreen
    readonly property bool largeWindow: Window.height > 720

    Rectangle { anchors.fill: parent; color: "black" }

    VideoItem {
        id: video
        objectName: "playerVideo"
        anchors.fill: parent
        player: root.player ? root.player.enginePlayer : null
    }

    SubtitleOverlay {
        anchors.fill: parent
        player: root.player ? root.player.enginePlayer : null
        style.enabled: root.player ? root.player.subtitleEnabled : true
        style.fontSize: root.player ? root.player.subtitleSize : 40
        style.color: root.player ? root.player.subtitleColor : "white"
        style.backgroundColor: root.player ? root.player.subtitleBackground : "#73000000"
        style.leftMargin: 20; style.topMargin: 20; style.rightMargin: 20
        style.bottomMargin: 20 + controls.coveredBottom  // above the control bar while it shows
    }

    PlayerControlBarView {
        id: controls
        anchors.fill: parent
        bar: root.player ? root.player.controlBar : null
    }

    Loader {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: root.largeWindow ? 260 : 240
        active: root.player !== null && root.player.listShown
        sourceComponent: root.player && root.player.contentKind === "file" ? fileList : episodeList
    }
    Component { id: episodeList; PlayerEpisodeList { screen: root.player; large: root.largeWindow } }
    Component { id: fileList; PlayerFileList { screen: root.player; large: root.largeWindow } }
}
