import QtQuick
import Tavlo
import Tavlo.Ui as Ui

// The TV guide: the focused programme's details and the channel's preview on top, the
// time bar in half-hour marks, then one row per channel on screen (number, logo, name)
// with its programmes as blocks across the hours on screen and a red line at "now". The
// keys go to the view-model; every block, channel and button also answers the pointer.
Item {
    id: root
    objectName: "guideScreen"
    property Ui.ScreenViewModel vm
    readonly property Ui.GuideScreen page: vm as Ui.GuideScreen
    readonly property bool full: page !== null && page.isFullScreen
    readonly property int rowHeight: 52
    readonly property int channelWidth: 270
    readonly property real lineX: grid.x + channelWidth

    PageBackground {}

    // ---- header: back, title, day, buttons ----
    Row {
        id: header
        x: 16
        height: 60
        spacing: 12
        visible: !root.full
        BackBtn {
            objectName: "guideBack"
            anchors.verticalCenter: parent.verticalCenter
            onTapped: root.page.close()
        }
        Rectangle { width: 1; height: 26; color: Palette.dimText; anchors.verticalCenter: parent.verticalCenter }
        AppText {
            anchors.verticalCenter: parent.verticalCenter
            text: root.page ? root.page.title : ""
            size: 25
        }
        AppText {
            objectName: "guideDay"
            anchors.verticalCenter: parent.verticalCenter
            text: root.page ? root.page.dayText : ""
            size: 18
            color: Palette.amber
        }
    }
    Row {
        anchors.right: parent.right
        anchors.rightMargin: 420
        y: 8
        spacing: 4
        visible: !root.full
        NormalBtn {
            objectName: "guidePrevDay"
            btnWidth: 90; btnHeight: 36
            title: "◀ " + UiTools.getText("day", "Day")
            onTapped: root.page.stepDay(-1)
        }
        NormalBtn {
            objectName: "guideNow"
            btnWidth: 80; btnHeight: 36
            title: UiTools.getText("now", "Now")
            onTapped: root.page.goNow()
        }
        NormalBtn {
            objectName: "guideNextDay"
            btnWidth: 90; btnHeight: 36
            title: UiTools.getText("day", "Day") + " ▶"
            onTapped: root.page.stepDay(1)
        }
    }

    // ---- the focused programme ----
    Column {
        id: strip
        objectName: "guideDetailsStrip"
        visible: !root.full
        x: 24
        y: 66
        width: 820
        height: 160
        spacing: 6
        AppText {
            objectName: "guideFocusedChannel"
            width: parent.width
            text: root.page ? root.page.focusedChannelName : ""
            size: 16
            color: Palette.dimText
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        AppText {
            objectName: "guideFocusedTitle"
            width: parent.width
            text: root.page ? (root.page.focusedProgramTitle || root.page.noProgrammeText) : ""
            textStyle: "titleLarge"
            size: 24
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        AppText {
            width: parent.width
            text: root.page ? root.page.focusedProgramTime : ""
            size: 16
            color: root.page && root.page.focusedProgramState === "now" ? Palette.amber : Palette.text
        }
        AppText {
            width: parent.width
            text: root.page ? root.page.focusedProgramDescription : ""
            size: 15
            color: Palette.dimText
            wrapMode: Text.WordWrap
            elide: Text.ElideRight
            maximumLineCount: 3
        }
    }

    // ---- time bar ----
    Item {
        id: timeBar
        visible: !root.full
        x: grid.x + root.channelWidth
        y: 232
        width: grid.width - root.channelWidth
        height: 30
        Repeater {
            model: root.page ? root.page.timeMarks : []
            delegate: Item {
                required property int index
                required property string modelData
                x: index * timeBar.width / 4
                width: timeBar.width / 4
                height: timeBar.height
                Rectangle { width: 1; height: parent.height; color: "#55ffffff" }
                AppText {
                    x: 6
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData
                    size: 15
                    color: Palette.dimText
                }
            }
        }
    }

    // ---- the grid ----
    Item {
        id: grid
        objectName: "guideGrid"
        visible: !root.full
        x: 16
        y: 264
        width: parent.width - 32
        height: root.rowHeight * (root.page ? root.page.visibleRows : 8)
        clip: true

        Repeater {
            model: root.page ? root.page.rows : null
            delegate: Item {
                id: rowItem
                required property int index
                required property int number
                required property string name
                required property string logo
                required property bool archive
                required property bool focused
                required property bool empty
                y: index * root.rowHeight
                width: grid.width
                height: root.rowHeight
                Rectangle {
                    objectName: "guideChannel" + rowItem.index
                    width: root.channelWidth - 4
                    height: parent.height - 4
                    y: 2
                    radius: 6
                    color: rowItem.focused ? "#33ffffff" : "#1affffff"
                    border.width: rowItem.focused ? 2 : 0
                    border.color: Palette.amber
                    Row {
                        anchors.fill: parent
                        anchors.leftMargin: 10
                        spacing: 8
                        AppText {
                            width: 48
                            anchors.verticalCenter: parent.verticalCenter
                            text: rowItem.number
                            size: 15
                            color: Palette.dimText
                        }
                        RemoteImage {
                            width: 36; height: 28
                            anchors.verticalCenter: parent.verticalCenter
                            address: rowItem.logo
                        }
                        AppText {
                            width: parent.width - 48 - 36 - 30
                            anchors.verticalCenter: parent.verticalCenter
                            text: rowItem.name
                            size: 16
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.page.clickChannel(rowItem.index)
                    }
                }
                AppText {
                    visible: rowItem.empty
                    x: root.channelWidth + 12
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.page ? root.page.noProgrammeText : ""
                    size: 15
                    color: Palette.dimText
                }
                Rectangle {
                    visible: rowItem.empty && rowItem.focused
                    x: root.channelWidth
                    y: 2
                    width: grid.width - root.channelWidth
                    height: parent.height - 4
                    radius: 4
                    color: "transparent"
                    border.width: 2
                    border.color: Palette.amber
                }
            }
        }

        Repeater {
            model: root.page ? root.page.blocks : null
            delegate: Rectangle {
                id: block
                required property int index
                required property int row
                required property real blockX
                required property real blockWidth
                required property string title
                required property string time
                required property bool onAir
                required property bool past
                required property bool archive
                required property bool focused
                objectName: "guideBlock" + index
                readonly property real span: grid.width - root.channelWidth
                x: root.channelWidth + blockX * span
                y: row * root.rowHeight + 2
                width: Math.max(2, blockWidth * span - 2)
                height: root.rowHeight - 4
                radius: 4
                color: focused ? "#4dffc107" : (onAir ? "#2e5d8cff" : (past ? "#14ffffff" : "#24ffffff"))
                border.width: focused ? 2 : (onAir ? 1 : 0)
                border.color: focused ? Palette.amber : "#805d8cff"
                Column {
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    anchors.rightMargin: 6
                    anchors.topMargin: 4
                    visible: block.width > 24
                    AppText {
                        width: parent.width
                        text: block.title
                        size: 15
                        color: block.past && !block.focused ? Palette.dimText : Palette.text
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    AppText {
                        width: parent.width
                        text: block.time
                        size: 12
                        color: Palette.dimText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
                Image {
                    visible: block.archive && block.width > 40
                    source: "qrc:/assets/images/archive_clock.png"
                    width: 14; height: 14
                    sourceSize.width: 28
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 4
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.page.clickBlock(block.index)
                }
            }
        }

        // The wheel: rows, or hours with Shift.
        WheelHandler {
            onWheel: (event) => {
                const steps = event.angleDelta.y > 0 ? -1 : 1
                if (event.modifiers & Qt.ShiftModifier) root.page.scrollTime(steps)
                else root.page.scrollRows(steps)
            }
        }
    }

    // The line at "now", over the time bar and the grid.
    Rectangle {
        objectName: "guideNowLine"
        visible: !root.full && root.page !== null && root.page.nowPosition >= 0
        x: root.lineX + (root.page ? root.page.nowPosition : 0) * (grid.width - root.channelWidth) - 1
        y: timeBar.y
        width: 2
        height: grid.y + grid.height - timeBar.y
        color: "#ff4d4d"
    }

    AppText {
        objectName: "guideMessage"
        visible: text !== "" && !root.full
        anchors.horizontalCenter: parent.horizontalCenter
        y: grid.y + grid.height + 6
        text: root.page ? root.page.guideMessage : ""
        size: 16
        color: Palette.amber
    }

    LoadingIndicator {
        anchors.centerIn: parent
        visible: root.page !== null && root.page.loading
    }

    // ---- the preview, or the whole window in full screen ----
    ChannelPlayerView {
        id: preview
        objectName: "guidePreview"
        visible: root.page !== null && root.page.player !== null
        clip: true
        x: root.full ? 0 : root.width - 16 - 384
        y: root.full ? 0 : 16
        width: root.full ? root.width : 384
        height: root.full ? root.height : 216
        channelPlayer: root.page ? root.page.player : null
        MouseArea {
            anchors.fill: parent
            enabled: !root.full
            cursorShape: Qt.PointingHandCursor
            onClicked: root.page.clickPreview()
        }
    }

    // ---- details of a programme still to come ----
    Rectangle {
        objectName: "guideDetails"
        visible: root.page !== null && root.page.detailsOpen && !root.full
        anchors.fill: parent
        color: "#b3000000"
        MouseArea { anchors.fill: parent; onClicked: root.page.closeDetails() }
        Rectangle {
            anchors.centerIn: parent
            width: 640
            height: detailsColumn.implicitHeight + 48
            radius: 10
            color: "#2b2b33"
            border.width: 1
            border.color: Palette.amber
            Column {
                id: detailsColumn
                x: 24; y: 24
                width: parent.width - 48
                spacing: 10
                AppText {
                    width: parent.width
                    text: root.page ? root.page.focusedProgramTitle : ""
                    textStyle: "titleLarge"
                    size: 24
                    wrapMode: Text.WordWrap
                }
                AppText {
                    width: parent.width
                    text: root.page ? root.page.focusedChannelName + " · " + root.page.focusedProgramTime : ""
                    size: 16
                    color: Palette.amber
                }
                AppText {
                    width: parent.width
                    text: root.page ? root.page.focusedProgramDescription : ""
                    size: 16
                    wrapMode: Text.WordWrap
                    maximumLineCount: 10
                    elide: Text.ElideRight
                }
                NormalBtn {
                    objectName: "guideDetailsClose"
                    btnWidth: 120
                    title: UiTools.getText("close", "Close")
                    onTapped: root.page.closeDetails()
                }
            }
        }
    }
}
