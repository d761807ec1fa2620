import QtQuick
import Tavlo
import Tavlo.Ui

// The one look of every dialog: a framed dark box of the asked size.
Rectangle {
    color: Palette.dialog
    radius: 14
    border.width: 1
    border.color: Palette.dialogBorder
}
