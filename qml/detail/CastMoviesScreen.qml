import QtQuick
import Tavlo
import Tavlo.Ui as Ui

// A cast member's filmography: the highlighted movie's poster and details (with "Find
// Movie" and the trailer) above the row of the member's movies.
FocusScope {
    id: root
    objectName: "castMoviesScreen"
    property Ui.ScreenViewModel vm
    readonly property Ui.CastMoviesScreen page: vm as Ui.CastMoviesScreen
    readonly property bool large: height > 720
    readonly property bool hasMovie: page !== null && page.selectedMovieIndex >= 0

    PageBackground {}
    Rectangle { anchors.fill: parent; color: "#b3000000" }

    Row {
        id: header
        x: 16; y: 12
        spacing: 14
        BackBtn {
            objectName: "castMoviesBack"
            anchors.verticalCenter: parent.verticalCenter
            title: "Back"
            onTapped: root.page.goBack()
        }
        AppText {
            anchors.verticalCenter: parent.verticalCenter
            text: root.page ? root.page.castName : ""
            textStyle: "titleLarge"
            size: 20
            color: Palette.dimText
        }
    }

    Row {
        id: details
        objectName: "castMovieDetails"
        visible: root.hasMovie
        anchors.top: header.bottom
        anchors.topMargin: 6
        x: 40
        spacing: 50
        Rectangle {
            width: root.large ? 270 : 200
            height: root.large ? 400 : 300
            radius: 10
            color: Palette.defaultImage
            clip: true
            RemoteImage {
                anchors.fill: parent
                address: root.page ? root.page.moviePoster : ""
                placeholder: "qrc:/assets/images/logo.png"
                fillMode: Image.PreserveAspectCrop
                placeholderFillMode: Image.PreserveAspectFit
            }
        }
        Item {
            width: root.width - 80 - (root.large ? 270 : 200) - 50
            height: root.large ? 400 : 300
            Column {
                width: parent.width
                spacing: 8
                AppText {
                    objectName: "castMovieTitle"
                    width: parent.width
                    text: root.page ? root.page.movieTitle : ""
                    textStyle: "headlineLarge"
                    size: 28
                    elide: Text.ElideRight
                }
                AppText {
                    visible: text !== ""
                    text: root.page ? root.page.movieReleaseDate : ""
                    color: Palette.dimText
                    size: 15
                }
                RatingStars {
                    value: root.page ? root.page.starRating : 0
                }
                AppText {
                    width: parent.width
                    text: root.page ? root.page.movieOverview : ""
                    size: 15
                    wrapMode: Text.WordWrap
                    maximumLineCount: 4
                    elide: Text.ElideRight
                    lineHeight: 1.15
                }
            }
            Row {
                anchors.bottom: parent.bottom
                spacing: 14
                NormalBtn {
                    objectName: "findMovieButton"
                    btnWidth: 180
                    title: root.page ? root.page.findText : ""
                    onTapped: root.page.findMovie()
                }
                NormalBtn {
                    objectName: "castTrailerButton"
                    visible: root.page !== null && root.page.hasTrailer
                    btnWidth: 150
                    color: Palette.face
                    icon: "qrc:/assets/images/trailer.png"
                    title: root.page ? root.page.trailerText : ""
                    onTapped: root.page.openYoutubeTrailer()
                }
            }
        }
    }

    ListView {
        id: movieList
        objectName: "castMovieList"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 14
        x: 30
        width: parent.width - 60
        height: (root.large ? 280 : 210) + 10
        orientation: ListView.Horizontal
        clip: true
        reuseItems: true
        boundsBehavior: Flickable.StopAtBounds
        model: root.page ? root.page.movies : null
        highlightMoveDuration: 200
        delegate: CastMovieItem {
            required property int index
            required title
            required poster
            objectName: "castMovie" + index
            width: (root.large ? 200 : 150) + 10
            height: (root.large ? 280 : 210) + 10
            large: root.large
            isSelected: root.page.selectedMovieIndex === index
            onHovered: root.page.selectMovie(index)
            onTapped: root.page.selectMovie(index)
        }
    }

    AppText {
        anchors.centerIn: parent
        visible: root.page !== null && !root.page.isLoading && root.page.movies.count === 0
        text: root.page ? root.page.emptyText : ""
        color: Palette.dimText
        size: 18
    }
    LoadingIndicator {
        anchors.centerIn: parent
        visible: root.page !== null && root.page.isLoading
    }

    Connections {
        target: root.page
        function onMovieScrollRequested(index) { movieList.positionViewAtIndex(index, ListView.Contain) }
        function onMovieFocusRequested(index) { root.forceActiveFocus() }
    }
}
