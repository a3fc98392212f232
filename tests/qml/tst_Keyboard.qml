import QtQuick
import QtQuick.Controls
import QtTest
import Calvane

// Keyboard only: Tab walks the capture page and the devices page in reading order, every stop shows
// the focus ring and has a name for screen readers; Enter or Space taps a card; arrows move in lists.
Item {
    id: root
    width: 1200
    height: 900

    CapturePage { id: capture; width: 600; height: 900 }
    DevicesPage { id: devices; x: 600; width: 600; height: 900 }

    // Two cards of the capture list, as its rows stand.
    Column {
        id: cards
        y: 700
        CaptureDeviceCard { objectName: "officeCard"; width: 360; title: "Office PC"; modelText: "Windows"; address: "10.0.0.5" }
        CaptureDeviceCard { objectName: "laptopCard"; width: 360; title: "Laptop"; modelText: "Linux"; address: "10.0.0.6" }
    }
    SignalSpy { id: tapSpy; signalName: "tapped" }

    TestCase {
        name: "Keyboard"
        when: windowShown

        function initTestCase() {
            testData.addFavorite("10.0.0.21", "fp-keys-1", "Office PC")
            testData.addFavorite("10.0.0.22", "fp-keys-2", "Laptop")
            tryVerify(() => devices.controller.favoriteCount === 2, 5000)
        }
        function cleanupTestCase() { testData.removeFavorites() }

        // The named item a focused item belongs to (a card's inner button is the card).
        function owner(item) {
            for (let it = item; it; it = it.parent)
                if (it.objectName.length > 0 && it.objectName !== "focusRing") return it.objectName
            return ""
        }
        function ringShown(item) {
            for (let i = 0; i < item.children.length; ++i)
                if (item.children[i].objectName === "focusRing") return item.children[i].visible
            return false
        }
        // The shown item of that name (a page keeps hidden copies of some, for its other states).
        function shownChild(item, name) {
            if (!item.visible) return null
            if (item.objectName === name) return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = shownChild(item.children[i], name)
                if (found) return found
            }
            return null
        }
        // The stops that Tab reaches inside `page`, starting from its first one.
        function tabStops(page, first) {
            const start = shownChild(page, first)
            verify(start, first)
            start.forceActiveFocus(Qt.TabFocusReason)
            const stops = []
            for (let i = 0; i < 40; ++i) {
                const item = root.Window.activeFocusItem
                if (!item || !page.contains(page.mapFromItem(item, 1, 1)) || stops.some((s) => s.item === item)) break
                stops.push({ item: item, name: owner(item), ring: ringShown(item) })
                keyClick(Qt.Key_Tab)
            }
            return stops
        }
        function checkStops(stops, expected) {
            const names = stops.map((s) => s.name)
            let at = -1
            for (const name of expected) {
                const found = names.indexOf(name, at + 1)
                verify(found > at, name + " comes next in " + names.join(" > "))
                at = found
            }
            for (const stop of stops) {
                verify(stop.item.Accessible.name.length > 0, stop.name + " has an accessible name")
                verify(stop.ring, stop.name + " shows where the keyboard is")
            }
        }

        function test_tab_walks_the_capture_page() {
            checkStops(tabStops(capture, "modeTab0"),
                       ["modeTab0", "modeTab1", "captureRefresh", "filterButton", "thisDeviceCard"])
        }

        function test_arrows_choose_the_mode_and_move_between_cards() {
            const first = findChild(capture, "modeTab0")
            first.forceActiveFocus(Qt.TabFocusReason)
            capture.controller.setMode(0)
            keyClick(Qt.Key_Right)
            compare(capture.controller.mode, 1)
            compare(owner(root.Window.activeFocusItem), "modeTab1")
            keyClick(Qt.Key_Left)
            compare(capture.controller.mode, 0)

            findChild(cards, "officeCard").children[0].forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Down)
            compare(owner(root.Window.activeFocusItem), "laptopCard")
            keyClick(Qt.Key_Up)
            compare(owner(root.Window.activeFocusItem), "officeCard")
        }

        function test_enter_or_space_taps_a_card_data() {
            return [{ tag: "Return", key: Qt.Key_Return }, { tag: "Enter", key: Qt.Key_Enter },
                    { tag: "Space", key: Qt.Key_Space }]
        }
        function test_enter_or_space_taps_a_card(data) {
            const card = findChild(cards, "officeCard")
            tapSpy.target = card
            tapSpy.clear()
            card.children[0].forceActiveFocus(Qt.TabFocusReason)
            compare(card.children[0].Accessible.name, "Office PC, Windows, 10.0.0.5")
            keyClick(data.key)
            compare(tapSpy.count, 1)
        }

        function test_tab_walks_the_devices_page_and_arrows_move_between_rows() {
            const stops = tabStops(devices, "renameThisDevice")
            checkStops(stops, ["renameThisDevice", "favoriteRow", "deleteFavorite", "favoriteRow", "deleteFavorite"])
            const rows = stops.filter((s) => s.name === "favoriteRow").map((s) => s.item)
            compare(rows[0].Accessible.name, "Office PC")
            rows[0].forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Down)
            compare(root.Window.activeFocusItem, rows[1])
            keyClick(Qt.Key_Up)
            compare(root.Window.activeFocusItem, rows[0])
        }
    }
}
