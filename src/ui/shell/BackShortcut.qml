import QtQuick
import QtQuick.Controls
import Calvane

// Escape closes the topmost route (home stays). While the keyboard is inside a popup (a menu, a
// dialog, a sheet) the popup takes the key itself: a window-wide shortcut would otherwise swallow it
// and leave an open menu on the page.
Shortcut {
    id: shortcut
    property Item window: null

    function insidePopup(item) {
        const overlay = window ? window.Overlay.overlay : null
        for (let i = item; i && overlay; i = i.parent) {
            if (i.parent === overlay) return true
        }
        return false
    }

    sequence: "Escape"
    context: Qt.ApplicationShortcut
    enabled: !insidePopup(window ? window.Window.activeFocusItem : null)
    onActivated: Navigator.maybePop()
}
