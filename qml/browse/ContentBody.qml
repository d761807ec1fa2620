import QtQuick
import Tavlo
import Tavlo.Ui

// The movie and series body: the header and the categories on the left (or the grid of
// category tiles), the order selector, the category's title and count, and the grid of
// tiles.
FocusScope {
    id: root
    objectName: "contentBody"
    property ContentScreen screen
    // False while the frame's app bar holds the keyboard: no focus mark is drawn here then.
    property bool keyboardHere: true
    readonly property bool grid: screen !== null && screen.isGridLayout
    readonly property bool tilesOnly: grid && !screen.isCategoryOpen
    readonly property bool showContents: !grid || screen.isCategoryOpen
    readonly property bool large: screen !== null && screen.isLargeWindow
    readonly property string kindWord: screen && screen.section === "series"
                                       ? UiTools.getText("series", "Series").toLowerCase()
                                       : UiTools.getText("movies", "Movies").toLowerCase()

    Component.onCompleted: {
        if (screen) screen.setWindowHeight(Window.height)
        Qt.callLater(() => { if (root.screen) root.screen.afterFirstLayout() })
    }
    onHeightChanged: if (screen) screen.setWindowHeight(Window.height)

    // A picture and a word that answer a click (the header's Back and Search).
    component HeaderLink: Item {
        id: link
        property url icon
        property string label
        signal tapped()
        width: linkRow.width
        height: 30
        Row {
            id: linkRow
            spacing: 6
            anchors.verticalCenter: parent.verticalCenter
            Image {
                source: link.icon
                width: 20; height: 20
                sourceSize.width: 40
                anchors.verticalCenter: parent.verticalCenter
            }
            AppText { text: link.label; size: linkMouse.containsMouse ? 17 : 16; anchors.verticalCenter: parent.verticalCenter }
        }
        MouseArea {
            id: linkMouse
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: link.tapped()
        }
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
        id: body
        visible: root.screen !== null && !root.screen.loading && !root.screen.noContent
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.bottomMargin: 10

        // Left: the header (list layout) and the categories.
        Item {
            id: categoryPanel
            visible: !root.grid || root.tilesOnly
            width: root.tilesOnly ? parent.width : parent.width / 4
            height: parent.height

            Item {
                id: header
                visible: !root.grid
                width: parent.width
                height: root.grid ? 0 : 116
                Image {
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 4
                    source: root.screen && root.screen.section === "series" ? "qrc:/assets/images/icon_series.png"
                                                                             : "qrc:/assets/images/movie_icon.png"
                    height: 64; width: 64
                    sourceSize.width: 128
                    fillMode: Image.PreserveAspectFit
                    opacity: 0.9
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 8
                    spacing: 30
                    HeaderLink {
                        objectName: "browseBack"
                        icon: "qrc:/assets/images/back_icon.png"
                        label: root.screen ? root.screen.backText : ""
                        onTapped: root.screen.goBack()
                    }
                    HeaderLink {
                        objectName: "browseSearch"
                        icon: "qrc:/assets/images/search_icon.png"
                        label: root.screen ? root.screen.searchText : ""
                        onTapped: root.screen.openSearch()
                    }
                }
            }

            ListView {
                id: categoryList
                objectName: "movieCategoryList"
                visible: !root.grid
                anchors.top: header.bottom
                anchors.topMargin: 10
                anchors.bottom: parent.bottom
                width: parent.width
                clip: true
                reuseItems: true
                model: root.screen ? root.screen.categories : null
                currentIndex: root.screen ? root.screen.categoryIndex : -1
                highlightMoveDuration: 100
                boundsBehavior: Flickable.StopAtBounds
                delegate: Item {
                    id: row
                    required property int index
                    required property string title
                    required property int itemCount
                    width: categoryList.width
                    height: item.height
                    CategoryItem {
                        id: item
                        objectName: "movieCategory" + row.index
                        width: parent.width
                        height: implicitHeight
                        title: row.title
                        itemCount: row.itemCount
                        kindWord: root.kindWord
                        accentColor: Palette.amber
                        isSelected: root.screen.categoryIndex === row.index
                        isFocused: isSelected && root.screen.isCategoryFocus && root.keyboardHere
                        onActivated: root.screen.clickCategory(row.index)
                    }
                }
            }
            GridView {
                id: categoryGrid
                objectName: "movieCategoryGrid"
                visible: root.tilesOnly
                anchors.fill: parent
                anchors.topMargin: 6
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
                        objectName: "movieCategoryTile" + cell.index
                        anchors.fill: parent
                        anchors.margins: 10
                        isGrid: true
                        title: cell.title
                        itemCount: cell.itemCount
                        kindWord: root.kindWord
                        accentColor: Palette.amber
                        isSelected: root.screen.categoryIndex === cell.index
                        isFocused: isSelected && root.screen.isCategoryFocus && root.keyboardHere
                        onActivated: root.screen.clickCategory(cell.index)
                    }
                }
            }
        }

        // Right: the order selector, the category's title and count, the tiles.
        Item {
            id: contentPanel
            visible: root.showContents
            x: root.grid ? 0 : categoryPanel.width + 20
            width: parent.width - x
            height: parent.height

            Item {
                id: bar
                width: parent.width
                height: 50
                z: 2
                OrderByBtn {
                    anchors.verticalCenter: parent.verticalCenter
                    texts: root.screen ? root.screen.orderTexts : []
                    current: root.screen ? root.screen.orderIndex : 0
                    isFocused: root.keyboardHere && root.screen !== null && root.screen.isOrderFocus
                    open: root.screen !== null && root.screen.orderListOpen
                    highlighted: root.screen !== null && root.screen.orderListOpen ? root.screen.orderHighlight : -1
                    onChosen: (index) => root.screen.setOrder(index)
                    onToggled: root.screen.toggleOrderList()
                }
                AppText {
                    objectName: "categoryHeading"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.screen && root.screen.categories.count > 0
                          ? root.screen.selectedCategoryTitle + "(" + root.screen.itemCount + ")" : ""
                    textStyle: "titleMedium"
                    size: 18
                }
            }
            GridView {
                id: tiles
                objectName: "contentGrid"
                anchors.top: bar.bottom
                anchors.topMargin: 15
                anchors.bottom: parent.bottom
                width: parent.width
                clip: true
                reuseItems: true
                cacheBuffer: 400
                cellWidth: width / (root.screen ? root.screen.contentColumns : 5)
                cellHeight: (root.large ? 310 : 255) + 20
                model: root.screen ? root.screen.contents : null
                currentIndex: root.screen ? root.screen.contentIndex : -1
                highlightMoveDuration: 100
                boundsBehavior: Flickable.StopAtBounds
                delegate: Item {
                    id: tile
                    required property int index
                    required property string title
                    required property string icon
                    required property real progress
                    required property bool liked
                    required property bool watched
                    width: tiles.cellWidth
                    height: tiles.cellHeight
                    ContentItem {
                        objectName: "contentTile" + tile.index
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: 10
                        large: root.large
                        title: tile.title
                        icon: tile.icon
                        progress: tile.progress
                        liked: tile.liked
                        watched: tile.watched
                        isSelected: root.screen.contentIndex === tile.index && !root.screen.isOrderFocus
                        onHovered: root.screen.selectContent(tile.index)
                        onTapped: root.screen.onClickContent(tile.index)
                    }
                }
            }
        }
    }

    Connections {
        target: root.screen
        function onContentScrollRequested(index, ms) { tiles.positionViewAtIndex(index, GridView.Beginning) }
        function onCategoryScrollRequested(index, ms) {
            if (root.grid) categoryGrid.positionViewAtIndex(index, GridView.Beginning)
            else categoryList.positionViewAtIndex(index, ListView.Beginning)
        }
    }
}
