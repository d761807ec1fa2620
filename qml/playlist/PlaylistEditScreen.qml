import QtQuick
import Tavlo
import Tavlo.Ui

// The edit screen: the header, the two type tabs (M3U URL or Xtream Codes), a panel with
// the MAC address and the inputs, and the submit button (pointer only). The inputs and
// the tabs take the keyboard focus in Tab order; Escape goes back.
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

    component TypeTab: Item {
        id: tab
        property string title
        property bool chosen: false
        signal chose()
        implicitWidth: label.implicitWidth + 40
        implicitHeight: 48
        activeFocusOnTab: true
        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                tab.chose()
                event.accepted = true
            }
        }
        AppText {
            id: label
            anchors.centerIn: parent
            text: tab.title
            textStyle: "titleMedium"
            size: tab.activeFocus ? 19 : 17
            color: tab.chosen || tab.activeFocus ? Palette.text : Palette.dimText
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
            onChose: if (root.vm) root.vm.isM3u = true
        }
        TypeTab {
            objectName: "tabXtream"
            title: root.texts.xtreamTab || ""
            chosen: !root.m3u
            onChose: if (root.vm) root.vm.isM3u = false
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
                    width: (parent.width - parent.spacing) / 2
                    title: root.texts.name || ""
                    hint: root.texts.nameHint || ""
                    valid: root.vm ? root.vm.nameValid : true
                    text: root.vm ? root.vm.name : ""
                    input.objectName: "inputName"
                    input.activeFocusOnTab: true
                    input.maximumLength: 200
                    onChanged: (value) => { if (root.vm) root.vm.name = value }
                }
                NormalInputWidget {
                    width: (parent.width - parent.spacing) / 2
                    title: root.texts.url || ""
                    hint: root.texts.urlHint || ""
                    valid: root.vm ? root.vm.urlValid : true
                    text: root.vm ? root.vm.url : ""
                    input.objectName: "inputUrl"
                    input.activeFocusOnTab: true
                    input.maximumLength: 4096
                    onChanged: (value) => { if (root.vm) root.vm.url = value }
                }
            }

            Row {
                visible: !root.m3u
                width: parent.width
                spacing: 24
                NormalInputWidget {
                    width: (parent.width - parent.spacing) / 2
                    title: root.texts.username || ""
                    hint: root.texts.usernameHint || ""
                    valid: root.vm ? root.vm.usernameValid : true
                    text: root.vm ? root.vm.username : ""
                    input.objectName: "inputUsername"
                    input.activeFocusOnTab: !root.m3u
                    input.maximumLength: 200
                    onChanged: (value) => { if (root.vm) root.vm.username = value }
                }
                NormalInputWidget {
                    width: (parent.width - parent.spacing) / 2
                    title: root.texts.password || ""
                    hint: root.texts.passwordHint || ""
                    valid: root.vm ? root.vm.passwordValid : true
                    text: root.vm ? root.vm.password : ""
                    input.objectName: "inputPassword"
                    input.activeFocusOnTab: !root.m3u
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
        onTapped: if (root.vm) root.vm.submit()
    }

    // The first tab takes the keyboard once the screen shows, so Tab walks the form.
    Component.onCompleted: Qt.callLater(() => m3uTab.forceActiveFocus())
}
