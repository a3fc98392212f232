import QtQuick
import QtQuick.Controls
import QtTest
import Calvane

// A language switch reaches every text the pages show, tooltips included, without rebuilding them.
Item {
    id: root
    width: 1400
    height: 700

    HomePage {
        id: home
        width: 600
        height: 700
        controller: testHome
    }
    WelcomePage {
        id: welcome
        x: 600
        width: 400
        height: 700
    }
    DevicesPage {
        id: devices
        x: 1000
        width: 400
        height: 700
    }
    RefreshScanButton { id: refresh; y: 650 }

    TestCase {
        name: "TextsFollowLanguage"
        when: windowShown

        function cleanupTestCase() {
            testData.setLanguage("en")
            tryCompare(Tr, "localeTag", "en")
            testData.removeFavorites()
            testHome.switchHomeTab(0)
        }

        // Each text as the page shows it, with the key it must show; the floating button's for each tab.
        function shown() {
            const tip = (name, within) => findChild(within || home, name).ToolTip.text
            const fab = findChild(home, "floatingButton")
            const rows = []
            for (const [tab, key] of [[0, "quickOptions"], [1, "zoomIn"], [2, "add"]]) {
                testHome.switchHomeTab(tab)
                rows.push({ what: "floating button on tab " + tab, text: fab.ToolTip.text, key: key })
            }
            testHome.switchHomeTab(0)
            return rows.concat([
                { what: "menu", text: tip("menuButton"), key: "menu" },
                { what: "settings", text: tip("settingsButton"), key: "settings" },
                { what: "drop overlay", text: findChild(home, "dropOverlayText").text, key: "addImagesToGallery" },
                { what: "delete", text: tip("deleteFavorite", devices), key: "delete" },
                { what: "edit name", text: tip("renameThisDevice", devices), key: "editName" },
                { what: "refresh", text: refresh.ToolTip.text, key: "refresh" },
                { what: "welcome close", text: tip("welcomeClose", welcome), key: "close" },
                { what: "welcome headline", text: findChild(welcome, "welcomeHeadline").text, key: "appSubtitle" },
                { what: "welcome button", text: findChild(welcome, "welcome_next_page").text, key: "next" }
            ])
        }

        function test_every_text_follows_a_switch() {
            testData.addFavorite("10.0.0.9", "fp-texts", "Office PC")
            tryVerify(() => findChild(devices, "deleteFavorite") !== null)
            const before = shown()
            for (const row of before) compare(row.text, Tr.text(row.key, Tr.revision), row.what)

            testData.setLanguage("de")
            tryCompare(Tr, "localeTag", "de")
            const after = shown()
            for (let i = 0; i < after.length; ++i) {
                const row = after[i]
                compare(row.text, Tr.text(row.key, Tr.revision), row.what)
                verify(row.text !== before[i].text, row.what + " changed from " + before[i].text)
            }
        }
    }
}
