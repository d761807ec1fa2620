import QtQuick
import Tavlo
import Tavlo.Ui as Ui

// The catch-up archive of a channel: the days on the left, the chosen day's programmes
// on the right under the channel's logo and title.
FocusScope {
    id: root
    objectName: "catchUpScreen"
    property Ui.ScreenViewModel vm
    readonly property Ui.CatchUpScreen page: vm as Ui.CatchUpScreen

    PageBackground {}

    Item {
        id: left
        width: parent.width / 4
        height: parent.height
        Row {
            id: header
            x: 16
            height: 70
            spacing: 12
            BackBtn {
                objectName: "catchUpBack"
                anchors.verticalCenter: parent.verticalCenter
                onTapped: root.page.close()
            }
            Rectangle { width: 1; height: 26; color: Palette.dimText; anchors.verticalCenter: parent.verticalCenter }
            AppText {
                anchors.verticalCenter: parent.verticalCenter
                text: root.page ? root.page.title : ""
                size: 25
            }
        }
        ListView {
            id: days
            objectName: "catchUpDays"
            anchors.top: header.bottom
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 16
            x: 16
            width: parent.width - 32
            clip: true
            model: root.page ? root.page.days : []
            currentIndex: root.page ? root.page.dayIndex : -1
            highlightMoveDuration: 100
            delegate: Item {
                id: dayRow
                required property int index
                width: days.width
                height: 60
                CatchUpDayItem {
                    objectName: "catchUpDay" + dayRow.index
                    anchors.fill: parent
                    weekday: root.page.dayNames[dayRow.index] || ""
                    date: root.page.dayDates[dayRow.index] || ""
                    isSelected: root.page.dayIndex === dayRow.index
                    onActivated: root.page.selectDay(dayRow.index)
                }
            }
        }
        Rectangle { anchors.right: parent.right; width: 1; height: parent.height; color: "#33ffffff" }
    }

    Item {
        anchors.left: left.right
        anchors.right: parent.right
        height: parent.height
        Row {
            id: channelHeader
            anchors.right: parent.right
            anchors.rightMargin: 24
            y: 6
            height: 70
            spacing: 14
            RemoteImage {
                width: 60; height: 60
                anchors.verticalCenter: parent.verticalCenter
                address: root.page ? root.page.channelLogo : ""
                placeholder: ""
            }
            AppText {
                anchors.verticalCenter: parent.verticalCenter
                text: root.page ? root.page.channelTitle : ""
                size: 25
            }
        }
        ListView {
            id: programs
            objectName: "catchUpPrograms"
            anchors.top: channelHeader.bottom
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 16
            x: 20
            width: parent.width - 44
            clip: true
            reuseItems: true
            spacing: 4
            model: root.page ? root.page.programs : null
            currentIndex: root.page ? root.page.programIndex : -1
            highlightMoveDuration: 100
            delegate: Item {
                id: programRow
                required property int index
                required property string start
                required property string title
                required property string description
                required property bool archive
                required property bool current
                width: programs.width
                height: item.implicitHeight
                CatchUpProgramItem {
                    id: item
                    objectName: "catchUpProgram" + programRow.index
                    width: parent.width
                    height: implicitHeight
                    start: programRow.start
                    title: programRow.title
                    description: programRow.description
                    archive: programRow.archive
                    isCurrent: programRow.current
                    isSelected: root.page.programIndex === programRow.index
                    onActivated: root.page.onClickProgram(programRow.index)
                }
            }
        }
    }

    LoadingIndicator {
        anchors.centerIn: parent
        visible: root.page !== null && !root.page.loaded
    }

    Connections {
        target: root.page
        function onDayScrollRequested(index, ms) { days.positionViewAtIndex(index, ListView.Beginning) }
        function onProgramScrollRequested(index, ms) { programs.positionViewAtIndex(index, ListView.Beginning) }
    }
}
