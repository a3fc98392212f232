import QtQuick
import QtQuick.Controls
import QtTest
import Calvane

// The crop editor's handles: dragged past the opposite edge or corner, the box keeps its minimum
// size on screen, and Done hands back the box as fractions of the picture.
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
        name: "ImageEditor"
        when: windowShown

        property var result: undefined

        function openEditor() {
            result = undefined
            Navigator.showDialog("qrc:/qt/qml/Calvane/ImageEditor.qml", { imageSize: Qt.size(1600, 1000) },
                                 function(r) { result = r })
            tryVerify(function() { return Navigator.depth === 1 })
            const view = host.viewOf(Navigator.topRoute)
            verify(view, "editor view")
            tryCompare(view, "opened", true)
            return view
        }

        function cleanup() {
            Navigator.popToFirst()
            wait(200)
        }

        // Repeater delegates are the box's visual children, not its QObject children.
        function handleOf(view, index) {
            const box = findChild(view, "editorCropBox")
            for (let i = 0; i < box.children.length; ++i)
                if (box.children[i].objectName === "editorHandle" + index) return box.children[i]
            return null
        }

        // In the window's coordinates: the handle moves under the pointer.
        function drag(item, dx, dy) {
            const p = item.mapToItem(root, item.width / 2, item.height / 2)
            mousePress(root, p.x, p.y)
            for (let i = 1; i <= 10; ++i) mouseMove(root, p.x + dx * i / 10, p.y + dy * i / 10)
            mouseRelease(root, p.x + dx, p.y + dy)
        }

        function test_handles_keep_the_minimum_size_data() {
            return [
                { tag: "top-left", handle: 0, dx: 900, dy: 700 },
                { tag: "top", handle: 1, dx: 0, dy: 700 },
                { tag: "top-right", handle: 2, dx: -900, dy: 700 },
                { tag: "right", handle: 3, dx: -900, dy: 0 },
                { tag: "bottom-right", handle: 4, dx: -900, dy: -700 },
                { tag: "bottom", handle: 5, dx: 0, dy: -700 },
                { tag: "bottom-left", handle: 6, dx: 900, dy: -700 },
                { tag: "left", handle: 7, dx: 900, dy: 0 },
            ]
        }
        function test_handles_keep_the_minimum_size(data) {
            const view = openEditor()
            const box = findChild(view, "editorCropBox")
            const canvas = findChild(view, "editorCanvas")
            const handle = handleOf(view, data.handle)
            verify(box && canvas && handle)
            const fullWidth = box.width
            const fullHeight = box.height
            drag(handle, data.dx, data.dy)
            // 48 screen pixels is the least either side may get; the untouched side stays whole.
            if (data.dx !== 0) fuzzyCompare(box.width, 48, 0.5)
            else compare(box.width, fullWidth)
            if (data.dy !== 0) fuzzyCompare(box.height, 48, 0.5)
            else compare(box.height, fullHeight)
            verify(box.x >= 0 && box.y >= 0)
            verify(box.x + box.width <= canvas.width + 0.5 && box.y + box.height <= canvas.height + 0.5)
        }

        function test_done_hands_back_the_turned_box() {
            const view = openEditor()
            const box = findChild(view, "editorCropBox")
            drag(handleOf(view, 3), -box.width / 2, 0)  // the left half
            mouseClick(findChild(view, "editorRotate"))
            mouseClick(findChild(view, "editorDone"))
            tryCompare(Navigator, "depth", 0)
            verify(result !== undefined)
            compare(result.quarterTurns, 1)
            fuzzyCompare(result.crop.height, 0.5, 0.02)
            fuzzyCompare(result.crop.width, 1, 0.001)
        }

        function test_cancel_gives_no_result() {
            const view = openEditor()
            mouseClick(findChild(view, "editorCancel"))
            tryCompare(Navigator, "depth", 0)
            compare(result, undefined)
        }
    }
}
