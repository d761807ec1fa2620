import QtQuick
import Tavlo
import Tavlo.Ui

// Stands in for a section that is not part of the program yet: the header with its
// title; back (or Escape) returns.
FocusScope {
    id: root
    objectName: "placeholderScreen"
    property PlaceholderViewModel vm

    PageBackground {}
    HeaderView {
        x: 30; y: 24
        width: parent.width - 60
        title: root.vm ? root.vm.title : ""
        onBack: if (root.vm) root.vm.back()
    }
}
