import QtQuick
import Tavlo
import Tavlo.Ui

// The live-TV body: categories and channels on the left, the preview with the
// programmes now and next, "Catch Up" and the favourite button on the right; the
// preview alone fills the body in full screen.
FocusScope {
    id: root
    objectName: "channelsBody"
    property ChannelsScreen screen
    // False while the frame's app bar holds the keyboard: no focus mark is drawn here then.
    property bool keyboardHere: true
    readonly property bool grid: screen !== null && screen.isGridLayout
    readonly property bool tilesOnly: grid && !screen.isChannelCategoryOpen
    readonly property bool fullScreen: screen !== null && screen.isFullScreenPlayer
    readonly property real unit: (width - 60) / 9
    readonly property string kindWord: UiTools.getText("channels", "Channels").toLowerCase()

    onHeightChanged: if (screen) screen.setWindowHeight(Window.height)
    Component.onCompleted: {
        if (screen) screen.setWindowHeight(Window.height)
        Qt.callLater(() => { if (root.screen) root.screen.afterFirstLayout() })
    }

    LoadingIndicator {
        anchors.centerIn: parent
        visible: root.screen !== null && root.screen.loading
    }
    PlaylistNoContentView {
        anchors.centerIn: parent
        visible: root.screen !== null && root.screen.noContent
        isFocused: root.keyboardHere
        message: root.screen !== null ? root.screen.noContentText : ""
    }

    Item {
        id: lists
        visible: root.screen !== null && !root.screen.loading && !root.screen.noContent && !root.fullScreen
        x: 20
        y: 6
        width: root.tilesOnly ? root.width - 40 : root.unit * 5
        height: root.height - 26

        // Categories: a list beside the channels, or a grid of tiles.
        ListView {
            id: categoryList
            objectName: "categoryList"
            visible: !root.grid
            width: parent.width * 4 / 9 - 10
            height: parent.height
            clip: true
            reuseItems: true
            model: root.screen ? root.screen.categories : null
            currentIndex: root.screen ? root.screen.categoryIndex : -1
            highlightMoveDuration: 100
            boundsBehavior: Flickable.StopAtBounds
            delegate: Item {
                id: row
                required property int index
                required property string categoryId
                required property string title
                required property int itemCount
                width: categoryList.width
                height: item.height
                CategoryItem {
                    id: item
                    objectName: "category" + row.index
                    width: parent.width
                    height: implicitHeight
                    title: row.title
                    itemCount: row.itemCount
                    kindWord: root.kindWord
                    isSelected: root.screen.selectedCategoryId === row.categoryId
                    isFocused: isSelected && root.screen.isCategoryFocus && root.keyboardHere
                    onActivated: root.screen.clickCategory(row.index)
                }
            }
        }
        GridView {
            id: categoryGrid
            objectName: "categoryGrid"
            visible: root.tilesOnly
            anchors.fill: parent
            clip: true
            reuseItems: true
            cellWidth: width / (root.screen ? root.screen.categoryColumns : 3)
            cellHeight: 100
            model: root.screen ? root.screen.categories : null
            currentIndex: root.screen ? root.screen.categoryIndex : -1
            highlightMoveDuration: 100
            delegate: Item {
                id: cell
                required property int index
                required property string title
                required property int itemCount
                width: categoryGrid.cellWidth
                height: categoryGrid.cellHeight
                CategoryItem {
                    objectName: "categoryTile" + cell.index
                    anchors.fill: parent
                    anchors.margins: 10
                    isGrid: true
                    title: cell.title
                    itemCount: cell.itemCount
                    kindWord: root.kindWord
                    isSelected: root.screen.categoryIndex === cell.index
                    isFocused: isSelected && root.keyboardHere && root.screen.isCategoryFocus
                    onActivated: root.screen.clickCategory(cell.index)
                }
            }
        }

        ListView {
            id: channelList
            objectName: "channelList"
            visible: !root.tilesOnly
            x: root.grid ? 0 : categoryList.width + 10
            width: root.grid ? parent.width : parent.width * 5 / 9
            height: parent.height
            clip: true
            reuseItems: true
            model: root.screen ? root.screen.channels : null
            currentIndex: root.screen ? root.screen.channelIndex : -1
            highlightMoveDuration: 100
            boundsBehavior: Flickable.StopAtBounds
            delegate: Item {
                id: channelRow
                required property int index
                required property int number
                required property string title
                required property string icon
                required property bool archive
                required property bool liked
                width: channelList.width
                height: 50
                ChannelItem {
                    objectName: "channel" + channelRow.index
                    anchors.fill: parent
                    number: channelRow.number
                    title: channelRow.title
                    icon: channelRow.icon
                    archive: channelRow.archive
                    liked: channelRow.liked
                    isSelected: root.screen.channelIndex === channelRow.index
                    isFocused: isSelected && root.keyboardHere && !root.screen.isCategoryFocus
                               && root.screen.previewButton < 0
                    onActivated: root.screen.clickChannel(channelRow.index)
                }
            }
        }
    }

    // The preview (upper half of the right block) or, in full screen, the whole body.
    Item {
        id: right
        visible: root.screen !== null && !root.screen.loading && !root.screen.noContent && !root.tilesOnly
        x: root.fullScreen ? 0 : lists.x + root.unit * 5 + 20
        y: root.fullScreen ? 0 : 6
        width: root.fullScreen ? root.width : root.unit * 4
        height: root.fullScreen ? root.height : root.height - 26

        ChannelPlayerView {
            id: preview
            objectName: "livePreview"
            visible: root.screen !== null && root.screen.hasSelectedChannel
            width: parent.width
            height: root.fullScreen ? parent.height : width * 9 / 16
            channelPlayer: root.screen ? root.screen.player : null
            MouseArea {
                objectName: "previewClick"
                anchors.fill: parent
                enabled: !root.fullScreen
                cursorShape: Qt.PointingHandCursor
                onClicked: root.screen.clickPreview()
            }
        }

        Column {
            id: details
            visible: !root.fullScreen && root.screen !== null && root.screen.hasSelectedChannel
            anchors.top: preview.bottom
            anchors.topMargin: 14
            width: parent.width
            spacing: 8
            AppText {
                objectName: "previewTitle"
                width: parent.width
                text: root.screen ? root.screen.selectedChannelName : ""
                textStyle: "titleLarge"
                size: 24
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            AppText {
                objectName: "guideStatus"
                visible: text !== "" && programList.count === 0
                text: root.screen ? root.screen.guideStatus : ""
                size: 15
                color: Palette.dimText
            }
            ListView {
                id: programList
                objectName: "programWindow"
                width: parent.width
                height: 4 * 30
                interactive: false
                model: root.screen ? root.screen.programs : null
                delegate: Item {
                    id: programRow
                    required property int index
                    required property string start
                    required property string stop
                    required property string title
                    width: programList.width
                    height: 30
                    ProgramItem {
                        anchors.fill: parent
                        start: programRow.start
                        stop: programRow.stop
                        title: programRow.title
                        isCurrent: programRow.index === 0
                    }
                }
            }
        }
        Row {
            visible: details.visible
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            spacing: 12
            // Right from the selected channel reaches them (ChannelsScreen.previewButton).
            NormalBtn {
                objectName: "catchUpButton"
                btnWidth: 120
                title: root.screen ? root.screen.catchUpText : ""
                isFocused: root.keyboardHere && root.screen !== null && root.screen.previewButton === 0
                onTapped: root.screen.onCatchUp()
            }
            NormalBtn {
                objectName: "favoriteButton"
                btnWidth: 180
                title: root.screen ? root.screen.favoriteText : ""
                isFocused: root.keyboardHere && root.screen !== null && root.screen.previewButton === 1
                onTapped: root.screen.toggleFavorite()
            }
            NormalBtn {
                objectName: "guideButton"
                btnWidth: 110
                title: root.screen ? root.screen.guideText : ""
                isFocused: root.keyboardHere && root.screen !== null && root.screen.previewButton === 2
                onTapped: root.screen.openGuide()
            }
        }
    }

    Connections {
        target: root.screen
        function onCategoryScrollRequested(index, ms) {
            if (root.grid) categoryGrid.positionViewAtIndex(index, GridView.Beginning)
            else categoryList.positionViewAtIndex(index, ListView.Beginning)
        }
        function onChannelScrollRequested(index, ms) { channelList.positionViewAtIndex(index, ListView.Beginning) }
    }
}
