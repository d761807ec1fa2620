import QtQuick
import Tavlo
import Tavlo.Ui

// The picture-in-picture panel: the window's size with "-" and "+", and the four screen
// corners as turned pictures (the chosen one outlined in amber); then OK and Cancel.
FocusScope {
    id: root
    objectName: "settingPictureWidget"
    property DialogModel dialog
    readonly property SettingPictureWidget panel: dialog ? dialog.contentModel as SettingPictureWidget : null
    // Quarter turns of the picture for the corners 0 (bottom right) to 3 (bottom left).
    readonly property var turns: [1, 0, -1, -2]

    function rowColor(row) {
        return root.panel && root.panel.focusedIndex === row && root.panel.buttonIndex < 0 ? "#33ffffff" : "#12ffffff"
    }

    Column {
        width: parent.width
        spacing: 8

        Rectangle {
            width: parent.width
            height: 54
            radius: 8
            color: root.rowColor(0)
            AppText {
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                text: root.panel ? root.panel.rowTitles[0] : ""
                textStyle: "bodyLarge"
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                spacing: 12
                NormalBtn {
                    objectName: "pipMinus"
                    btnWidth: 36; btnHeight: 32
                    title: "-"
                    textStyle: "titleLarge"
                    color: Palette.face
                    onTapped: if (root.panel) root.panel.decreaseSize()
                }
                AppText {
                    objectName: "pipSizeText"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 64
                    horizontalAlignment: Text.AlignHCenter
                    text: root.panel ? root.panel.sizeText : ""
                    textStyle: "titleMedium"
                }
                NormalBtn {
                    objectName: "pipPlus"
                    btnWidth: 36; btnHeight: 32
                    title: "+"
                    textStyle: "titleLarge"
                    color: Palette.face
                    onTapped: if (root.panel) root.panel.increaseSize()
                }
            }
        }

        Rectangle {
            width: parent.width
            height: 84
            radius: 8
            color: root.rowColor(1)
            AppText {
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                text: root.panel ? root.panel.rowTitles[1] : ""
                textStyle: "bodyLarge"
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                Repeater {
                    model: 4
                    Rectangle {
                        required property int index
                        objectName: "pipPosition" + index
                        width: 64; height: 64; radius: 8
                        color: Palette.face
                        border.width: root.panel && root.panel.position === index ? 3 : 0
                        border.color: Palette.amber
                        Image {
                            anchors.centerIn: parent
                            width: 40; height: 40
                            sourceSize.width: 80
                            source: "qrc:/assets/images/pip_position.png"
                            rotation: 90 * root.turns[index]
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: if (root.panel) root.panel.choosePosition(index)
                        }
                    }
                }
            }
        }
    }

    PanelButtons {
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        panel: root.panel
    }
}
