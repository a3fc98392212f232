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

        function test_language_rows_show_their_own_names() {
            tryVerify(function() {
                const langs = welcome.pageState.languages
                return langs.length === 22 && langs[3].name === "Deutsch" && langs[21].name === "繁體中文"
            }, 5000)
            compare(welcome.pageState.languages[20].badge, "ZH")
        }
    }
}
