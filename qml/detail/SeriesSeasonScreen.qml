import QtQuick
import Tavlo
import Tavlo.Ui as Ui

// The seasons of a series on the left (a quarter of the width) and the episodes of the
// selected season on the right, under the series' title.
FocusScope {
    id: root
    objectName: "seasonScreen"
    property Ui.ScreenViewModel vm
    readonly property Ui.SeriesSeasonScreen page: vm as Ui.SeriesSeasonScreen

    PageBackground {}

    Rectangle {
        id: left
        width: parent.width / 4
        height: parent.height
        color: "#8c0d3b3a"
        Rectangle { anchors.right: parent.right; width: 1; height: parent.height; color: "#ccffffff" }
        BackBtn {
            id: back
            objectName: "seasonBack"
            x: 16; y: 12
            title: "Back"
            onTapped: root.page.goBack()
        }
        ListView {
            id: seasonList
            objectName: "seasonList"
            anchors.top: back.bottom
            anchors.topMargin: 12
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 12
            x: 10
            width: parent.width - 20
            clip: true
            reuseItems: true
            boundsBehavior: Flickable.StopAtBounds
            model: root.page ? root.page.seasons : null
            currentIndex: root.page ? root.page.seasonIndex : -1
            highlightMoveDuration: 100
            delegate: SeasonItem {
                required property int index
                required property string seasonNumber
                objectName: "season" + index
                width: seasonList.width
                height: implicitHeight
                label: root.page.seasonWord + " " + seasonNumber
                isSelected: root.page.seasonIndex === index
                onTapped: root.page.selectSeason(index)
            }
        }
    }

    Rectangle {
        anchors.left: left.right
        anchors.right: parent.right
        height: parent.height
        color: "#b3050508"
        AppText {
            id: seriesTitle
            objectName: "seasonSeriesTitle"
            anchors.right: parent.right
            anchors.rightMargin: 28
            y: 18
            width: parent.width - 56
            horizontalAlignment: Text.AlignRight
            text: root.page ? root.page.title : ""
            textStyle: "headlineMedium"
            size: 24
            elide: Text.ElideRight
        }
        ListView {
            id: episodeList
            objectName: "episodeList"
            anchors.top: seriesTitle.bottom
            anchors.topMargin: 16
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 12
            x: 20
            width: parent.width - 40
            clip: true
            reuseItems: true
            boundsBehavior: Flickable.StopAtBounds
            model: root.page ? root.page.episodes : null
            currentIndex: root.page ? root.page.episodeIndex : -1
            highlightMoveDuration: 100
            delegate: EpisodeItem {
                required property int index
                required title
                required overview
                required icon
                required progress
                objectName: "episode" + index
                width: episodeList.width
                height: implicitHeight
                isSelected: root.page.episodeIndex === index
                onTapped: {
                    root.page.selectEpisode(index)
                    root.page.onClickEpisode(index)
                }
            }
        }
        AppText {
            anchors.centerIn: episodeList
            visible: root.page !== null && !root.page.loading && root.page.episodes.count === 0
            text: root.page ? root.page.emptyText : ""
            color: Palette.dimText
            size: 18
        }
    }

    LoadingIndicator {
        anchors.centerIn: parent
        visible: root.page !== null && root.page.loading
    }

    Connections {
        target: root.page
        function onEpisodeScrollRequested(index, ms) { episodeList.positionViewAtIndex(index, ListView.Beginning) }
        function onSeasonFocusRequested(index) {
            seasonList.positionViewAtIndex(index, ListView.Contain)
            root.forceActiveFocus()
        }
        function onEpisodeFocusRequested(index) {
            episodeList.positionViewAtIndex(index, ListView.Contain)
            root.forceActiveFocus()
        }
    }
}
