import QtQuick
import Tavlo
import Tavlo.Ui

// A busy indicator over the dimmed backdrop; the caller closes it when its work ends.
Item {
    id: root
    property DialogModel dialog
    objectName: "dialog_progress"
    anchors.fill: parent
    Backdrop { onTapped: root.dialog.tapOutside() }
    LoadingIndicator { anchors.centerIn: parent }
}
