import QtQuick
import QtTest
import Calvane

// A picture larger than the screen on a viewer page: shown at the screen's size, whole once zoomed in.
Item {
    id: root
    width: 800
    height: 600

    ZoomableImage {
        id: page
        width: 800
        height: 600
        imageSource: Qt.resolvedUrl("../fixtures/viewer/large.png")  // 4000x2000
    }

    TestCase {
        name: "ZoomableImageDetail"
        when: windowShown

        function test_a_large_picture_comes_at_the_screens_size_and_whole_once_zoomed_in() {
            tryVerify(function() { return page.ready })
            const picture = findChild(page, "viewerPicture")
            const detail = findChild(page, "viewerDetail")
            // Made smaller, though never narrower than the screen (a file's own loader may fill the
            // screen's box rather than fit into it).
            verify(page.Screen.width > 0 && page.Screen.width < 4000)
            verify(Math.round(picture.implicitWidth) >= page.Screen.width && picture.implicitWidth < 4000)
            compare(detail.status, Image.Null)
            // Drawn where the whole picture would be.
            compare(page.pictureRect, Qt.rect(32, 116, 736, 368))

            page.zoomAround(1, Qt.point(0, 0), Qt.point(400, 300), 2, Qt.point(400, 300))
            tryCompare(detail, "status", Image.Ready)
            verify(detail.visible)
            compare(detail.implicitWidth, 4000)
            compare(page.pictureRect, Qt.rect(32, 116, 736, 368))

            page.resetZoom()
            compare(detail.status, Image.Null)
            verify(picture.visible)
        }
    }
}
