import QtQuick
import Tavlo
import Tavlo.Ui
import Tavlo.Engine

// A channel player's surface: the video, its subtitles (16 at the sides, 24 at the
// bottom) and the control bar over them.
Item {
    id: root
    property ChannelPlayer channelPlayer
    clip: true  // the status view never spills out of the preview

    Rectangle { anchors.fill: parent; color: "black" }
    VideoItem {
        objectName: "channelVideo"
        anchors.fill: parent
        player: root.channelPlayer ? root.channelPlayer.enginePlayer : null
    }
    SubtitleOverlay {
        anchors.fill: parent
        player: root.channelPlayer ? root.channelPlayer.enginePlayer : null
        style.enabled: root.channelPlayer ? root.channelPlayer.subtitleEnabled : true
        style.fontSize: root.channelPlayer && root.channelPlayer.subtitleSize > 0 ? root.channelPlayer.subtitleSize : 40
        style.color: root.channelPlayer ? root.channelPlayer.subtitleColor : "white"
        style.backgroundColor: root.channelPlayer ? root.channelPlayer.subtitleBackground : "#73000000"
        style.leftMargin: 16; style.topMargin: 0; style.rightMargin: 16
        style.bottomMargin: 24 + controls.coveredBottom  // above the control bar while it shows
    }
    PlayerControlBarView {
        id: controls
        anchors.fill: parent
        bar: root.channelPlayer ? root.channelPlayer.controlBar : null
    }
}
