import QtQuick
import QtQuick.Controls
import Calvane

// Escape closes the topmost route (home stays). While the keyboard is inside a popup that is no route
// (a menu), the popup takes the key itself: a window-wide shortcut would otherwise swallow it and leave
// the menu open.
Shortcut {
    id: shortcut
    property Item window: null
    // The navigator's views; without one every popup takes the key itself.
    property var host: null

    function insidePopup(item) {
        const overlay = window ? window.Overlay.overlay : null
        for (let i = item; i && overlay; i = i.parent) {
            // The navigator's dialogs and sheets leave the key to this shortcut, which closes their route.
            if (i.parent === overlay) return !(host && host.ownsPopupItem(i))
        }
        return false
    }

    sequence: "Escape"
    context: Qt.ApplicationShortcut
    enabled: !insidePopup(window ? window.Window.activeFocusItem : null)
    onActivated: Navigator.maybePop()
}
