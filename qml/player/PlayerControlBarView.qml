import QtQuick
import QtQuick.Controls
import Tavlo
import Tavlo.Ui

// The control bar over the video: the status view (loading ring, no-signal picture),
// the picture-in-picture marker, and the top, middle and bottom bands while the
// controls are shown. Pointer movement shows them; leaving hides them.
Item {
    id: root
    objectName: "playerControlBar"
    property PlayerControlBar bar
    // How much of the bottom the shown controls cover: the subtitles move above them.
    readonly property real coveredBottom: bands.visible ? bottomBar.height : 0

    // "Small" compares with the window's width (the live preview is small; a full-window
    // player is not, whatever the monitor's size).
    readonly property real windowWidth: Window.width
    onWidthChanged: if (bar) bar.setWidths(width, windowWidth)
    onWindowWidthChanged: if (bar) bar.setWidths(width, windowWidth)
    onBarChanged: if (bar) bar.setWidths(width, windowWidth)

    // Hover is watched by a handler on the whole bar, so moving onto one of its buttons
    // (which takes the hover from any mouse area beneath) does not count as leaving.
    HoverHandler {
        onPointChanged: if (root.bar && hovered) root.bar.onHover()
        onHoveredChanged: if (root.bar && !hovered) root.bar.pointerLeft()
    }
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        onClicked: if (root.bar) root.bar.videoClicked()
    }

    LoadingIndicator {
        objectName: "playerLoading"
        anchors.centerIn: parent
        visible: root.bar !== null && (root.bar.status === "buffering" || root.bar.status === "reconnecting")
    }
    // The no-signal picture and, for a channel that cannot be played, its lasting text
    // under it; both are sized to stay inside the player (the small live preview too).
    readonly property bool failed: root.bar !== null && root.bar.status === "error"
    // Between the top bar and the bottom band while the controls show, above them.
    NosignalWidget {
        id: noSignal
        readonly property real freeTop: bands.visible ? 60 : 0
        readonly property real room: root.height - freeTop - root.coveredBottom
                                     - (statusBox.visible ? statusBox.height + 12 : 0)
        z: 2
        size: Math.max(0, Math.min(400, root.width * 0.6, room * 0.75))
        x: (root.width - width) / 2
        y: freeTop + Math.max(0, (room - height) / 2)
        visible: root.failed
    }
    Rectangle {
        id: statusBox
        objectName: "playerStatus"
        z: 2
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: root.failed ? noSignal.bottom : parent.verticalCenter
        anchors.topMargin: root.failed ? 6 : 50
        visible: statusText.text !== ""
        width: Math.min(root.width - 16, statusText.contentWidth + 28)
        height: statusText.contentHeight + 12
        radius: Math.min(height / 2, 18)
        color: "#b3000000"
        AppText {
            id: statusText
            objectName: "playerStatusText"
            anchors.centerIn: parent
            width: Math.max(0, Math.min(root.width - 40, 760))
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: root.bar ? root.bar.statusText : ""
            size: root.width < 700 ? 14 : 18
        }
    }

    Image {
        objectName: "pipOut"
        visible: root.bar !== null && root.bar.pictureMode
        source: "qrc:/assets/images/pip_out.png"
        width: 35; height: 35
        x: 6; y: 6
        rotation: -90
        fillMode: Image.PreserveAspectFit
    }

    Item {
        id: bands
        objectName: "playerControls"
        anchors.fill: parent
        visible: root.bar !== null && root.bar.controlsShown && !root.bar.small && !root.bar.pictureMode

        // Top bar: back, title, clock.
        Rectangle {
            id: topBar
            anchors.top: parent.top
            width: parent.width
            height: 60
            color: "#8a000000"
            // With a title bar this goes back; in a full-screen window (no title bar) the
            // same picture leaves full screen.
            IconButton {
                objectName: "playerBack"
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                source: "qrc:/assets/images/back_icon.png"
                size: 25
                onTapped: {
                    if (root.bar.isFullScreen()) root.bar.setFullScreen(false)
                    else root.bar.goBack()
                }
            }
            AppText {
                objectName: "playerTitle"
                anchors.centerIn: parent
                width: parent.width - 300
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                text: root.bar ? root.bar.title : ""
                size: 24
            }
            AppText {
                objectName: "playerClock"
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                text: root.bar ? root.bar.clockText : ""
                size: 18
            }
        }

        // Middle band: volume column at the bottom left, picture-in-picture at the bottom right.
        Item {
            anchors.top: topBar.bottom
            anchors.bottom: bottomBar.top
            width: parent.width
            Column {
                anchors.left: parent.left
                anchors.bottom: parent.bottom
                anchors.leftMargin: 10
                anchors.bottomMargin: 10
                width: 100
                spacing: 6
                IconButton {
                    objectName: "volumeUp"
                    anchors.horizontalCenter: parent.horizontalCenter
                    glyph: "+"
                    onTapped: root.bar.volumeUp()
                }
                Slider {
                    objectName: "volumeSlider"
                    anchors.horizontalCenter: parent.horizontalCenter
                    orientation: Qt.Vertical
                    height: 140
                    from: 0; to: 1
                    value: root.bar ? root.bar.volume / 200 : 0.5
                    onMoved: root.bar.setVolumeFraction(value)
                }
                IconButton {
                    objectName: "volumeDown"
                    anchors.horizontalCenter: parent.horizontalCenter
                    glyph: "\u2212"
                    onTapped: root.bar.volumeDown()
                }
            }
            IconButton {
                objectName: "pipButton"
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 16
                source: "qrc:/assets/images/pip_in.png"
                size: 40
                onTapped: root.bar.setPictureMode(true)
            }
        }

        // Bottom bar: seek bar, times, transport, tracks, strip button.
        Rectangle {
            id: bottomBar
            anchors.bottom: parent.bottom
            width: parent.width
            height: bottomColumn.height + 16
            color: "#8a000000"
            Column {
                id: bottomColumn
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 8
                spacing: 4
                ChannelInfoView {
                    objectName: "channelInfo"
                    width: parent.width
                    visible: root.bar !== null && root.bar.hasChannelInfo
                    bar: root.bar
                }
                Item {
                    objectName: "seekBar"
                    width: parent.width
                    height: 20
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width; height: 4; radius: 2
                        color: "#55ffffff"
                        Rectangle {
                            width: parent.width * (root.bar ? root.bar.playedFraction : 0)
                            height: parent.height; radius: 2
                            color: Palette.orange
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onPressed: (mouse) => root.bar.seekToFraction(mouse.x / width)
                        onPositionChanged: (mouse) => { if (pressed) root.bar.seekToFraction(mouse.x / width) }
                    }
                }
                PlayerIndicator { width: parent.width; bar: root.bar }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: (parent.width - 5 * 48) / 6
                    IconButton { objectName: "prevItem"; glyph: "\u25AE\u25C0"; onTapped: root.bar.skip(false) }
                    IconButton { objectName: "seekBack"; glyph: "\u25C0\u25C0"; onTapped: root.bar.seekBack() }
                    IconButton {
                        objectName: "playPause"
                        glyph: root.bar && root.bar.playing ? "\u25AE\u25AE" : "\u25B6"
                        onTapped: root.bar.togglePlay()
                    }
                    IconButton { objectName: "seekAhead"; glyph: "\u25B6\u25B6"; onTapped: root.bar.seekAhead() }
                    IconButton { objectName: "nextItem"; glyph: "\u25B6\u25AE"; onTapped: root.bar.skip(true) }
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    IconButton { objectName: "audioTrack"; glyph: "\u266B"; onTapped: root.bar.setAudioTrack() }
                    Item { width: 150; height: 1 }
                    IconButton {
                        objectName: "subtitleTrack"
                        source: "qrc:/assets/images/subtitle.png"
                        onTapped: root.bar.setSubtitle()
                    }
                    Item { width: 150; height: 1 }
                    IconButton {
                        objectName: "fullScreen"
                        glyph: "\u2922"
                        onTapped: {
                            root.bar.setFullScreen(!root.bar.isFullScreen())
                        }
                    }
                }
                IconButton {
                    objectName: "listButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: root.bar !== null && root.bar.hasListButton
                    glyph: "\u2304"
                    onTapped: root.bar.showList()
                }
            }
        }
    }
}
