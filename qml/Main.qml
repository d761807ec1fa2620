import QtQuick
import QtQuick.Controls
import Tavlo
import Tavlo.Ui

// The application window. C++ owns the route stack and the dialogs; this view mirrors
// them: the StackView follows the navigator's signals, the dialog host draws the open
// dialogs, and every key-down the screens leave unused reaches the app root here.
ApplicationWindow {
    id: window
    required property AppRoot app
    visible: false
    color: "#0b0d16"
    title: app.title

    onWidthChanged: app.setWindowSize(width, height)
    onHeightChanged: app.setWindowSize(width, height)
    onClosing: (close) => { close.accepted = window.app.handleCloseRequest() }

    function viewOf(vm) { return Qt.resolvedUrl("screens/" + vm.view + ".qml") }
    // An open dialog keeps the keyboard even when the route under it changes.
    function focusScreen() {
        if (dialogHost.focusTop()) return
        if (routes.currentItem) routes.currentItem.forceActiveFocus()
    }

    Item {
        id: keys
        objectName: "keyRoot"
        anchors.fill: parent
        focus: true
        Keys.onPressed: (event) => { event.accepted = window.app.handleKey(event.key) }

        StackView {
            id: routes
            objectName: "routes"
            anchors.fill: parent
            pushEnter: null; pushExit: null; popEnter: null; popExit: null
            replaceEnter: null; replaceExit: null
        }

        DialogHost {
            id: dialogHost
            objectName: "dialogHost"
            dialogs: window.app.dialogs
            onFocusReturned: { if (routes.currentItem) routes.currentItem.forceActiveFocus() }
        }
    }

    Connections {
        target: window.app.navigator
        function onPushed(vm) {
            routes.push(window.viewOf(vm), { vm: vm }, StackView.Immediate)
            window.focusScreen()
        }
        function onPopped() {
            routes.pop(StackView.Immediate)
            window.focusScreen()
        }
        function onReplaced(vm) {
            routes.clear(StackView.Immediate)
            routes.push(window.viewOf(vm), { vm: vm }, StackView.Immediate)
            window.focusScreen()
        }
    }

    // The keyboard is always where the user looks: in the top dialog while one is open,
    // else in the current screen. When the item holding it goes away (a closing dialog's
    // entry that took it back after the dialog handed it on, a delegate replaced under it),
    // or a screen that is covered takes it (a click both focuses a button and opens a
    // screen or a dialog, and the focus it asked for arrives after), the top dialog or the
    // current screen takes it again.
    onActiveFocusItemChanged: if (window.focusStray()) Qt.callLater(window.refocus)
    function refocus() {
        if (window.focusStray()) window.focusScreen()
    }
    function focusStray() {
        const item = window.activeFocusItem
        if (item === null || item === window.contentItem) return true
        for (let p = item; p !== null; p = p.parent) {
            if (p === dialogHost) return false
            if (p === routes.currentItem) return dialogHost.ownsKeys()
            if (p === routes) return true  // a screen under the current one
        }
        return false
    }

    Component.onCompleted: app.setWindowSize(width, height)
}
