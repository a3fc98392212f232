import QtQuick
import QtTest
import Calvane

// A viewer page's zoom and pan on an 800x600 page: a 400x200 picture fits as 736x368 at (32, 116).
Item {
    id: root
    width: 800
    height: 600

    ZoomableImage {
        id: page
        width: 800
        height: 600
        imageSource: Qt.resolvedUrl("../fixtures/viewer/wide.png")
    }

    SignalSpy { id: reported; target: page; signalName: "scaleReported" }

    TestCase {
        name: "ZoomableImage"
        when: windowShown

        function init() {
            tryVerify(function() { return page.ready })
            page.resetZoom()
            reported.clear()
        }

        // Where a content point (page coordinates at scale 1) is drawn now.
        function drawn(x, y) { return Qt.point(x * page.zoom + page.tx, y * page.zoom + page.ty) }

        function test_picture_rect() {
            compare(page.pictureRect, Qt.rect(32, 116, 736, 368))
        }

        function test_wheel_zooms_about_the_pointer_data() {
            return [
                // The point under the pointer stays put; across the short side the picture stays centred.
                { tag: "inside", x: 600, y: 300, tx: -120, ty: -60 },
                // Near the edge the picture's own edge stops it: no gap opens beside it.
                { tag: "at the edge", x: 790, y: 300, tx: 800 - 768 * 1.2, ty: -60 },
            ]
        }
        function test_wheel_zooms_about_the_pointer(data) {
            mouseWheel(page, data.x, data.y, 0, 120)
            fuzzyCompare(page.zoom, 1.2, 1e-9)
            fuzzyCompare(page.tx, data.tx, 1e-6)
            fuzzyCompare(page.ty, data.ty, 1e-6)
            compare(reported.count, 1)
            compare(reported.signalArguments[0][0], page.zoom)
            mouseWheel(page, data.x, data.y, 0, -120)
            fuzzyCompare(page.zoom, 1, 1e-9)
            fuzzyCompare(page.tx, 0, 1e-6)
            fuzzyCompare(page.ty, 0, 1e-6)
        }

        function test_wheel_stops_at_the_scale_limits() {
            for (let i = 0; i < 40; ++i) mouseWheel(page, 400, 300, 0, 120)
            compare(page.zoom, page.maxScale)
            for (let i = 0; i < 80; ++i) mouseWheel(page, 400, 300, 0, -120)
            compare(page.zoom, page.minScale)
        }

        function test_pan_stays_within_the_picture_data() {
            return [
                // Zoomed in: the picture's edges meet the page's and go no further.
                { tag: "zoomed to the top left", zoom: 3, x: 1e4, y: 1e4, tx: -32 * 3, ty: -116 * 3 },
                { tag: "zoomed to the bottom right", zoom: 3, x: -1e4, y: -1e4, tx: 800 - 768 * 3, ty: 600 - 484 * 3 },
                { tag: "within bounds", zoom: 3, x: -500, y: -500, tx: -500, ty: -500 },
                // Smaller than the page on both axes: centred, whatever the drag.
                { tag: "zoomed out", zoom: 0.5, x: 300, y: -300, tx: 200, ty: 150 },
            ]
        }
        function test_pan_stays_within_the_picture(data) {
            page.zoomAround(1, Qt.point(0, 0), Qt.point(400, 300), data.zoom, Qt.point(400, 300))
            page.panTo(data.x, data.y)
            fuzzyCompare(page.tx, data.tx, 1e-6)
            fuzzyCompare(page.ty, data.ty, 1e-6)
        }

        function test_pinch_zooms_about_its_centre() {
            const touch = touchEvent(page)
            touch.press(0, page, 300, 300).press(1, page, 500, 300).commit()
            for (let step = 1; step <= 10; ++step) {
                touch.move(0, page, 300 - 10 * step, 300).move(1, page, 500 + 10 * step, 300).commit()
                wait(10)
            }
            touch.release(0, page, 200, 300).release(1, page, 600, 300).commit()
            tryVerify(function() { return page.zoom > 1.5 }, 2000, "the pinch zoomed in")
            // The point between the fingers stays between them.
            const centre = drawn(400, 300)
            fuzzyCompare(centre.x, 400, 1)
            fuzzyCompare(centre.y, 300, 1)
            verify(reported.count > 0)
        }
    }
}
