import QtQuick
import QtQuick.Controls
import QtTest
import Calvane

// The gallery page as the home page builds it, over the test's (empty) gallery, and its selection bar.
Item {
    id: root
    width: 1000
    height: 700

    GalleryPage { id: page; anchors.fill: parent }

    GallerySelectionBar {
        id: bar
        width: 500
        y: 600
        selecting: true
        selectedCount: 0
        visibleCount: 3
    }

    TestCase {
        name: "GalleryPage"
        when: windowShown

        function setZoom(zoomed) {
            if ((page.controller.galleryZoom !== 0) !== zoomed) testHome.toggleGalleryZoom()
            tryCompare(page.controller, "galleryZoom", zoomed ? 1 : 0)
        }

        function test_columns_follow_the_width_and_the_zoom_data() {
            return [
                { tag: "600", width: 600, zoomed: false, columns: 2 },
                { tag: "600 zoomed", width: 600, zoomed: true, columns: 1 },
                { tag: "800", width: 800, zoomed: false, columns: 3 },
                { tag: "800 zoomed", width: 800, zoomed: true, columns: 1 },
                { tag: "1000", width: 1000, zoomed: false, columns: 4 },
                { tag: "1000 zoomed", width: 1000, zoomed: true, columns: 2 },
            ]
        }
        function test_columns_follow_the_width_and_the_zoom(data) {
            setZoom(data.zoomed)
            root.width = data.width
            tryCompare(page, "columns", data.columns)
            const grid = findChild(page, "galleryGrid")
            compare(grid.cellWidth, Math.floor((data.width - 20) / data.columns))
            setZoom(false)
        }

        function test_an_empty_gallery_offers_no_selection_and_says_so() {
            const all = findChild(page, "allChip")
            verify(all.visible)
            verify(all.selected)
            verify(!findChild(page, "selectButton").enabled)
            compare(findChild(page, "emptyStateText").text, "Your screenshots will appear here")
            mouseClick(findChild(page, "trashChip"))
            tryCompare(page.controller, "trashShown", true)
            compare(findChild(page, "emptyStateText").text, "Empty")
            verify(findChild(page, "trashHeader").visible)
            verify(!findChild(page, "emptyNowButton").visible)
            mouseClick(all)
            tryCompare(page.controller, "trashShown", false)
        }

        function test_selection_bar_buttons_per_filter_data() {
            return [
                { tag: "outside the trash", trash: false, shown: ["selectionShare", "selectionTrash"],
                  hidden: ["selectionRestore", "selectionDelete"] },
                { tag: "in the trash", trash: true, shown: ["selectionRestore", "selectionDelete"],
                  hidden: ["selectionShare", "selectionTrash"] },
            ]
        }
        function test_selection_bar_buttons_per_filter(data) {
            bar.isTrash = data.trash
            for (const name of data.shown) {
                const button = findChild(bar, name)
                verify(button.visible, name)
                bar.selectedCount = 0
                verify(!button.enabled, name + " disabled while nothing is selected")
                bar.selectedCount = 2
                verify(button.enabled, name + " enabled with a selection")
            }
            for (const name of data.hidden) verify(!findChild(bar, name).visible, name)
            compare(findChild(bar, "selectionCount").text, "2")
        }

        function test_the_bar_keeps_its_last_counts_while_it_fades_out() {
            bar.isTrash = false
            bar.selectedCount = 3
            bar.selecting = false
            bar.selectedCount = 0
            bar.isTrash = true
            compare(findChild(bar, "selectionCount").text, "3")
            verify(findChild(bar, "selectionShare").visible)
            verify(!bar.enabled)
            bar.selecting = true
        }
    }
}
