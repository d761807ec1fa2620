import QtQuick
import QtQuick.Dialogs
import Tavlo
import Tavlo.Ui

// The hub: the expiry line, the logo, eight buttons in four columns and the version
// line. The view-model owns focus, keys and actions; this file only lays out and
// forwards pointer entry and clicks.
FocusScope {
    id: home
    objectName: "homeScreen"
    property HomeViewModel vm
    readonly property bool fullScreen: UiTools.isFullScreen(height)
    readonly property real sizeFactor: fullScreen ? 1.3 : 1.0
    readonly property var buttons: vm ? vm.buttons : []

    // Sizes of the three kinds; the large and medium ones (and the logo) grow in a
    // full-screen window.
    readonly property int inset: 10
    readonly property int largeSize: Math.round(310 * sizeFactor)
    readonly property int mediumWidth: Math.round(225 * sizeFactor)
    readonly property int mediumHeight: Math.round(150 * sizeFactor)
    readonly property int smallWidth: 250
    readonly property int smallHeight: 80

    PageBackground {}

    AppText {
        objectName: "expiryLine"
        anchors.right: parent.right
        anchors.rightMargin: 40
        y: 24
        text: home.vm ? home.vm.expiryLine : ""
        textStyle: "titleSmall"
        size: 15
    }

    Image {
        objectName: "homeLogo"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 36
        source: "qrc:/assets/images/logo.png"
        width: Math.round(240 * home.sizeFactor)
        height: Math.round(80 * home.sizeFactor)
        fillMode: Image.PreserveAspectFit
    }

    component HomeButton: IconBtn {
        id: btn
        required property int index
        readonly property var entry: home.buttons.length > index ? home.buttons[index] : ({})
        readonly property string kind: entry.kind || "small"
        objectName: "homeButton" + index
        title: entry.title || ""
        icon: entry.icon || ""
        isFocused: home.vm ? home.vm.focusedIndex === index : false
        inset: home.inset
        vertical: kind !== "small"
        btnWidth: kind === "large" ? home.largeSize : kind === "medium" ? home.mediumWidth : home.smallWidth
        btnHeight: kind === "large" ? home.largeSize : kind === "medium" ? home.mediumHeight : home.smallHeight
        iconSize: kind === "large" ? Math.round(110 * home.sizeFactor) : kind === "medium" ? Math.round(60 * home.sizeFactor) : 30
        textStyle: kind === "large" ? "titleLarge" : "titleMedium"
        textSize: kind === "large" ? Math.round(24 * home.sizeFactor) : kind === "medium" ? Math.round(18 * home.sizeFactor) : 16
        shadow: kind !== "small"
        shadowSize: 4
        color: kind === "small" ? "transparent" : Palette.face
        borderColor: kind === "small" ? "#b3ffffff" : "transparent"
        borderWidth: kind === "small" ? 1.5 : 0
        gap: kind === "small" ? 14 : 12
        padding: kind === "small" ? 18 : 10
        onHovered: if (home.vm) home.vm.hover(index)
        onTapped: if (home.vm) home.vm.click(index)
    }

    Row {
        id: grid
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: home.fullScreen ? 40 : 30
        spacing: 20

        HomeButton { index: 0; anchors.verticalCenter: parent.verticalCenter }
        Column {
            HomeButton { index: 1 }
            HomeButton { index: 2 }
        }
        Column {
            HomeButton { index: 3 }
            HomeButton { index: 4 }
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            spacing: Math.max(0, (2 * (home.mediumHeight + home.inset) - 3 * (home.smallHeight + home.inset)) / 2)
            HomeButton { index: 5 }
            HomeButton { index: 6 }
            HomeButton { index: 7 }
        }
    }

    AppText {
        objectName: "versionLine"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        text: home.vm ? home.vm.versionLine : ""
        textStyle: "titleMedium"
        color: Palette.dimText
    }

    function buttonItem(index) {
        const all = [grid.children[0], grid.children[1].children[0], grid.children[1].children[1],
                     grid.children[2].children[0], grid.children[2].children[1],
                     grid.children[3].children[0], grid.children[3].children[1], grid.children[3].children[2]]
        return all[index]
    }

    Connections {
        target: home.vm
        function onFocusRequested(index) {
            const item = home.buttonItem(index)
            if (item) item.forceActiveFocus()
        }
        function onFileDialogRequested() { fileDialog.open() }
        function onFileDialogOpenChanged() { if (!home.vm.fileDialogOpen && fileDialog.visible) fileDialog.close() }
    }

    FileDialog {
        id: fileDialog
        title: UiTools.getText("file", "File")
        nameFilters: home.vm ? home.vm.videoFileFilters : []
        fileMode: FileDialog.OpenFile
        onAccepted: if (home.vm) home.vm.fileChosen(selectedFile.toString())
        onRejected: if (home.vm) home.vm.fileCancelled()
    }
}
