import QtQuick
import Tavlo
import Tavlo.Ui

// The settings screen: the header, sixteen entries in four columns, then the MAC
// address, the device key and the version. The view-model owns focus, keys and actions.
FocusScope {
    id: root
    objectName: "settingScreen"
    property SettingScreen vm
    readonly property var entries: vm ? vm.entries : []

    PageBackground {}

    HeaderView {
        id: header
        x: 30; y: 24
        width: parent.width - 60
        title: root.vm ? root.vm.title : ""
        onBack: if (root.vm) root.vm.goBack()
    }

    Grid {
        id: grid
        objectName: "settingGrid"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: header.bottom
        anchors.topMargin: 26
        columns: 4
        columnSpacing: 8
        rowSpacing: 8

        // Made once, by count: a language change only rewrites the titles, so the entry
        // holding the keyboard keeps it and a click right after lands where it is drawn
        // (new entries would lie on top of each other until the grid laid them out).
        Repeater {
            id: repeater
            model: root.entries.length
            IconBtn {
                required property int index
                readonly property var entry: root.entries[index] ?? ({})
                objectName: "settingEntry" + index
                title: entry.title ?? ""
                icon: entry.icon ?? ""
                btnWidth: 262
                btnHeight: 92
                inset: 8
                iconSize: 34
                gap: 8
                padding: 8
                vertical: true
                textStyle: "titleMedium"
                textSize: 15
                shadow: true
                shadowSize: 3
                isFocused: root.vm ? root.vm.focusedIndex === index : false
                onHovered: if (root.vm) root.vm.selectItem(index)
                onTapped: if (root.vm) root.vm.onClick(index)
            }
        }
    }

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: grid.bottom
        anchors.topMargin: 18
        spacing: 6
        AppText {
            objectName: "settingMacLine"
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.vm ? root.vm.macLine : ""
            textStyle: "bodyLarge"
        }
        AppText {
            objectName: "settingDeviceKeyLine"
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.vm ? root.vm.deviceKeyLine : ""
            textStyle: "bodyLarge"
        }
        AppText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.vm ? root.vm.versionLine : ""
            textStyle: "titleMedium"
            color: Palette.dimText
        }
    }

    Connections {
        target: root.vm
        function onFocusRequested(index) {
            // Not while a screen pushed over this one (Change Playlist) holds the keyboard.
            if (!root.visible) return
            const item = repeater.itemAt(index)
            if (item) item.forceActiveFocus()
        }
    }
}
