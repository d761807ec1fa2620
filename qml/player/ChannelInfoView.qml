import QtQuick
import Tavlo
import Tavlo.Ui

// The channel information of the live and catch-up players: the logo and title, and the
// programme now (at the start) and next (at the end), each with a red "Live" tag while on
// air, its start time and title.
Column {
    id: root
    property PlayerControlBar bar
    spacing: 6

    component ProgramInfo: Row {
        id: info
        property var program: ({})
        spacing: 8
        visible: program !== undefined && program.title !== undefined
        Rectangle {
            visible: info.program.live === true
            width: 40; height: 20; radius: 4
            color: "#e53935"
            anchors.verticalCenter: parent.verticalCenter
            AppText { anchors.centerIn: parent; text: "Live"; size: 12 }
        }
        AppText {
            width: 80
            text: info.program.time || ""
            size: 15
            anchors.verticalCenter: parent.verticalCenter
        }
        AppText {
            text: info.program.title || ""
            size: 17
            elide: Text.ElideRight
            width: Math.min(implicitWidth, root.width / 2 - 140)
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    Row {
        spacing: 10
        RemoteImage {
            width: 80; height: 45
            address: root.bar ? root.bar.channelLogo : ""
            placeholder: "qrc:/assets/images/logo.png"
            anchors.verticalCenter: parent.verticalCenter
        }
        AppText {
            objectName: "channelInfoTitle"
            text: root.bar ? root.bar.channelTitle : ""
            textStyle: "headlineSmall"
            size: 24
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    Item {
        width: parent.width
        height: 24
        ProgramInfo { objectName: "programNow"; program: root.bar ? root.bar.nowProgram : ({}) }
        ProgramInfo {
            objectName: "programNext"
            anchors.right: parent.right
            program: root.bar ? root.bar.nextProgram : ({})
        }
    }
}
