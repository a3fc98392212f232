import QtQuick
import Calvane

// One page of the viewer: the picture centred with a margin that grows with the window, zoomed by
// pinching (0.2 to 10) or by a double tap that keeps the tapped point in place. Reports its scale
// after every zoom change.
Item {
    id: page
    property url imageSource
    property real zoom: 1
    property real tx: 0
    property real ty: 0
    readonly property real minScale: 0.2
    readonly property real maxScale: 10
    readonly property bool broken: picture.status === Image.Error
    readonly property bool ready: picture.status === Image.Ready
    signal scaleReported(real scale)
    signal pictureShown()

    readonly property real shortSide: Math.min(width, height)
    readonly property real margin: shortSide < 400 ? 16 : shortSide < 700 ? 32 : 48

    function report() { scaleReported(zoom) }

    function doubleTap(x, y) {
        const target = Math.max(2, 2 * (height - 144) / width)
        zoomAnimation.stop()
        if (zoom >= target) {
            zoomAnimation.toZoom = 1; zoomAnimation.toX = 0; zoomAnimation.toY = 0
        } else {
            zoomAnimation.toZoom = target
            zoomAnimation.toX = -x * (target - 1)
            zoomAnimation.toY = -y * (target - 1)
        }
        zoomAnimation.start()
    }

    function resetZoom() { zoomAnimation.stop(); zoom = 1; tx = 0; ty = 0; report() }

    ParallelAnimation {
        id: zoomAnimation
        property real toZoom: 1
        property real toX: 0
        property real toY: 0
        NumberAnimation { target: page; property: "zoom"; to: zoomAnimation.toZoom; duration: 200; easing.type: Easing.Bezier; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1] }
        NumberAnimation { target: page; property: "tx"; to: zoomAnimation.toX; duration: 200; easing.type: Easing.Bezier; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1] }
        NumberAnimation { target: page; property: "ty"; to: zoomAnimation.toY; duration: 200; easing.type: Easing.Bezier; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1] }
        onFinished: page.report()
        onStopped: page.report()
    }

    Item {
        id: content
        width: page.width
        height: page.height
        transform: [
            Scale { origin.x: 0; origin.y: 0; xScale: page.zoom; yScale: page.zoom },
            Translate { x: page.tx; y: page.ty }
        ]
        Image {
            id: picture
            objectName: "viewerPicture"
            x: page.margin
            y: 72
            width: Math.max(0, page.width - 2 * page.margin)
            height: Math.max(0, page.height - 144)
            source: page.imageSource
            fillMode: Image.PreserveAspectFit
            asynchronous: true
            smooth: true
            mipmap: true
            onStatusChanged: if (status === Image.Ready) page.pictureShown()
        }
        Icon {
            anchors.centerIn: parent
            visible: page.broken
            name: "brokenImage"
            size: 256
            color: Colors.error
        }
    }

    TapHandler {
        onDoubleTapped: (point) => page.doubleTap(point.position.x, point.position.y)
    }
    PinchHandler {
        target: null
        property real startZoom: 1
        onActiveChanged: {
            if (active) startZoom = page.zoom
            else page.report()
        }
        onActiveScaleChanged: {
            page.zoom = Math.max(page.minScale, Math.min(page.maxScale, startZoom * activeScale))
        }
    }
    // Panning a zoomed picture.
    DragHandler {
        target: null
        enabled: page.zoom > 1
        property point start
        onActiveChanged: if (active) start = Qt.point(page.tx, page.ty)
        onTranslationChanged: {
            if (!active) return
            page.tx = start.x + translation.x
            page.ty = start.y + translation.y
        }
    }
}
