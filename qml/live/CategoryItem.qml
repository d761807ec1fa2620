import QtQuick
import Tavlo
import Tavlo.Ui

// One category of a section: a row (title and item count) in the list layout, a tile
// (title, picture, count and kind) in the grid layout. Highlighted while focused or under
// the pointer; framed in the accent colour while selected.
Item {
    id: root
    property string title
    property int itemCount: 0
    property string kindWord: ""
    property bool isSelected: false
    property bool isFocused: false
    property bool isGrid: false
    property color accentColor: "#4caf50"
    readonly property bool hovered: mouse.containsMouse
    signal activated()

    implicitHeight: isGrid ? 80 : (hovered ? 60 : 55)

    Rectangle {
        anchors.fill: parent
        anchors.margins: root.isGrid ? 0 : 2
        radius: 6
        color: root.isFocused || root.hovered ? "#3dffffff" : (root.isGrid ? "#1fffffff" : "transparent")
        border.width: root.isSelected ? 1 : 0
        border.color: root.accentColor
    }

    // List form.
    Row {
        visible: !root.isGrid
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        AppText {
            id: listTitle
            width: parent.width - listCount.width - 8
            text: root.title
            size: root.hovered ? 18 : 17
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        AppText {
            id: listCount
            text: root.itemCount
            size: root.hovered ? 18 : 17
            color: Palette.dimText
        }
    }

    // Tile form.
    Column {
        visible: root.isGrid
        anchors.fill: parent
        anchors.margins: 10
        spacing: 6
        Row {
            width: parent.width
            spacing: 8
            AppText {
                width: parent.width - 28
                text: root.title
                size: root.hovered ? 18 : 17
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Image {
                source: "qrc:/assets/images/connection.png"
                width: 20; height: 20
                sourceSize.width: 40
            }
        }
        Rectangle { width: parent.width; height: 1; color: "#33ffffff" }
        AppText {
            text: root.itemCount + " " + root.kindWord
            size: 15
            color: Palette.dimText
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.activated()
    }
}
