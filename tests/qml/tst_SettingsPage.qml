import QtQuick
import QtTest
import Calvane

// The settings page's entries over the test store: the desktop entries, the hidden maker links, and
// taps that store a setting and show it.
Item {
    id: root
    width: 900
    height: 1400

    SettingsPage {
        id: page
        anchors.fill: parent
        showAppBar: true
    }

    TestCase {
        name: "SettingsPage"
        when: windowShown

        function entry(name) {
            const found = findChild(page, name)
            verify(found, name)
            return found
        }

        function test_every_desktop_entry_shows_and_unset_maker_links_hide() {
            const shown = ["includeCursorEntry", "previewCapturesEntry", "saveRemoteCapturesEntry", "deviceNameEntry",
                           "portEntry", "hideUnpairedEntry", "blockUnpairedEntry", "networkLogEntry", "languageEntry",
                           "themeEntry", "accentColorEntry", "autostartEntry", "closeToTrayEntry", "welcomeAgainEntry"]
            for (const name of shown) verify(entry(name).visible, name)
            // The test build sets no maker addresses.
            verify(!entry("feedbackEntry").visible)
            verify(!entry("homepageEntry").visible)
            compare(entry("languageEntry").subtitle, "System")
            // A first start stores the default seed colour.
            tryCompare(entry("accentColorEntry"), "subtitle", "Default")
        }

        function test_a_tap_on_a_switch_entry_stores_and_shows_the_other_value() {
            const block = entry("blockUnpairedEntry")
            const before = block.isOn
            mouseClick(block)
            tryCompare(block, "isOn", !before)
            mouseClick(block)
            tryCompare(block, "isOn", before)
        }

        function test_a_tap_on_the_theme_entry_moves_to_the_next_mode() {
            const theme = entry("themeEntry")
            const labels = ["Light", "System", "Dark"]
            for (let i = 0; i < 3; ++i) {
                const next = (theme.currentIndex + 1) % 3
                mouseClick(theme, 20, theme.height / 2)
                tryCompare(theme, "currentIndex", next)
                compare(theme.subtitle, labels[next])
            }
        }
    }
}
