import QtQuick
import Tavlo
import Tavlo.Ui

// The playlist screen: tiles of the device's playlists and the add tile on the left
// (five parts of seven), the web portal with its QR code, the MAC address and the device
// key on the right. The view-model owns focus, keys and actions.
FocusScope {
    id: root
    objectName: "playlistScreen"
    property PlaylistScreen vm
    readonly property var texts: vm ? vm.texts : ({})
    readonly property bool fullScreen: UiTools.isFullScreen(height)

    PageBackground {}

    Item {
        id: left
        x: 0; y: 0
        width: Math.round(root.width * 5 / 7)
        height: root.height

        HeaderView {
            id: header
            x: 30; y: 24
            width: parent.width - 60
            title: root.texts.header || ""
            onBack: if (root.vm) root.vm.back()
        }

        GridView {
            id: grid
            objectName: "playlistGrid"
            x: 30
            anchors.top: header.bottom
            anchors.topMargin: 24
            width: parent.width - 60
            anchors.bottom: footer.top
            anchors.bottomMargin: 16
            cellWidth: Math.floor(width / 3)
            cellHeight: 140
            clip: true
            interactive: true
            boundsBehavior: Flickable.StopAtBounds
            // The view-model's key map moves between tiles; the grid only follows it.
            keyNavigationEnabled: false
            model: root.vm ? root.vm.tiles : []
            delegate: PlaylistItem {
                required property var modelData
                tile: modelData
                width: grid.cellWidth - 12
                height: grid.cellHeight - 16
                isFocused: root.vm ? root.vm.focusedIndex === modelData.index : false
                connectedText: root.texts.connected || "Connected"
                onHovered: if (root.vm) root.vm.hover(modelData.index)
                onTapped: if (root.vm) root.vm.click(modelData.index)
            }
        }

        Column {
            id: footer
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 20
            x: 30
            width: parent.width - 60
            spacing: 8
            AppText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.texts.title || ""
                textStyle: "titleLarge"
            }
            AppText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: root.texts.description || ""
                textStyle: "bodyLarge"
            }
            AppText {
                anchors.horizontalCenter: parent.horizontalCenter
                textStyle: "titleMedium"
                color: Palette.dimText
                text: root.texts.versionLine || ""
            }
        }
    }

    Rectangle {
        x: left.width
        anchors.verticalCenter: parent.verticalCenter
        width: 1
        height: parent.height - 80
        color: "#ffffff"
    }

    Column {
        id: portal
        objectName: "portalPanel"
        x: left.width + 1
        width: root.width - left.width - 1
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: root.fullScreen ? 260 : 190
            height: width
            radius: 8
            color: "#ffffff"
            QrCode {
                objectName: "portalQrCode"
                anchors.fill: parent
                anchors.margins: 4
                text: root.vm ? root.vm.portalUrl : ""
            }
        }
        AppText {
            width: parent.width - 24
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: root.texts.scanCode || ""
            textStyle: "titleMedium"
            color: Palette.amber
        }
        AppText {
            objectName: "portalLink"
            width: parent.width - 24
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideMiddle
            text: root.vm ? root.vm.portalUrl : ""
            textStyle: "titleMedium"
            size: 17
            color: Palette.amber
            font.underline: linkMouse.containsMouse
            MouseArea {
                id: linkMouse
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: if (root.vm) root.vm.openPortal()
            }
        }
        AppText {
            width: parent.width - 24
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: root.texts.manage || ""
            textStyle: "bodyMedium"
        }
        Item { width: 1; height: 4 }
        AppText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.texts.macAddress || ""
            textStyle: "bodyLarge"
        }
        CopyTextWidget {
            objectName: "copyMac"
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.vm ? root.vm.macAddress : ""
            textColor: Palette.amber
            toastMessage: root.texts.copiedMac || ""
        }
        AppText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.texts.deviceKey || ""
            textStyle: "bodyLarge"
        }
        CopyTextWidget {
            objectName: "copyDeviceKey"
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.vm ? root.vm.deviceKey : ""
            textColor: Palette.amber
            toastMessage: root.texts.copiedKey || ""
        }
    }

    // While a connection settles, the busy indicator covers the screen.
    Rectangle {
        objectName: "playlistBusy"
        anchors.fill: parent
        visible: root.vm ? root.vm.busy : false
        color: Palette.backdrop
        MouseArea { anchors.fill: parent; hoverEnabled: true; acceptedButtons: Qt.AllButtons }
        LoadingIndicator { anchors.centerIn: parent }
    }

    Connections {
        target: root.vm
        function onFocusRequested(index) {
            // A request that arrives after a screen was pushed over this one (a click both
            // focuses and opens) must not take the keyboard from that screen.
            if (index < 0 || !root.visible) return
            grid.currentIndex = index
            grid.positionViewAtIndex(index, GridView.Contain)
            if (grid.currentItem) grid.currentItem.forceActiveFocus()
        }
    }
}
