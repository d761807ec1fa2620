import QtQuick
import Tavlo
import Tavlo.Ui as Ui

// The catch-up player page: a channel player filling the window.
Item {
    id: root
    objectName: "catchUpPlayerScreen"
    property Ui.ScreenViewModel vm
    readonly property Ui.ChannelPlayerScreen page: vm as Ui.ChannelPlayerScreen

    ChannelPlayerView {
        anchors.fill: parent
        channelPlayer: root.page ? root.page.player : null
    }
}
