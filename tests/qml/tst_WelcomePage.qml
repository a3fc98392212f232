import QtQuick
import QtTest
import Calvane

// The welcome pages' main button: Next twice, then Get started, which ends the pages.
Item {
    id: root
    width: 800
    height: 600

    WelcomePage {
        id: welcome
        anchors.fill: parent
    }

    SignalSpy { id: finishedSpy; target: welcome; signalName: "finished" }

    TestCase {
        name: "WelcomePage"
        when: windowShown

        function test_next_pages_then_get_started_finishes() {
            const button = findChild(welcome, "welcomeMainButton")
            verify(findChild(welcome, "welcome_next_page"))
            // Two quick presses move one page: the second comes while the strip turns.
            mouseClick(button)
            mouseClick(button)
            tryCompare(welcome.pageState, "animating", false, 3000)
            compare(welcome.pageState.pageIndex, 1)
            mouseClick(button)
            tryCompare(welcome.pageState, "pageIndex", 2, 3000)
            tryCompare(welcome.pageState, "animating", false, 3000)
            verify(findChild(welcome, "welcome_get_started"))
            mouseClick(button)
            compare(finishedSpy.count, 1)
            verify(welcome.pageState.finishing)
        }

        function settle() {
            tryCompare(welcome.pageState, "animating", false, 3000)
        }
        function frames() {
            const strip = findChild(welcome, "welcomeStrip")
            const cards = []
            for (let i = 0; i < 3; ++i) {
                const card = strip.itemAtIndex(i)
                verify(card, "card " + i)
                cards.push(card.children[1])
            }
            return cards
        }

        // The first start's window: the whole page shows without scrolling, the dots clear of the
        // bottom bar, and the cards of the strip alike in height, in a short and a long language.
        function test_fits_the_first_start_window_data() {
            return [{ tag: "en" }, { tag: "de" }, { tag: "ar" }, { tag: "ja" }]
        }
        function test_fits_the_first_start_window(data) {
            root.width = 820
            root.height = 680
            testData.setLanguage(data.tag)
            tryCompare(Tr, "localeTag", data.tag)
            waitForRendering(welcome)
            const scroller = findChild(welcome, "welcomeScroller")
            verify(scroller.contentHeight <= scroller.height + 0.5,
                   "content " + scroller.contentHeight + " in " + scroller.height)
            const dots = findChild(welcome, "welcomeDots")
            const button = findChild(welcome, "welcomeMainButton")
            const dotsBottom = dots.mapToItem(welcome, 0, dots.height).y
            const buttonTop = button.mapToItem(welcome, 0, 0).y
            verify(dotsBottom + 8 <= buttonTop, "dots end at " + dotsBottom + ", the button starts at " + buttonTop)
            const heights = frames().map((f) => f.height)
            compare(heights[1], heights[0], "cards 1 and 2")
            compare(heights[2], heights[0], "cards 1 and 3")
        }

        function test_dots_and_the_wheel_anywhere_turn_the_cards() {
            root.width = 820
            root.height = 680
            waitForRendering(welcome)
            const state = welcome.pageState
            mouseClick(findChild(welcome, "welcomeDot2"))
            tryCompare(state, "pageIndex", 2, 3000)
            settle()
            mouseClick(findChild(welcome, "welcomeDot0"))
            tryCompare(state, "pageIndex", 0, 3000)
            settle()
            // Over the headline, on a page with nothing to scroll, a wheel step forward turns the strip.
            const headline = findChild(welcome, "welcomeHeadline")
            mouseWheel(headline, headline.width / 2, headline.height / 2, 0, -120)
            tryCompare(state, "pageIndex", 1, 3000)
            settle()
            mouseClick(findChild(welcome, "welcomeDot0"))
            tryCompare(state, "pageIndex", 0, 3000)
            settle()
        }

        // Right to left from the start (a page made in Arabic, in its first-start window, then resized
        // as some desktops do): the first card is current and its dot is the rightmost.
        Component {
            id: freshPage
            // Mirrored as the application's root mirrors every page.
            Item {
                anchors.fill: parent
                LayoutMirroring.enabled: Tr.rightToLeft
                LayoutMirroring.childrenInherit: true
                property alias pageState: inner.pageState
                WelcomePage { id: inner; anchors.fill: parent }
            }
        }
        function test_right_to_left_from_the_start_keeps_the_first_card_and_its_dot() {
            root.width = 820
            root.height = 680
            testData.setLanguage("ar")
            tryCompare(Tr, "localeTag", "ar")
            const page = createTemporaryObject(freshPage, root)
            waitForRendering(page)
            wait(300)
            root.width = 1100
            root.height = 720
            waitForRendering(page)
            wait(600)
            const strip = findChild(page, "welcomeStrip")
            const first = findChild(page, "welcomeDot0")
            const last = findChild(page, "welcomeDot2")
            compare(strip.currentIndex, 0)
            compare(page.pageState.pageIndex, 0)
            verify(first.mapToItem(page, 0, 0).x > last.mapToItem(page, 0, 0).x, "the first dot at the right")
            compare(first.width, 24)
            root.width = 800
            root.height = 600
            testData.setLanguage("en")
            tryCompare(Tr, "localeTag", "en")
        }

        function cleanupTestCase() {
            testData.setLanguage("en")
            tryCompare(Tr, "localeTag", "en")
        }

        function test_language_rows_show_their_own_names() {
            tryVerify(function() {
                const langs = welcome.pageState.languages
                return langs.length === 22 && langs[3].name === "Deutsch" && langs[21].name === "繁體中文"
            }, 5000)
            compare(welcome.pageState.languages[20].badge, "ZH")
        }
    }
}
