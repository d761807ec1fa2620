import QtQuick
import Tavlo
import Tavlo.Ui as Ui

// One movie or series: the backdrop over the whole window under a dark layer, the info
// panel at the bottom (buttons, texts and, for movies, the cast row) and the poster
// standing at its lower left.
FocusScope {
    id: root
    objectName: "detailScreen"
    property Ui.ScreenViewModel vm
    readonly property Ui.ContentDetailScreen page: vm as Ui.ContentDetailScreen
    readonly property bool large: height > 720
    readonly property bool movie: page !== null && page.isMovie
    readonly property int textLeft: large ? 470 : 380
    readonly property int castSize: large ? 130 : 90
    readonly property bool showCast: movie && page.casts.count > 0

    Rectangle { anchors.fill: parent; color: "#0b0d16" }

    RemoteImage {
        id: backdrop
        objectName: "detailBackdrop"
        anchors.fill: parent
        address: root.page ? root.page.backdrop : ""
        placeholder: ""
        fillMode: Image.PreserveAspectCrop
    }
    Rectangle { anchors.fill: parent; color: "#b3000000" }

    BackBtn {
        objectName: "detailBack"
        x: 16; y: 12
        title: "Back"
        onTapped: root.page.goBack()
    }

    Rectangle {
        id: panel
        objectName: "detailPanel"
        anchors.bottom: parent.bottom
        width: parent.width
        height: (root.large ? 750 : 550) - (root.movie ? 0 : 100)
        color: "#99311b4d"

        Rectangle {
            id: buttonBar
            x: root.textLeft
            width: parent.width - x
            height: 70
            color: "#cc3a1f5c"
            Row {
                anchors.verticalCenter: parent.verticalCenter
                x: 16
                spacing: 14
                NormalBtn {
                    objectName: "watchButton"
                    anchors.verticalCenter: parent.verticalCenter
                    btnWidth: 180
                    title: root.page ? root.page.watchText : ""
                    icon: "qrc:/assets/images/play_icon.png"
                    isFocused: root.page !== null && !root.page.isCastFocus && root.page.buttonIndex === 0
                    onTapped: root.page.goToNext()
                }
                NormalBtn {
                    objectName: "trailerButton"
                    visible: root.page !== null && root.page.hasTrailer
                    anchors.verticalCenter: parent.verticalCenter
                    btnWidth: 150
                    color: Palette.face
                    title: root.page ? root.page.trailerText : ""
                    icon: "qrc:/assets/images/trailer_icon.png"
                    isFocused: root.page !== null && !root.page.isCastFocus && root.page.buttonIndex === 1
                    onTapped: root.page.openYoutubeTrailer()
                }
                Item {
                    objectName: "favoriteButton"
                    width: 44; height: 44
                    anchors.verticalCenter: parent.verticalCenter
                    readonly property bool isFocused: root.page !== null && !root.page.isCastFocus
                                                      && root.page.buttonIndex === 2
                    Rectangle {
                        anchors.fill: parent
                        radius: width / 2
                        color: likeMouse.containsMouse || parent.isFocused ? "#33ffffff" : "transparent"
                        border.width: parent.isFocused ? 2 : 0
                        border.color: Palette.text
                    }
                    Image {
                        anchors.centerIn: parent
                        width: 30; height: 30
                        sourceSize.width: 60
                        source: root.page !== null && root.page.liked ? "qrc:/assets/images/star.png"
                                                                      : "qrc:/assets/images/star_outline.png"
                    }
                    MouseArea {
                        id: likeMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.page.onLike()
                    }
                }
            }
        }

        Column {
            id: texts
            anchors.top: buttonBar.bottom
            anchors.topMargin: 14
            x: root.textLeft + 20
            width: parent.width - x - 40
            spacing: 6
            AppText {
                objectName: "detailTitle"
                width: parent.width
                text: root.page ? root.page.title : ""
                textStyle: "headlineLarge"
                size: 28
                elide: Text.ElideRight
            }
            AppText {
                visible: text !== ""
                text: root.page ? root.page.releaseDate : ""
                color: Palette.dimText
                size: 15
            }
            RatingStars {
                value: root.page ? root.page.starRating : 0
            }
            AppText {
                visible: text !== ""
                text: root.page ? root.page.dateAdded : ""
                color: Palette.dimText
                size: 14
            }
            AppText {
                objectName: "detailPlot"
                width: parent.width
                text: root.page ? root.page.plot : ""
                textStyle: "bodyLarge"
                size: 15
                wrapMode: Text.WordWrap
                maximumLineCount: 4
                elide: Text.ElideRight
                lineHeight: 1.15
            }
        }

        Item {
            id: castRow
            objectName: "castRow"
            visible: root.showCast
            x: root.textLeft + 20
            width: parent.width - x - 20
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 8
            height: castHeading.height + castList.height
            AppText {
                id: castHeading
                text: root.page ? root.page.castHeading : ""
                textStyle: "titleMedium"
                size: 16
            }
            ListView {
                id: castList
                objectName: "castList"
                anchors.top: castHeading.bottom
                anchors.topMargin: 4
                width: parent.width
                height: root.castSize + 70
                orientation: ListView.Horizontal
                spacing: 14
                clip: true
                reuseItems: true
                boundsBehavior: Flickable.StopAtBounds
                model: root.page ? root.page.casts : null
                delegate: CastItem {
                    required property int index
                    required name
                    required image
                    objectName: "cast" + index
                    size: root.castSize
                    isSelected: root.page.isCastFocus && root.page.selectedCastIndex === index
                    onHovered: root.page.selectCast(index)
                    onTapped: root.page.onClickCast(index)
                }
            }
        }
    }

    // The poster stands at the lower left, over the panel.
    Rectangle {
        id: posterFrame
        objectName: "detailPoster"
        x: root.large ? 60 : 50
        anchors.bottom: parent.bottom
        anchors.bottomMargin: root.large ? 80 : 60
        width: root.large ? 270 : 240
        height: root.large ? 400 : 350
        radius: 10
        color: Palette.defaultImage
        clip: true
        RemoteImage {
            anchors.fill: parent
            address: root.page ? root.page.poster : ""
            placeholder: "qrc:/assets/images/logo.png"
            fillMode: Image.PreserveAspectCrop
            placeholderFillMode: Image.PreserveAspectFit
        }
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: "transparent"
            border.width: 1
            border.color: "#33ffffff"
        }
    }

    LoadingIndicator {
        anchors.centerIn: parent
        visible: root.page !== null && root.page.isLoading
    }

    Connections {
        target: root.page
        function onCastScrollRequested(index, ms) { castList.positionViewAtIndex(index, ListView.Contain) }
        function onCastFocusRequested(index) { root.forceActiveFocus() }
    }
}
