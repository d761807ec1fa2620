import QtQuick
import Tavlo
import Tavlo.Ui as Ui

// Search: the box at the top, then up to three rows of results — live channels, movies,
// series — each shown only when it has results.
FocusScope {
    id: root
    objectName: "searchScreen"
    property Ui.ScreenViewModel vm
    readonly property Ui.SearchScreen page: vm as Ui.SearchScreen
    readonly property bool large: height > 720
    readonly property int cardWidth: large ? 220 : 180
    readonly property int channelRowHeight: large ? 240 : 210
    readonly property int contentRowHeight: large ? 300 : 270

    PageBackground {}

    // Holds the keyboard while the results have it (keys then reach the screen's map);
    // typing there goes on in the search box.
    Item {
        id: keySink
        objectName: "searchKeys"
        Keys.onPressed: (event) => {
            const typed = event.text.length === 1 && event.text.charCodeAt(0) > 32 && event.text.charCodeAt(0) !== 127
                          && !(event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier))
            if (!typed || !root.page) return
            box.field.forceActiveFocus()
            box.field.insert(box.field.text.length, event.text)
            box.field.cursorPosition = box.field.text.length
            root.page.search(box.field.text)
            event.accepted = true
        }
    }

    Row {
        id: header
        x: 16
        y: 14
        spacing: 20
        BackBtn {
            objectName: "searchBack"
            anchors.verticalCenter: parent.verticalCenter
            title: "Back"
            onTapped: root.page.goBack()
        }
        SearchView {
            id: box
            objectName: "searchBox"
            anchors.verticalCenter: parent.verticalCenter
            width: root.large ? 800 : 600
            height: 50
            iconFirst: false
            text: root.page ? root.page.searchText : ""
            hint: root.page ? root.page.hint : ""
            onEdited: (text) => root.page.search(text)
            field.onActiveFocusChanged: if (field.activeFocus && root.page) root.page.searchFinished()
        }
    }

    Flickable {
        id: results
        objectName: "searchResults"
        anchors.top: header.bottom
        anchors.topMargin: 16
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        contentHeight: rows.height + 20
        boundsBehavior: Flickable.StopAtBounds
        visible: root.page !== null && !root.page.loading

        Column {
            id: rows
            x: 20
            width: parent.width - 40
            ResultRow {
                id: channelRow
                width: rows.width
                page: root.page
                section: "channel"
                title: root.page ? root.page.rowTitles[0] : ""
                model: root.page ? root.page.channels : null
                rowHeight: root.channelRowHeight
                cardWidth: root.cardWidth
                large: root.large
            }
            ResultRow {
                id: movieRow
                width: rows.width
                page: root.page
                section: "movie"
                title: root.page ? root.page.rowTitles[1] : ""
                model: root.page ? root.page.movies : null
                rowHeight: root.contentRowHeight
                cardWidth: root.cardWidth
                large: root.large
            }
            ResultRow {
                id: seriesRow
                width: rows.width
                page: root.page
                section: "series"
                title: root.page ? root.page.rowTitles[2] : ""
                model: root.page ? root.page.series : null
                rowHeight: root.contentRowHeight
                cardWidth: root.cardWidth
                large: root.large
            }
        }
    }

    AppText {
        anchors.centerIn: parent
        visible: root.page !== null && !root.page.loading && !root.page.searching && root.page.searchText !== ""
                 && root.page.channelCount + root.page.movieCount + root.page.seriesCount === 0
        text: root.page ? root.page.noResultsText : ""
        color: Palette.dimText
        size: 18
    }
    LoadingIndicator {
        anchors.centerIn: parent
        visible: root.page !== null && root.page.loading
    }

    // One row of results: its heading over a horizontal list of cards.
    component ResultRow: Column {
        id: row
        property Ui.SearchScreen page
        property string section
        property string title
        property var model
        property int rowHeight
        property int cardWidth
        property bool large
        readonly property alias list: list
        visible: model !== null && model.count > 0
        AppText {
            text: row.title
            textStyle: "titleLarge"
            size: 20
            height: 30
        }
        ListView {
            id: list
            objectName: "searchRow_" + row.section
            width: row.width
            height: row.rowHeight
            orientation: ListView.Horizontal
            clip: true
            reuseItems: true
            boundsBehavior: Flickable.StopAtBounds
            model: row.model
            delegate: SearchResultItem {
                required property int index
                required title
                required property string icon
                objectName: "result_" + row.section + index
                width: row.cardWidth
                height: row.rowHeight
                picture: icon
                isChannel: row.section === "channel"
                large: row.large
                isSelected: row.page.selectedSection === row.section && row.page.selectedIndex === index
                // Under the pointer while the box is typed in, a result lights up but the
                // keyboard stays in the box.
                onHovered: row.page.selectItem(row.section, index, false, box.field.activeFocus)
                onTapped: row.page.clickItem(row.section, index)
            }
        }
        Item { width: 1; height: 30 }
    }

    function rowOf(section) {
        return section === "channel" ? channelRow : section === "movie" ? movieRow : seriesRow
    }

    Connections {
        target: root.page
        function onRowScrollRequested(section, index, page) {
            const row = root.rowOf(section)
            row.list.positionViewAtIndex(index, ListView.Contain)
            if (page) results.contentY = Math.max(0, Math.min(row.y, results.contentHeight - results.height))
        }
        function onItemFocusRequested(section, index) {
            root.rowOf(section).list.positionViewAtIndex(index, ListView.Contain)
            keySink.forceActiveFocus()
        }
        function onSearchFocusRequested() { box.field.forceActiveFocus() }
    }

    // The box takes typed text from the start.
    Component.onCompleted: box.field.forceActiveFocus()
}
