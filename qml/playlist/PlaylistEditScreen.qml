import QtQuick
import Tavlo
import Tavlo.Ui

// The edit screen: the header, the two type tabs (M3U URL or Xtream Codes), a panel with
// the MAC address and the inputs, and the submit button. The view-model's focus index
// (tabs, inputs, submit; its key map) says which element holds the keyboard and is drawn
// focused; a click into an input moves that focus too. Escape goes back.
FocusScope {
    id: root
    objectName: "playlistEditScreen"
    property PlaylistEditScreen vm
    readonly property var texts: vm ? vm.texts : ({})
    readonly property bool m3u: vm ? vm.isM3u : true

    PageBackground {}

    HeaderView {
        id: header
        x: 30; y: 24
        width: parent.width - 60
        title: root.texts.header || ""
        onBack: if (root.vm) root.vm.back()
    }

    readonly property int focusedIndex: vm ? vm.focusedIndex : -1

    component TypeTab: Item {
        id: tab
        property string title
        property bool chosen: false
        property bool isFocused: false
        signal chose()
        implicitWidth: label.implicitWidth + 40
        implicitHeight: 48
        Rectangle {
            objectName: "focusRing"
            anchors.fill: parent
            visible: tab.isFocused
            radius: 8
            color: "#26ffffff"
            border.width: 2
            border.color: "#ffffff"
        }
        AppText {
            id: label
            anchors.centerIn: parent
            text: tab.title
            textStyle: "titleMedium"
            size: tab.isFocused ? 19 : 17
            color: tab.chosen || tab.isFocused ? Palette.text : Palette.dimText
        }
        Rectangle {
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            width: label.implicitWidth + 16
            height: 3
            radius: 1.5
            color: tab.chosen ? Palette.amber : "transparent"
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: tab.chose()
        }
    }

    Row {
        id: tabs
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: header.bottom
        anchors.topMargin: 18
        spacing: 40
        TypeTab {
            id: m3uTab
            objectName: "tabM3u"
            title: root.texts.m3uTab || ""
            chosen: root.m3u
            isFocused: root.focusedIndex === 0
            onChose: if (root.vm) { root.vm.moveFocus(0); root.vm.isM3u = true }
        }
        TypeTab {
            id: xtreamTab
            objectName: "tabXtream"
            title: root.texts.xtreamTab || ""
            chosen: !root.m3u
            isFocused: root.focusedIndex === 1
            onChose: if (root.vm) { root.vm.moveFocus(1); root.vm.isM3u = false }
        }
    }

    Rectangle {
        id: panel
        objectName: "playlistForm"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: tabs.bottom
        anchors.topMargin: 24
        width: 900
        height: root.m3u ? 230 : 330
        radius: 14
        color: "#59000000"
        border.width: 1
        border.color: "#33ffffff"

        Column {
            anchors.fill: parent
            anchors.margins: 28
            spacing: 24

            Item {
                width: parent.width
                height: 40
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 12
                    Image {
                        anchors.verticalCenter: parent.verticalCenter
                        source: "qrc:/assets/images/default_user.png"
                        width: 32; height: 32
                        sourceSize.width: 64
                        fillMode: Image.PreserveAspectFit
                    }
                    AppText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.texts.macAddress || ""
                        textStyle: "bodyLarge"
                    }
                }
                AppText {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.vm ? root.vm.macAddress : ""
                    textStyle: "titleMedium"
                    color: Palette.amber
                }
            }

            Row {
                width: parent.width
                spacing: 24
                NormalInputWidget {
                    id: nameInput
                    width: (parent.width - parent.spacing) / 2
                    title: root.texts.name || ""
                    hint: root.texts.nameHint || ""
                    valid: root.vm ? root.vm.nameValid : true
                    text: root.vm ? root.vm.name : ""
                    input.objectName: "inputName"
                    isFocused: root.focusedIndex === 2
                    input.onActiveFocusChanged: if (input.activeFocus && root.vm) root.vm.moveFocus(2)
                    input.maximumLength: 200
                    onChanged: (value) => { if (root.vm) root.vm.name = value }
                }
                NormalInputWidget {
                    id: urlInput
                    width: (parent.width - parent.spacing) / 2
                    title: root.texts.url || ""
                    hint: root.texts.urlHint || ""
                    valid: root.vm ? root.vm.urlValid : true
                    text: root.vm ? root.vm.url : ""
                    input.objectName: "inputUrl"
                    isFocused: root.focusedIndex === 3
                    input.onActiveFocusChanged: if (input.activeFocus && root.vm) root.vm.moveFocus(3)
                    input.maximumLength: 4096
                    onChanged: (value) => { if (root.vm) root.vm.url = value }
                }
            }

            Row {
                visible: !root.m3u
                width: parent.width
                spacing: 24
                NormalInputWidget {
                    id: usernameInput
                    width: (parent.width - parent.spacing) / 2
                    title: root.texts.username || ""
                    hint: root.texts.usernameHint || ""
                    valid: root.vm ? root.vm.usernameValid : true
                    text: root.vm ? root.vm.username : ""
                    input.objectName: "inputUsername"
                    isFocused: root.focusedIndex === 4
                    input.onActiveFocusChanged: if (input.activeFocus && root.vm) root.vm.moveFocus(4)
                    input.maximumLength: 200
                    onChanged: (value) => { if (root.vm) root.vm.username = value }
                }
                NormalInputWidget {
                    id: passwordInput
                    width: (parent.width - parent.spacing) / 2
                    title: root.texts.password || ""
                    hint: root.texts.passwordHint || ""
                    valid: root.vm ? root.vm.passwordValid : true
                    text: root.vm ? root.vm.password : ""
                    input.objectName: "inputPassword"
                    isFocused: root.focusedIndex === 5
                    input.onActiveFocusChanged: if (input.activeFocus && root.vm) root.vm.moveFocus(5)
                    input.echoMode: TextInput.Password
                    input.maximumLength: 200
                    onChanged: (value) => { if (root.vm) root.vm.password = value }
                }
            }
        }
    }

    NormalBtn {
        objectName: "playlistSubmit"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: panel.bottom
        anchors.topMargin: 28
        btnWidth: 230
        btnHeight: 50
        title: root.texts.submit || ""
        color: Palette.focus
        isFocused: root.focusedIndex === 6
        onPointerMoved: if (root.vm) root.vm.moveFocus(6)
        onTapped: if (root.vm) root.vm.submit()
    }

    // Holds the keyboard while a tab or the submit button is focused: keys go on to the
    // view-model's map, and no input takes typing it does not show as focused.
    Item { id: sink }

    function giveKeyboard(index) {
        const inputs = [nameInput, urlInput, usernameInput, passwordInput]
        if (index >= 2 && index <= 5) inputs[index - 2].input.forceActiveFocus()
        else sink.forceActiveFocus()
    }
    Connections {
        target: root.vm
        function onFocusRequested(index) { root.giveKeyboard(index) }
    }
    Component.onCompleted: Qt.callLater(() => root.giveKeyboard(root.focusedIndex))
}
