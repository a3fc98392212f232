import QtQuick
import QtQuick.Controls
import QtTest
import Calvane

// The viewer's keys: arrows page, Backspace and Escape close it, Delete acts on the shown picture.
Item {
    id: root
    width: 800
    height: 600

    NavigatorHost {
        id: host
        anchors.fill: parent
        home: Component { Item {} }
    }

    TestCase {
        name: "ImageViewer"
        when: windowShown

        function item(name, deleted) {
            return { id: "id-" + name, fileName: name + ".png", timestamp: "2025-03-09T12:00:00.000Z",
                     fingerprint: null, alias: "Peer " + name, whenDeleted: deleted ? "2025-03-01T12:00:00.000Z" : null,
                     version: 0 }
        }

        function openViewer(items, index) {
            Viewer.open(items, index, "")
            tryVerify(function() { return Navigator.depth === 1 })
            const view = host.viewOf(Navigator.topRoute)
            verify(view, "viewer view")
            tryCompare(view, "opened", true)
            return view
        }

        function cleanup() {
            Navigator.popToFirst()
            wait(300)
        }

        function test_arrow_keys_page_and_stop_at_the_ends() {
            const view = openViewer([item("A"), item("B"), item("C")], 1)
            const c = view.controller
            compare(c.currentIndex, 1)
            compare(c.title, "Peer B")
            keyClick(Qt.Key_Right)
            tryCompare(c, "currentIndex", 2)
            keyClick(Qt.Key_Right)  // no next picture
            wait(50)
            compare(c.currentIndex, 2)
            keyClick(Qt.Key_Left)
            tryCompare(c, "currentIndex", 1)
            keyClick(Qt.Key_Left)
            tryCompare(c, "currentIndex", 0)
            compare(c.title, "Peer A")
            verify(!c.canPrevious)
        }

        function test_close_keys_data() {
            return [ { tag: "Backspace", key: Qt.Key_Backspace }, { tag: "Escape", key: Qt.Key_Escape } ]
        }
        function test_close_keys(data) {
            const view = openViewer([item("A"), item("B")], 0)
            keyClick(data.key)
            tryCompare(Navigator, "depth", 0)
            tryCompare(view, "visible", false)
        }

        function test_right_to_left_mirrors_the_bars_and_the_paging_keys() {
            const view = openViewer([item("A"), item("B"), item("C")], 1)
            const c = view.controller
            function xOf(name) { const i = findChild(view, name); return i.mapToItem(root, 0, 0).x }
            // The paging buttons show while the pointer is over the viewer.
            mouseMove(root, 400, 300)
            tryCompare(findChild(view, "viewerNext"), "visible", true)
            tryCompare(findChild(view, "viewerPrevious"), "visible", true)
            // The row lays out the buttons once they show.
            tryVerify(function() { return xOf("viewerPrevious") < xOf("viewerNext") }, 1000, "next at the right")
            verify(xOf("viewerClose") < xOf("viewerTitle"))
            view.rightToLeft = true
            tryVerify(function() { return xOf("viewerClose") > xOf("viewerTitle") }, 1000, "close at the right")
            tryVerify(function() { return xOf("viewerPrevious") > xOf("viewerNext") }, 1000, "next at the left")
            verify(xOf("viewerMenu") < xOf("viewerTitle"), "menu at the left")
            // A Latin name still ends at the close button, not at the far side of the bar.
            compare(findChild(view, "viewerTitle").effectiveHorizontalAlignment, Text.AlignRight)
            // The left arrow points at the next picture, the right one back.
            keyClick(Qt.Key_Left)
            tryCompare(c, "currentIndex", 2)
            keyClick(Qt.Key_Right)
            tryCompare(c, "currentIndex", 1)
        }

        function test_the_viewer_tells_while_it_shows() {
            verify(!Viewer.showing)
            const view = openViewer([item("A")], 0)
            verify(Viewer.showing)
            keyClick(Qt.Key_Escape)
            tryCompare(Viewer, "showing", false)
        }

        function test_delete_key_moves_to_trash_or_asks_in_the_trash() {
            let view = openViewer([item("A"), item("B")], 0)
            keyClick(Qt.Key_Delete)
            tryCompare(view.controller, "count", 1)
            compare(view.controller.title, "Peer B")
            tryCompare(findChild(view, "snackBar"), "visible", true)
            compare(findChild(view, "snackBarMessage").text, "Moved to Trash")
            Navigator.popToFirst()
            wait(300)

            view = openViewer([item("C", true)], 0)
            verify(view.controller.inTrash)
            verify(findChild(view, "viewerTrashBar").visible)
            verify(!findChild(view, "viewerBottomBar").visible)
            keyClick(Qt.Key_Delete)
            // The confirmation opens over the viewer.
            tryCompare(Navigator, "depth", 2)
            const dialog = host.viewOf(Navigator.topRoute)
            tryCompare(dialog, "opened", true)
            mouseClick(findChild(dialog, "confirmCancel"))
            tryCompare(Navigator, "depth", 1)
            compare(view.controller.count, 1)
        }
    }
}
