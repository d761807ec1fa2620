import QtQuick
import Tavlo
import Tavlo.Ui as Ui

// The browser frame: the app bar (Back in grid layout, Home, the three sections, the
// search box, the logo) over the current section's body.
FocusScope {
    id: root
    objectName: "contentsScreen"
    property Ui.ScreenViewModel vm
    readonly property Ui.ContentsScreen frame: vm as Ui.ContentsScreen

    PageBackground {}

    Item {
        id: appBar
        objectName: "appBar"
        visible: root.frame !== null && !root.frame.isAppBarHidden
        width: parent.width
        height: 70

        Row {
            anchors.left: parent.left
            anchors.leftMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6

            BackBtn {
                objectName: "frameBack"
                visible: root.frame !== null && root.frame.hasBackButton
                anchors.verticalCenter: parent.verticalCenter
                title: "Back"
                onTapped: root.frame.onBack()
            }
            TextBtn {
                id: homeButton
                objectName: "appBarHome"
                anchors.verticalCenter: parent.verticalCenter
                title: root.frame ? root.frame.appBarTitles[0] : ""
                isFocused: root.frame !== null && root.frame.appBarFocused && root.frame.appBarIndex === 0
                onHovered: root.frame.changeFocus(0)
                onTapped: root.frame.goBack()
            }
            Repeater {
                id: sections
                model: 3
                Row {
                    required property int index
                    readonly property int position: index + 1
                    readonly property var sectionName: ["live", "movies", "series"][index]
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6
                    TextBtn {
                        objectName: "appBar" + ["Live", "Movies", "Series"][parent.index]
                        anchors.verticalCenter: parent.verticalCenter
                        title: root.frame ? root.frame.appBarTitles[parent.position] : ""
                        selected: root.frame !== null && root.frame.section === parent.sectionName
                        isFocused: root.frame !== null && root.frame.appBarFocused && root.frame.appBarIndex === parent.position
                        onHovered: root.frame.changeFocus(parent.position)
                        onTapped: root.frame.pressSection(parent.position)
                    }
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 1; height: 22
                        color: Palette.dimText
                    }
                }
            }
            Item { width: 34; height: 1 }
            SearchView {
                id: search
                objectName: "frameSearch"
                anchors.verticalCenter: parent.verticalCenter
                width: 400
                height: 40
                text: root.frame ? root.frame.searchText : ""
                hint: root.frame ? root.frame.searchHint : ""
                highlighted: root.frame !== null && root.frame.appBarFocused && root.frame.appBarIndex === 4
                keepsEnter: true
                onEdited: (text) => root.frame.search(text)
                onFinished: root.frame.searchFinished()
                field.onActiveFocusChanged: if (field.activeFocus && root.frame && !(root.frame.appBarFocused && root.frame.appBarIndex === 4)) root.frame.changeFocus(4)
            }
        }
        Image {
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            source: "qrc:/assets/images/logo.png"
            width: 70; height: 40
            sourceSize.width: 140
            fillMode: Image.PreserveAspectFit
        }
    }

    Item {
        id: body
        objectName: "frameBody"
        anchors.top: appBar.visible ? appBar.bottom : parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        // The bodies are built over several frames, so the app bar shows at once and the
        // window keeps drawing while a large section's views are made.
        Loader {
            anchors.fill: parent
            asynchronous: true
            active: root.frame !== null && root.frame.live !== null
            sourceComponent: ChannelsBody {
                screen: root.frame.live
                keyboardHere: !root.frame.appBarFocused
            }
        }
        Loader {
            anchors.fill: parent
            asynchronous: true
            active: root.frame !== null && root.frame.browse !== null
            sourceComponent: ContentBody {
                screen: root.frame.browse
                keyboardHere: !root.frame.appBarFocused
            }
        }
    }

    // Holds the keyboard whenever the search field does not, so the field lets go of it
    // (and of its focus mark) once the app-bar cursor or the body takes the keys; the
    // keys it leaves unused reach the app root like every screen's.
    Item {
        id: keySink
        objectName: "frameKeys"
        focus: true
    }

    Connections {
        target: root.frame
        function onAppBarFocusRequested(index) {
            if (index === 4) search.field.forceActiveFocus()
            else keySink.forceActiveFocus()
        }
        function onBodyFocusRequested() { keySink.forceActiveFocus() }
    }
}
