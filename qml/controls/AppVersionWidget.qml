import QtQuick
import Tavlo
import Tavlo.Ui

// "version: " and the program's version, dimmed.
AppText {
    textStyle: "titleMedium"
    color: Palette.dimText
    text: UiTools.versionLine()
}
