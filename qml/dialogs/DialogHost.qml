import QtQuick
import Tavlo
import Tavlo.Ui

// Draws the open dialogs over the screens, newest on top. Each dialog's item lives from
// the service's `opened` to its `closed`, so a notice coming and going never rebuilds
// the dialogs under it. The top dialog (not a notice) holds the keyboard focus, so no
// field or key handler of the screen below sees a key while it is open; when the last
// one closes the screen gets the focus back.
Item {
    id: host
    property DialogService dialogs
    // Asked after the last dialog closed, so the screen below gets the keyboard focus back.
    signal focusReturned()
    anchors.fill: parent

    property var items: []

    function viewFor(kind) {
        switch (kind) {
        case "alert": return alertView
        case "yesNo": return yesNoView
        case "toast": return toastView
        case "progress": return progressView
        case "noConnection": return noConnectView
        }
        return null
    }

    // Whether a dialog (not a notice) is open: it owns the keys.
    function ownsKeys() {
        for (let i = 0; i < host.items.length; ++i) {
            if (host.items[i].dialog.kind !== "toast") return true
        }
        return false
    }
    // Gives the keyboard focus to the top dialog; false when only notices are open.
    function focusTop() {
        for (let i = host.items.length - 1; i >= 0; --i) {
            if (host.items[i].dialog.kind === "toast") continue
            host.items[i].item.forceActiveFocus()
            return true
        }
        return false
    }

    Component { id: alertView; AlertDialogView {} }
    Component { id: yesNoView; YesNoDialogView {} }
    Component { id: toastView; ToastView {} }
    Component { id: progressView; ProgressDialogView {} }
    Component { id: noConnectView; NoConnectView {} }

    Connections {
        target: host.dialogs
        function onOpened(dialog) {
            const view = host.viewFor(dialog.kind)
            if (!view) return
            const item = view.createObject(host, { dialog: dialog })
            host.items.push({ dialog: dialog, item: item })
            if (dialog.kind !== "toast") item.forceActiveFocus()
        }
        function onClosed(dialog) {
            for (let i = 0; i < host.items.length; ++i) {
                if (host.items[i].dialog === dialog) {
                    const item = host.items[i].item
                    const hadFocus = item.activeFocus
                    host.items.splice(i, 1)
                    item.destroy()
                    if (!hadFocus && dialog.kind === "toast") return
                    if (!host.focusTop()) host.focusReturned()
                    return
                }
            }
        }
    }
}
