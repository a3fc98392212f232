import QtQuick
import QtTest
import Calvane

// The highlight lies under the chosen tab's icon in both directions: in Arabic the tabs are mirrored,
// and a highlight that is not would mark the other mode.
Item {
    id: root
    width: 400
    height: 200

    Component {
        id: selectorComponent
        Item {
            property bool mirrored: false
            property alias currentIndex: selector.currentIndex
            width: selector.implicitWidth
            height: selector.implicitHeight
            LayoutMirroring.enabled: mirrored
            LayoutMirroring.childrenInherit: true
            CaptureModeSelector { id: selector }
        }
    }

    TestCase {
        name: "CaptureModeSelector"
        when: windowShown

        function test_highlight_lies_under_the_chosen_tab_data() {
            return [
                { tag: "left to right, screen", mirrored: false, index: 0 },
                { tag: "left to right, window", mirrored: false, index: 1 },
                { tag: "right to left, screen", mirrored: true, index: 0 },
                { tag: "right to left, window", mirrored: true, index: 1 }
            ]
        }

        function test_highlight_lies_under_the_chosen_tab(data) {
            const selector = createTemporaryObject(selectorComponent, root, {
                currentIndex: data.index, mirrored: data.mirrored })
            verify(selector)
            const indicator = findChild(selector, "modeIndicator")
            const tab = findChild(selector, "modeTab" + data.index)
            const other = findChild(selector, "modeTab" + (1 - data.index))
            verify(indicator && tab && other)
            // Past the highlight's slide.
            wait(300)
            const centre = indicator.mapToItem(selector, indicator.width / 2, indicator.height / 2)
            const chosen = tab.mapToItem(selector, tab.width / 2, tab.height / 2)
            const notChosen = other.mapToItem(selector, other.width / 2, other.height / 2)
            compare(Math.round(centre.x), Math.round(chosen.x))
            verify(Math.abs(centre.x - notChosen.x) > 50)
        }
    }
}
