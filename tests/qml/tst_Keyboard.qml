import QtQuick
import QtQuick.Controls
import QtTest
import Calvane

// Keyboard only: Tab walks the capture page, the devices page and the welcome pages in reading order,
// every stop shows the focus ring and has a name for screen readers; Enter or Space taps a card, turns
// the welcome pages and picks a page dot; arrows move in lists and between the dots. The gallery's
// pictures, the viewer, the editor and the side navigation take the keyboard too, mirrored right to left.
// Dialogs and sheets start on their first field (or their default answer), Tab and Shift+Tab walk
// them in reading order, Escape closes them, and the keyboard goes back to what opened them.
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

    // Dialogs and sheets as the application shows them, over an empty home.
    NavigatorHost {
        id: host
        anchors.fill: parent
        home: Component { Item {} }
    }
    // What opens them here: a button the keyboard presses.
    Button {
        id: opener
        objectName: "opener"
        x: 1000
        y: 700
        text: "Open"
        property var route: null
        property int routeId: 0
        FocusRing {}
        onClicked: {
            const url = "qrc:/qt/qml/Calvane/" + route.file
            routeId = route.kind === "sheet" ? Navigator.showSheet(url, route.props, function() {})
                                             : Navigator.showDialog(url, route.props, function() {})
        }
    }

    // The welcome pages over the home page, as at a first start, mirrored in right-to-left languages as
    // the application's root mirrors them.
    Component {
        id: welcomeGate
        Item {
            width: 820
            height: 680
            LayoutMirroring.enabled: Tr.rightToLeft
            LayoutMirroring.childrenInherit: true
            WelcomeGate { anchors.fill: parent; controller: testHome; showWelcome: true }
        }
    }

    // The gallery, the home page's wide layout and a page behind the viewer, each mirrored as the
    // application's root mirrors them in right-to-left languages.
    Component {
        id: galleryFrame
        Item {
            width: 900
            height: 700
            LayoutMirroring.enabled: Tr.rightToLeft
            LayoutMirroring.childrenInherit: true
            GalleryPage { objectName: "galleryUnderTest"; anchors.fill: parent }
        }
    }
    Component {
        id: homeFrame
        Item {
            width: 1200
            height: 800
            LayoutMirroring.enabled: Tr.rightToLeft
            LayoutMirroring.childrenInherit: true
            HomePage { anchors.fill: parent; controller: testHome }
        }
    }
    // Over the pages above, under the viewer (which lives on the window's overlay).
    Rectangle {
        id: pageBehind
        anchors.fill: parent
        visible: false
        z: 50
    }

    TestCase {
        name: "Keyboard"
        when: windowShown

        function initTestCase() {
            testData.addFavorite("10.0.0.21", "fp-keys-1", "Office PC")
            testData.addFavorite("10.0.0.22", "fp-keys-2", "Laptop")
            tryVerify(() => devices.controller.favoriteCount === 2, 5000)
        }
        function cleanupTestCase() { testData.removeFavorites() }
        // A dialog a failed check left open would take the keys of the next test.
        property bool switchedLanguage: false
        function cleanup() {
            if (Navigator.depth > 0) {
                Navigator.popToFirst()
                wait(400)
            }
            if (switchedLanguage) testData.setLanguage("en")
            switchedLanguage = false
            // A notice a test left (the Trash's, say) would be a stop of the next one.
            SnackBars.dismiss(SnackBars.serial)
            if (addedPictures) testData.removePictures()
            addedPictures = false
            pageBehind.visible = false
        }
        property bool addedPictures: false
        function useLanguage(language) {
            if (!language) return
            testData.setLanguage(language)
            switchedLanguage = true
            tryCompare(Tr, "localeTag", language)
        }

        // The named item a focused item belongs to (a card's inner button is the card).
        function owner(item) {
            for (let it = item; it; it = it.parent)
                if (it.objectName.length > 0 && it.objectName !== "focusRing") return it.objectName
            return ""
        }
        // The item's own ring, or the one around its background (a button's pill).
        function ringShown(item) {
            for (const holder of [item, item.background]) {
                if (!holder) continue
                for (let i = 0; i < holder.children.length; ++i)
                    if (holder.children[i].objectName === "focusRing") return holder.children[i].visible
            }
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
        // The stops that Tab reaches inside `page`, starting from its first one; `within` tells the
        // page's items (by default those it covers).
        function tabStops(page, first, within) {
            const start = shownChild(page, first)
            verify(start, first)
            start.forceActiveFocus(Qt.TabFocusReason)
            const inPage = within || ((item) => page.contains(page.mapFromItem(item, 1, 1)))
            const stops = []
            for (let i = 0; i < 40; ++i) {
                const item = root.Window.activeFocusItem
                if (!item || !inPage(item) || stops.some((s) => s.item === item)) break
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

        function isInside(item, ancestor) {
            for (let it = item; it; it = it.parent) if (it === ancestor) return true
            return false
        }
        // The welcome pages over the home page, in the given language (English when empty).
        function welcomeOverHome(language, height) {
            if (language) {
                testData.setLanguage(language)
                switchedLanguage = true
                tryCompare(Tr, "localeTag", language)
            }
            const frame = createTemporaryObject(welcomeGate, root, { height: height || 680 })
            tryVerify(() => findChild(frame, "welcomePage") !== null, 5000)
            const page = findChild(frame, "welcomePage")
            waitForRendering(page)
            return { page: page, home: findChild(frame, "homePage") }
        }
        function settle(page) { tryCompare(page.pageState, "animating", false, 3000) }

        // The language, close, the dots in their reading order, then Next; the home page under the pages
        // takes none of the keyboard's stops. The arrow keys go to the neighbouring dot in the row's own
        // direction and turn to its page.
        function test_tab_walks_the_welcome_pages_data() {
            return [{ tag: "left to right", language: "", forward: Qt.Key_Right, back: Qt.Key_Left },
                    { tag: "right to left", language: "ar", forward: Qt.Key_Left, back: Qt.Key_Right }]
        }
        function test_tab_walks_the_welcome_pages(data) {
            const shown = welcomeOverHome(data.language)
            const page = shown.page
            verify(shown.home, "the home page under the welcome pages")
            const order = ["welcomeLanguagePicker", "welcomeClose", "welcomeDot0", "welcomeDot1", "welcomeDot2",
                           "welcomeMainButton"]
            const stops = tabStops(page, order[0], (item) => isInside(item, page))
            compare(stops.map((s) => s.name), order)
            checkStops(stops, order)
            const dots = stops.slice(2, 5).map((s) => s.item)
            for (const dot of dots) compare(dot.Accessible.role, Accessible.PageTab)
            compare(dots[1].Accessible.name, Tr.text("pairTrustedDevices", Tr.revision))
            const x = dots.map((dot) => dot.mapToItem(page, 0, 0).x)
            verify(data.language === "ar" ? x[0] > x[1] && x[1] > x[2] : x[0] < x[1] && x[1] < x[2],
                   "the dots in reading order: " + x.join(", "))

            // Neither Shift+Tab from the first stop nor Tab from the last goes to the home page.
            stops[0].item.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
            verify(!isInside(root.Window.activeFocusItem, shown.home), owner(root.Window.activeFocusItem) + " is on the home page")
            stops[stops.length - 1].item.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Tab)
            verify(!isInside(root.Window.activeFocusItem, shown.home), owner(root.Window.activeFocusItem) + " is on the home page")

            dots[0].forceActiveFocus(Qt.TabFocusReason)
            keyClick(data.forward)
            compare(root.Window.activeFocusItem, dots[1])
            tryCompare(page.pageState, "pageIndex", 1, 3000)
            settle(page)
            keyClick(data.back)
            compare(root.Window.activeFocusItem, dots[0])
            tryCompare(page.pageState, "pageIndex", 0, 3000)
            settle(page)
            // The first dot has no neighbour before it: the keyboard stays.
            keyClick(data.back)
            compare(root.Window.activeFocusItem, dots[0])
            compare(page.pageState.pageIndex, 0)
            verify(ringShown(dots[0]))
        }

        // In a window too short for the page, the stop the keyboard reaches scrolls into sight, clear of
        // the bottom bar.
        function test_the_keyboard_scrolls_the_welcome_page_to_its_stop() {
            const page = welcomeOverHome("", 420).page
            const scroller = findChild(page, "welcomeScroller")
            verify(scroller.contentHeight > scroller.height + 100, "the page scrolls")
            const dot = findChild(page, "welcomeDot2")
            dot.forceActiveFocus(Qt.TabFocusReason)
            const barTop = findChild(page, "welcomeMainButton").mapToItem(page, 0, 0).y
            verify(scroller.contentY > 0)
            verify(dot.mapToItem(page, 0, dot.height).y <= barTop, "the dot above the bottom bar")
            verify(dot.mapToItem(page, 0, 0).y >= 0)
            findChild(page, "welcomeLanguagePicker").forceActiveFocus(Qt.BacktabFocusReason)
            compare(scroller.contentY, 0)
        }

        // Enter, Return or Space on Next turns the page, on a dot picks that page, on the language opens
        // its list, on close ends the pages.
        function test_enter_or_space_turns_the_welcome_pages_data() {
            return [{ tag: "Return", key: Qt.Key_Return }, { tag: "Enter", key: Qt.Key_Enter },
                    { tag: "Space", key: Qt.Key_Space }]
        }
        function test_enter_or_space_turns_the_welcome_pages(data) {
            const page = welcomeOverHome("").page
            const state = page.pageState
            const next = findChild(page, "welcomeMainButton")
            next.forceActiveFocus(Qt.TabFocusReason)
            keyClick(data.key)
            tryCompare(state, "pageIndex", 1, 3000)
            settle(page)
            compare(root.Window.activeFocusItem, next)
            verify(ringShown(next))

            const dot2 = findChild(page, "welcomeDot2")
            dot2.forceActiveFocus(Qt.TabFocusReason)
            keyClick(data.key)
            tryCompare(state, "pageIndex", 2, 3000)
            settle(page)
            verify(findChild(page, "welcome_get_started"))
            findChild(page, "welcomeDot0").forceActiveFocus(Qt.TabFocusReason)
            keyClick(data.key)
            tryCompare(state, "pageIndex", 0, 3000)
            settle(page)

            const picker = findChild(page, "welcomeLanguagePicker")
            picker.forceActiveFocus(Qt.TabFocusReason)
            keyClick(data.key)
            tryCompare(picker.popup, "opened", true)
            keyClick(Qt.Key_Escape)
            tryCompare(picker.popup, "visible", false)
            compare(Tr.localeTag, "en")

            findChild(page, "welcomeClose").forceActiveFocus(Qt.TabFocusReason)
            keyClick(data.key)
            tryCompare(state, "finishing", true)
        }

        // Return and Enter press the focused button as Space does, a plain one and a style's own.
        function test_return_and_enter_press_buttons_data() {
            return [{ tag: "Return", key: Qt.Key_Return }, { tag: "Enter", key: Qt.Key_Enter }]
        }
        function test_return_and_enter_press_buttons(data) {
            opener.route = { file: "ConfirmDialog.qml", props: { titleText: "Delete?", message: "x" } }
            tabTo(opener)
            keyClick(data.key)
            const view = host.viewOf(opener.routeId)
            verify(view, "the button opened its dialog")
            tryCompare(view, "opened", true)
            // The dialog's default answer has the keyboard: Return confirms.
            const ok = findChild(view, "confirmOk")
            tryCompare(root.Window, "activeFocusItem", ok)
            keyClick(data.key)
            tryCompare(view, "visible", false)
        }

        function galleryOf(language, pictures) {
            // A dialog of the test before that is still closing would take the viewer's keyboard back
            // to where it came from.
            tryVerify(() => host.focusOrigins.length === 0, 3000)
            useLanguage(language)
            testData.addPictures(pictures)
            addedPictures = true
            const frame = createTemporaryObject(galleryFrame, root)
            const page = findChild(frame, "galleryUnderTest")
            tryCompare(page.controller, "visibleCount", pictures)
            const grid = findChild(page, "galleryGrid")
            tryVerify(() => grid.count === pictures && grid.currentItem !== null)
            waitForRendering(grid)
            return { page: page, grid: grid }
        }
        function cellAt(grid, index) {
            for (let i = 0; i < grid.contentItem.children.length; ++i) {
                const cell = grid.contentItem.children[i]
                if (cell.objectName === "galleryCell" && cell.index === index && cell.visible) return cell
            }
            return null
        }

        // The filter chips and Select, then one picture; the arrows walk the grid the way it runs, Enter
        // opens the viewer and the keyboard comes back to the picture; Space chooses pictures while
        // selecting; Delete moves the picture to the Trash.
        function test_the_gallery_by_keyboard_data() {
            return [{ tag: "left to right", language: "", forward: Qt.Key_Right, back: Qt.Key_Left },
                    { tag: "right to left", language: "ar", forward: Qt.Key_Left, back: Qt.Key_Right }]
        }
        function test_the_gallery_by_keyboard(data) {
            const shown = galleryOf(data.language, 7)
            const page = shown.page, grid = shown.grid
            const controller = page.controller
            compare(page.columns, 3)
            const stops = tabStops(page, "trashChip", (item) => isInside(item, page))
            checkStops(stops, ["trashChip", "selectButton", "galleryCell"])
            compare(stops.filter((s) => s.name === "galleryCell").length, 1)
            const first = stops[stops.length - 1].item
            compare(first.index, 0)
            compare(first.Accessible.name, "key-0.png")
            first.forceActiveFocus(Qt.TabFocusReason)

            keyClick(data.forward)
            compare(grid.currentIndex, 1)
            compare(root.Window.activeFocusItem, cellAt(grid, 1))
            verify(ringShown(root.Window.activeFocusItem))
            const x = [cellAt(grid, 0), cellAt(grid, 1)].map((cell) => cell.mapToItem(page, 0, 0).x)
            verify(data.language === "ar" ? x[1] < x[0] : x[1] > x[0], "the second picture after the first: " + x)
            keyClick(Qt.Key_Down)
            compare(grid.currentIndex, 4)
            keyClick(data.back)
            compare(grid.currentIndex, 3)
            keyClick(Qt.Key_Up)
            compare(grid.currentIndex, 0)
            // Nothing before the first picture: the keyboard stays.
            keyClick(data.back)
            compare(grid.currentIndex, 0)
            compare(root.Window.activeFocusItem, cellAt(grid, 0))

            // Enter opens the picture; the viewer gives the keyboard back as it closes.
            keyClick(Qt.Key_Return)
            tryVerify(() => Navigator.depth === 1)
            const viewer = host.viewOf(Navigator.topRoute)
            compare(viewer.objectName, "imageViewer")
            tryCompare(viewer, "opened", true)
            keyClick(Qt.Key_Escape)
            tryVerify(() => Navigator.depth === 0)
            tryCompare(root.Window, "activeFocusItem", cellAt(grid, 0))

            // Select hands the keyboard to the pictures as it goes; Space chooses and lets go.
            findChild(page, "selectButton").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            tryCompare(controller, "selecting", true)
            tryCompare(root.Window, "activeFocusItem", cellAt(grid, 0))
            keyClick(Qt.Key_Space)
            compare(controller.selectedCount, 1)
            keyClick(data.forward)
            keyClick(Qt.Key_Space)
            compare(controller.selectedCount, 2)
            keyClick(Qt.Key_Space)
            compare(controller.selectedCount, 1)
            // The selection bar's close gives the keyboard back to the pictures too.
            const close = findChild(page, "selectionClose")
            close.forceActiveFocus(Qt.TabFocusReason)
            verify(ringShown(close))
            keyClick(Qt.Key_Return)
            tryCompare(controller, "selecting", false)
            tryVerify(() => owner(root.Window.activeFocusItem) === "galleryCell")

            // Delete moves the picture with the keyboard to the Trash; the keyboard stays in the grid.
            cellAt(grid, 1).forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Delete)
            tryCompare(controller, "visibleCount", 6)
            verify(cellAt(grid, 0).itemId !== "" && !controller.selecting)
            tryVerify(() => owner(root.Window.activeFocusItem) === "galleryCell")
        }

        // Tab walks the viewer's buttons in reading order with a ring that reads on the veil; Return
        // presses them.
        function test_the_viewers_buttons_by_keyboard_data() {
            return [{ tag: "left to right", language: "" }, { tag: "right to left", language: "ar" }]
        }
        function test_the_viewers_buttons_by_keyboard(data) {
            useLanguage(data.language)
            const items = [0, 1].map((i) => ({ id: "kv-" + i, fileName: "kv-" + i + ".png", timestamp: "2025-03-09T12:00:00.000Z",
                                              fingerprint: null, alias: null, whenDeleted: null, version: 0 }))
            Viewer.open(items, 0, "")
            tryVerify(() => Navigator.depth === 1)
            const view = host.viewOf(Navigator.topRoute)
            tryCompare(view, "opened", true)
            findChild(view, "viewerClose").forceActiveFocus(Qt.TabFocusReason)
            const order = ["viewerClose", "viewerMenu", "viewerShare", "viewerEdit", "viewerMoveToTrash"]
            compare(walk(true, order.length + 1), order.concat([order[0]]))
            findChild(view, "viewerClose").forceActiveFocus(Qt.TabFocusReason)
            compare(walk(false, 3), ["viewerClose", "viewerMoveToTrash", "viewerEdit"])
            const close = findChild(view, "viewerClose").mapToItem(root, 0, 0).x
            const menu = findChild(view, "viewerMenu").mapToItem(root, 0, 0).x
            verify(data.language === "ar" ? close > menu : close < menu, "close comes first in reading order")

            findChild(view, "viewerMenu").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            const menuPopup = findChild(view, "viewerMenuPopup")
            tryCompare(menuPopup, "opened", true)
            keyClick(Qt.Key_Escape)
            tryCompare(menuPopup, "visible", false)
            compare(Navigator.depth, 1)
            findChild(view, "viewerClose").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            tryVerify(() => Navigator.depth === 0)
        }

        // The title row's scrim keeps the title and the date at 4.5:1 or more over any page behind the veil.
        function luminance(r, g, b) {
            const lin = (c) => { c /= 255; return c <= 0.04045 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4) }
            return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b)
        }
        function test_the_viewers_title_reads_over_any_page_data() {
            return [{ tag: "white page", page: "white" }, { tag: "black page", page: "black" }]
        }
        function test_the_viewers_title_reads_over_any_page(data) {
            pageBehind.color = data.page
            pageBehind.visible = true
            const items = [{ id: "kc", fileName: "kc.png", timestamp: "2025-03-09T12:00:00.000Z", fingerprint: null,
                             alias: "Studio PC", whenDeleted: null, version: 0 }]
            Viewer.open(items, 0, "")
            tryVerify(() => Navigator.depth === 1)
            const view = host.viewOf(Navigator.topRoute)
            tryCompare(view, "opened", true)
            tryCompare(view, "opacity", 1)
            const texts = [findChild(view, "viewerTitle"), findChild(view, "viewerSubtitle")]
            verify(texts[1].text.length > 0, "the date shows")
            // What lies behind the texts, without their glyphs.
            for (const text of texts) text.opacity = 0
            waitForRendering(view.contentItem)
            const image = grabImage(root)
            for (const text of texts) text.opacity = 1
            for (const text of texts) {
                const colour = text.color
                const fore = luminance(colour.r * 255, colour.g * 255, colour.b * 255)
                let worst = 100
                const box = text.mapToItem(root, 0, 0)
                for (let i = 0; i <= 10; ++i) {
                    for (let j = 0; j <= 2; ++j) {
                        const x = Math.round(box.x + i * (text.width - 1) / 10), y = Math.round(box.y + j * (text.height - 1) / 2)
                        const back = luminance(image.red(x, y), image.green(x, y), image.blue(x, y))
                        const ratio = (Math.max(fore, back) + 0.05) / (Math.min(fore, back) + 0.05)
                        worst = Math.min(worst, ratio)
                    }
                }
                verify(worst >= 4.5, text.objectName + " reads at " + worst.toFixed(2) + ":1")
            }
        }

        // Tab walks the editor's tools in reading order; the arrow keys move the crop frame, and with
        // Shift they move its right or bottom edge; Return on a tool presses it.
        function test_the_editor_by_keyboard_data() {
            return [{ tag: "left to right", language: "" }, { tag: "right to left", language: "ar" }]
        }
        function test_the_editor_by_keyboard(data) {
            useLanguage(data.language)
            Navigator.showDialog("qrc:/qt/qml/Calvane/ImageEditor.qml", { imageSize: Qt.size(1600, 1000) }, function() {})
            tryVerify(() => Navigator.depth === 1)
            const view = host.viewOf(Navigator.topRoute)
            tryCompare(view, "opened", true)
            const editor = findChild(view, "imageEditorController")
            findChild(view, "editorCancel").forceActiveFocus(Qt.TabFocusReason)
            // Reset stays off until something changed.
            const order = ["editorCancel", "editorDone", "editorCropBox", "editorRotate", "editorFlipHorizontally",
                           "editorFlipVertically", "editorAspect0", "editorAspect1", "editorAspect2"]
            compare(walk(true, order.length + 1), order.concat([order[0]]))
            const cancel = findChild(view, "editorCancel").mapToItem(root, 0, 0).x
            const done = findChild(view, "editorDone").mapToItem(root, 0, 0).x
            verify(data.language === "ar" ? cancel > done : cancel < done, "Cancel comes first in reading order")

            const box = findChild(view, "editorCropBox")
            box.forceActiveFocus(Qt.TabFocusReason)
            // Copies: a rectangle read from the controller follows its property.
            const copy = (r) => Qt.rect(r.x, r.y, r.width, r.height)
            const full = copy(editor.crop)
            keyClick(Qt.Key_Left, Qt.ShiftModifier)
            keyClick(Qt.Key_Up, Qt.ShiftModifier)
            verify(editor.crop.width < full.width && editor.crop.height < full.height, "Shift and the arrows resize")
            compare(editor.crop.x, full.x)
            const resized = copy(editor.crop)
            // The picture is not mirrored: Right moves the frame right in both directions.
            keyClick(Qt.Key_Right)
            keyClick(Qt.Key_Down)
            verify(editor.crop.x > resized.x && editor.crop.y > resized.y, "the arrows move the frame")
            compare(editor.crop.width, resized.width)
            verify(editor.edited)

            findChild(view, "editorRotate").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            compare(editor.quarterTurns, 1)
            findChild(view, "editorCancel").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            tryVerify(() => Navigator.depth === 0)
        }

        // In the wide layout Tab reaches the side navigation's tabs; the arrows move between them and
        // Return opens one.
        function test_the_side_navigation_by_keyboard_data() {
            return [{ tag: "left to right", language: "" }, { tag: "right to left", language: "ar" }]
        }
        function test_the_side_navigation_by_keyboard(data) {
            useLanguage(data.language)
            testHome.switchHomeTab(0)
            const frame = createTemporaryObject(homeFrame, root)
            const home = findChild(frame, "homePage")
            const side = findChild(home, "homeSidePanel")
            tryVerify(() => side.visible && findChild(side, "drawerEntry4") !== null)
            waitForRendering(home)
            // From the page's first stop, Tab comes round to the side panel.
            const start = shownChild(home, "modeTab0")
            verify(start, "the capture page shows")
            start.forceActiveFocus(Qt.TabFocusReason)
            let reached = null
            for (let i = 0; i < 60 && !reached; ++i) {
                keyClick(Qt.Key_Tab)
                if (owner(root.Window.activeFocusItem) === "drawerEntry0") reached = root.Window.activeFocusItem
            }
            verify(reached, "Tab reaches the side navigation")
            verify(ringShown(reached))
            compare(reached.Accessible.name, Tr.text("capture", Tr.revision))
            const panelX = side.mapToItem(root, 0, 0).x
            verify(data.language === "ar" ? panelX > 500 : panelX < 100, "the side panel at the start side")
            keyClick(Qt.Key_Down)
            compare(owner(root.Window.activeFocusItem), "drawerEntry1")
            verify(ringShown(root.Window.activeFocusItem))
            keyClick(Qt.Key_Return)
            tryCompare(testHome, "currentTab", 1)
            keyClick(Qt.Key_Up)
            compare(owner(root.Window.activeFocusItem), "drawerEntry0")
            keyClick(Qt.Key_Up)
            compare(owner(root.Window.activeFocusItem), "drawerEntry0")
            keyClick(Qt.Key_Enter)
            tryCompare(testHome, "currentTab", 0)
        }

        // The language list starts on the language in use; Up and Down walk it without choosing, and
        // every name stands beside its button whatever its script: at the list's side.
        function test_the_language_list_by_keyboard_data() {
            return [{ tag: "left to right", language: "", side: Text.AlignLeft },
                    { tag: "right to left", language: "ar", side: Text.AlignRight }]
        }
        function test_the_language_list_by_keyboard(data) {
            useLanguage(data.language)
            opener.route = { file: "LanguageDialog.qml", props: {} }
            tabTo(opener)
            keyClick(Qt.Key_Return)
            const view = host.viewOf(opener.routeId)
            tryCompare(view, "opened", true)
            // (The fixture's store keeps "System"; the test switches only the texts' language.)
            const first = "language_system"
            tryVerify(() => owner(root.Window.activeFocusItem) === first)
            const before = Tr.localeTag
            keyClick(Qt.Key_Down)
            const next = owner(root.Window.activeFocusItem)
            verify(next !== first && next.indexOf("language_") === 0, next)
            verify(ringShown(root.Window.activeFocusItem))
            keyClick(Qt.Key_Up)
            compare(owner(root.Window.activeFocusItem), first)
            compare(Tr.localeTag, before)
            // The body sits in the dialog's scroll view, which findChild does not walk into.
            const body = view.contentItem.contentChildren[0]
            for (const name of ["language_en", "language_ar", "language_ja"])
                compare(findChild(body, name).contentItem.effectiveHorizontalAlignment, data.side, name)
            keyClick(Qt.Key_Escape)
            tryCompare(view, "visible", false)
        }

        // The network dialog after OK with bad values: every bad field has its line inside the dialog,
        // the keyboard on the first of them; each line goes once its field is mended.
        function test_the_network_dialog_keeps_its_errors_and_the_keyboard_inside() {
            opener.route = { file: "NetworkSettingsDialog.qml", props: {} }
            tabTo(opener)
            keyClick(Qt.Key_Return)
            const view = host.viewOf(opener.routeId)
            tryCompare(view, "opened", true)
            const port = findChild(view, "portField"), range = findChild(view, "ipRangeField")
            tryCompare(root.Window, "activeFocusItem", port)
            port.text = "0"
            range.text = "garbage-range"
            const ok = findChild(view, "networkSettingsOk")
            ok.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            const errors = ["portError", "ipRangeError"].map((name) => findChild(view, name))
            for (const error of errors) tryVerify(() => error.visible && error.text.length > 0, 3000, error.objectName)
            compare(Navigator.depth, 1)
            compare(root.Window.activeFocusItem, port)
            verify(ringShown(port))
            // Everything of the content inside the dialog's shown part, above its answers.
            waitForRendering(view.contentItem)
            const scroller = view.contentItem
            const viewTop = scroller.mapToItem(root, 0, 0).y, viewBottom = viewTop + scroller.height
            for (const item of [port, errors[0]]) {
                const top = item.mapToItem(root, 0, 0).y
                verify(top >= viewTop - 1 && top + item.height <= viewBottom + 1, item.objectName + " in sight")
            }
            verify(ok.mapToItem(root, 0, 0).y >= viewBottom - 1)
            // A range that parses takes its line away at once; the port's stays until mended.
            range.text = ""
            range.textEdited()
            compare(errors[1].text, "")
            verify(errors[0].text.length > 0)
            keyClick(Qt.Key_Backspace)
            keyClick(Qt.Key_5)
            compare(errors[0].text, "")
            keyClick(Qt.Key_Escape)
            tryCompare(view, "visible", false)
        }

        // The keyboard on the opener as Tab leaves it (a button that had it already keeps its old reason).
        function tabTo(item) {
            item.forceActiveFocus(Qt.TabFocusReason)
            item.focusReason = Qt.TabFocusReason
            verify(ringShown(item))
        }

        // The controls of a dialog or sheet in the order Tab (or Shift+Tab) reaches them, from the one
        // that has the keyboard, once round.
        function walk(forward, count) {
            const stops = []
            for (let i = 0; i < count; ++i) {
                const item = root.Window.activeFocusItem
                verify(item, "something has the keyboard")
                verify(ringShown(item), owner(item) + " shows where the keyboard is")
                verify(item.Accessible.name.length > 0, owner(item) + " has an accessible name")
                stops.push(owner(item))
                if (forward) keyClick(Qt.Key_Tab)
                else keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
            }
            return stops
        }

        function test_dialogs_and_sheets_walk_in_reading_order_and_give_the_keyboard_back_data() {
            const favorite = { id: "fav-k", fingerprint: "fp-keys-9", ip: "10.0.0.23", port: 41283, alias: "Studio PC",
                               deviceType: "windows", deviceModel: "Windows 11", pairId: "p9", allowCapture: true,
                               hideDevice: false, monitor: null, editedAlias: null }
            return [
                { tag: "text input", file: "TextInputDialog.qml", props: { titleText: "Name", initialText: "Office" },
                  order: ["textInputField", "textInputCancel", "textInputOk"], first: "textInputField" },
                { tag: "text input, mirrored", language: "ar", file: "TextInputDialog.qml",
                  props: { titleText: "Name", initialText: "Office" },
                  order: ["textInputField", "textInputCancel", "textInputOk"], first: "textInputField" },
                { tag: "confirmation", file: "ConfirmDialog.qml",
                  props: { titleText: "Delete?", message: "studio.png", destructive: true },
                  order: ["confirmCancel", "confirmOk"], first: "confirmOk" },
                { tag: "add device", file: "AddDeviceDialog.qml", props: {},
                  order: ["addressField", "addDeviceCancel", "addDeviceConfirm"], first: "addressField" },
                { tag: "edit favourite", file: "EditFavoriteDialog.qml", props: { favorite: favorite },
                  order: ["editNameButton", "allowCaptureBox", "hideDeviceSwitch", "editFavoriteCancel", "editFavoriteOk"],
                  first: "editNameButton" },
                // No field and no device found yet: the look-up row has the keyboard.
                { tag: "nearby devices", file: "NearbyDevicesDialog.qml", props: {},
                  order: ["nearbyRefresh", "lookUpAddress", "nearbyCancel"], first: "lookUpAddress" },
                { tag: "pairing sheet", kind: "sheet", file: "MessageSheet.qml",
                  props: { title: "Pair with Studio PC?", subtitle: "x", buttonLabel: "Send Pairing Request" },
                  order: ["messageSheetButton"], first: "messageSheetButton" },
                { tag: "quick options", kind: "sheet", file: "QuickOptionsSheet.qml", props: { home: testHome },
                  order: ["includeCursorSwitch", "previewCapturesSwitch", "quickOptionsClose"], first: "includeCursorSwitch" },
            ]
        }
        function test_dialogs_and_sheets_walk_in_reading_order_and_give_the_keyboard_back(data) {
            if (data.language) {
                testData.setLanguage(data.language)
                switchedLanguage = true
            }
            opener.route = data
            tabTo(opener)
            keyClick(Qt.Key_Space)
            const view = host.viewOf(opener.routeId)
            verify(view, data.file)
            tryCompare(view, "opened", true)
            // The first field, or the default answer, has the keyboard, with its ring: it was opened
            // from the keyboard.
            tryCompare(root.Window, "activeFocusItem", findChild(view, data.first))
            // Tab walks round in reading order; Shift+Tab walks back the same way.
            const n = data.order.length
            const start = data.order.indexOf(data.first)
            const at = (k) => data.order[((start + k) % n + n) % n]
            const forward = [], backward = []
            for (let k = 0; k <= n; ++k) forward.push(at(k))
            for (let k = 0; k <= n; ++k) backward.push(at(1 - k))
            compare(walk(true, n + 1), forward)
            compare(walk(false, n + 1), backward)
            // The answers stand in their reading order: from the left, or from the right when mirrored.
            const answers = data.order.filter((name) => /Cancel$|Ok$|Confirm$/.test(name))
                                     .map((name) => findChild(view, name).mapToItem(root, 0, 0).x)
            for (let i = 1; i < answers.length; ++i)
                verify(data.language === "ar" ? answers[i] < answers[i - 1] : answers[i] > answers[i - 1],
                       "answer " + i + " stands after answer " + (i - 1))
            // Escape closes it, and the keyboard goes back to the button that opened it, ring and all.
            keyClick(Qt.Key_Escape)
            tryCompare(view, "visible", false)
            tryCompare(root.Window, "activeFocusItem", opener)
            verify(ringShown(opener), "the opener shows the keyboard again")
        }

        // The nearby-devices dialog hands over to the add-device dialog as it closes: the keyboard goes on
        // to the address field, and from there back to the button that opened the first one.
        function test_a_dialog_that_hands_over_to_another_gives_the_keyboard_back_to_the_first_opener() {
            opener.route = { file: "NearbyDevicesDialog.qml", props: {} }
            tabTo(opener)
            keyClick(Qt.Key_Space)
            tryVerify(() => owner(root.Window.activeFocusItem) === "lookUpAddress")
            keyClick(Qt.Key_Space)
            tryVerify(() => owner(root.Window.activeFocusItem) === "addressField")
            verify(ringShown(root.Window.activeFocusItem))
            compare(host.viewOf(Navigator.topRoute).objectName, "addDeviceDialog")
            keyClick(Qt.Key_Escape)
            tryCompare(root.Window, "activeFocusItem", opener)
            verify(ringShown(opener))
        }

        // Opened by a click, the dialog shows no ring until Tab is pressed, and the keyboard comes back
        // to the button without one.
        function test_a_dialog_opened_by_the_mouse_shows_no_ring_until_tab() {
            opener.route = { file: "ConfirmDialog.qml", props: { titleText: "Delete?", message: "x" } }
            mouseClick(opener)
            const view = host.viewOf(opener.routeId)
            tryCompare(view, "opened", true)
            const ok = findChild(view, "confirmOk")
            tryCompare(root.Window, "activeFocusItem", ok)
            verify(!ringShown(ok))
            keyClick(Qt.Key_Tab)
            verify(ringShown(findChild(view, "confirmCancel")))
            keyClick(Qt.Key_Escape)
            tryCompare(view, "visible", false)
            tryCompare(root.Window, "activeFocusItem", opener)
            verify(!ringShown(opener))
        }
    }
}
