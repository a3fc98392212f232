import QtQuick
import QtQuick.Controls
import QtTest
import Calvane

// The home page's layout breakpoint and its tabs in both layouts.
Item {
    id: root
    width: 1000
    height: 700

    HomePage {
        id: home
        width: 699
        height: 700
        controller: testHome
    }
    // The window's notices, as the application frame draws them over the home page.
    SnackBarView { id: notices; presenter: SnackBars; reportsHeight: true }

    TestCase {
        name: "HomeLayout"
        when: windowShown

        function init() {
            // A drawer still closing from the test before would take the clicks.
            const drawer = findChild(home, "homeDrawer")
            drawer.close()
            tryCompare(drawer, "position", 0)
            home.width = 699
            testHome.switchHomeTab(0)
            wait(50)
        }

        // Runs first (its name sorts first), before any test has opened a tab.
        function test_a_first_visit_builds_each_tab_but_capture() {
            home.width = 900
            // Only the capture tab is built ahead once the page has drawn; the others wait for a visit.
            tryVerify(() => findChild(home, "capturePage") !== null, 5000)
            wait(100)
            for (const name of ["galleryPage", "devicesPage", "settingsPage", "aboutPage"])
                verify(!findChild(home, name), name + " waits for its first visit")
            const panel = findChild(home, "homeSidePanel")
            mouseClick(findChild(panel, "drawerEntry1"))
            const gallery = findChild(home, "galleryPage")
            verify(gallery, "built at the click")
            tryVerify(() => gallery.visible)
            mouseClick(findChild(panel, "drawerEntry3"))
            const settings = findChild(home, "settingsPage")
            verify(settings, "built at the click")
            tryVerify(() => settings.visible)
            verify(!findChild(home, "devicesPage"), "a visit builds only its own tab")
            mouseClick(findChild(panel, "drawerEntry4"))
            verify(findChild(home, "aboutPage"), "built at the click")
            // Built once: back on settings and gallery they are the same pages.
            mouseClick(findChild(panel, "drawerEntry3"))
            compare(findChild(home, "settingsPage"), settings)
            mouseClick(findChild(panel, "drawerEntry1"))
            compare(findChild(home, "galleryPage"), gallery)
        }

        function test_breakpoint_data() {
            return [
                { tag: "699 is compact", width: 699, compact: true },
                { tag: "700 is wide", width: 700, compact: false },
                { tag: "400 is compact", width: 400, compact: true },
                { tag: "1000 is wide", width: 1000, compact: false }
            ]
        }
        function test_breakpoint(data) {
            home.width = data.width
            wait(20)
            compare(home.compact, data.compact)
            compare(findChild(home, "homeTopBar").visible, data.compact)
            compare(findChild(home, "homeBottomBar").visible, data.compact)
            compare(findChild(home, "homeSidePanel").visible, !data.compact)
        }

        function test_bottom_bar_switches_the_first_three_tabs() {
            const pages = findChild(home, "homePages")
            for (let i = 2; i >= 0; --i) {
                mouseClick(findChild(home, "bottomEntry" + i))
                compare(testHome.currentTab, i)
                compare(pages.currentIndex, i)
            }
            const title = findChild(home, "homeTitle")
            compare(title.text, "Capture")
            mouseClick(findChild(home, "bottomEntry1"))
            compare(title.text, "Gallery")
        }

        function test_wide_side_panel_switches_every_tab() {
            home.width = 900
            wait(20)
            const pages = findChild(home, "homePages")
            for (let i = 0; i < 5; ++i) {
                const entry = findChild(findChild(home, "homeSidePanel"), "drawerEntry" + i)
                verify(entry, "entry " + i)
                mouseClick(entry)
                compare(testHome.currentTab, i)
                compare(pages.currentIndex, i)
            }
            // Narrowing while "about" shows goes back to capture.
            home.width = 600
            wait(20)
            compare(testHome.currentTab, 0)
        }

        function test_settings_in_the_narrow_drawer_pushes_a_page() {
            const depth = Navigator.depth
            const drawer = findChild(home, "homeDrawer")
            drawer.open()
            tryCompare(drawer, "opened", true)
            const entry = findChild(drawer.contentItem, "drawerEntry3")
            verify(entry)
            mouseClick(entry)
            compare(testHome.currentTab, 0)
            compare(Navigator.depth, depth + 1)
            Navigator.pop()
        }

        // The narrow layout's drawer lays the dialogs' dark scrim over the page, not the style's light veil.
        function test_the_drawer_darkens_the_page_with_the_dialogs_scrim() {
            const drawer = findChild(home, "homeDrawer")
            drawer.open()
            tryCompare(drawer, "opened", true)
            const layers = home.Overlay.overlay.children
            let scrim = null
            for (let i = 0; i < layers.length; ++i)
                if (layers[i].visible && layers[i].objectName === "scrim") scrim = layers[i]
            verify(scrim, "the shared scrim lies over the page")
            verify(Qt.colorEqual(scrim.color, Qt.rgba(0, 0, 0, 0.32)), "scrim " + scrim.color)
        }

        // The drawer sits on the overlay, outside the window's mirrored tree: in Arabic its entries
        // are mirrored all the same, each icon beside its label at the right.
        function test_the_drawer_is_mirrored_in_arabic() {
            testData.setLanguage("ar")
            tryCompare(Tr, "localeTag", "ar")
            const drawer = findChild(home, "homeDrawer")
            drawer.open()
            tryCompare(drawer, "opened", true)
            const row = findChild(drawer.contentItem, "drawerEntry0").contentItem
            const icon = row.children[0].mapToItem(null, 0, 0).x
            const label = row.children[1].mapToItem(null, 0, 0).x
            drawer.close()
            testData.setLanguage("en")
            tryCompare(Tr, "localeTag", "en")
            verify(icon > label, "icon at " + icon + ", label at " + label)
        }

        function test_floating_button_follows_the_tab() {
            const fab = findChild(home, "floatingButton")
            testHome.switchHomeTab(1)
            verify(fab.visible)
            testHome.gallerySelecting = true
            verify(!fab.visible)
            testHome.gallerySelecting = false
            verify(fab.visible)
            home.width = 900
            testHome.switchHomeTab(3)
            verify(!fab.visible)
        }

        function test_notices_stand_above_the_compact_bottom_bar() {
            const bar = findChild(notices, "snackBar")
            SnackBars.showInfo("Saved")
            tryCompare(bar, "visible", true)
            tryCompare(bar, "y", 700 - 80 - bar.height)
            home.width = 900
            tryCompare(bar, "y", 700 - bar.height)
            SnackBars.dismiss(SnackBars.serial)
        }

        function test_a_viewer_hides_the_floating_button_and_the_windows_notices() {
            const fab = findChild(home, "floatingButton")
            SnackBars.showInfo("Saved")
            verify(fab.visible)
            verify(notices.visible)
            Viewer.setShown(root, true)
            verify(!fab.visible)
            verify(!notices.visible)
            compare(SnackBars.barHeight, 0)
            Viewer.setShown(root, false)
            verify(fab.visible)
            verify(notices.visible)
            SnackBars.dismiss(SnackBars.serial)
        }

        function test_server_error_shows_in_both_layouts() {
            testHome.setFirstFrameDone()
            testShell.setServerRunning(false)
            home.width = 600
            wait(20)
            verify(findChild(home, "serverErrorButton"))
            home.width = 900
            wait(20)
            verify(findChild(findChild(home, "homeSidePanel"), "drawerEntryError").visible)
            testShell.setServerRunning(true)
            wait(20)
            verify(!findChild(findChild(home, "homeSidePanel"), "drawerEntryError").visible)
            home.width = 600
            wait(20)
            verify(findChild(home, "settingsButton"))
        }

        function test_the_gallery_tab_shows_the_gallery_page() {
            home.width = 900
            testHome.switchHomeTab(1)
            wait(20)
            const gallery = findChild(home, "galleryPage")
            verify(gallery)
            compare(gallery.home, testHome)
        }

        function test_mirrored_window_puts_the_side_panel_on_the_right() {
            home.width = 900
            home.LayoutMirroring.enabled = true
            home.LayoutMirroring.childrenInherit = true
            wait(20)
            const panel = findChild(home, "homeSidePanel")
            const pages = findChild(home, "homePages")
            verify(panel.mapToItem(home, 0, 0).x > pages.mapToItem(home, 0, 0).x)
            home.LayoutMirroring.enabled = false
            wait(20)
            verify(panel.mapToItem(home, 0, 0).x < pages.mapToItem(home, 0, 0).x)
        }
    }
}
