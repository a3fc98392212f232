import QtQuick
import QtQuick.Controls
import QtTest
import Calvane

// The capture page's type filter under the window-wide Escape shortcut: Escape closes the open menu
// (the shortcut once took the key and left the menu open), and reaches the shortcut again once the
// menu is closed.
Item {
    id: root
    width: 400
    height: 400

    BackShortcut { id: back; window: root }

    DeviceTypeFilterButton {
        id: filter
        entries: [{ type: 2, label: "Mac", hidden: false, divider: false },
                  { type: 6, label: "This device", hidden: true, divider: true }]
    }

    TestCase {
        name: "FilterMenuEscape"
        when: windowShown

        function test_escape_closes_the_open_filter_menu() {
            const menu = findChild(filter, "filterMenu")
            verify(menu)
            mouseClick(filter)
            tryVerify(() => menu.opened)
            verify(!back.enabled, "the window-wide Escape leaves the key to the menu")
            keyClick(Qt.Key_Escape)
            tryVerify(() => !menu.visible, 1000, "Escape closed the menu")
            tryVerify(() => back.enabled, 1000, "Escape goes back to the window once the menu is closed")
        }
    }
}
