import QtQuick
import Calvane

// One page of the viewer: the picture centred with a margin that grows with the window, over its
// shadow, zoomed (0.2 to 10) by pinching about the fingers' centre, by the mouse wheel about the
// pointer, or by a double tap that keeps the tapped point in place. Panning never takes the picture
// further than its own edges: a picture wider or taller than the page stops at its edges, a smaller
// one stays centred. Reports its scale after every zoom change.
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
    // The painted picture in page coordinates at scale 1 (the whole picture box until it is decoded).
    readonly property rect pictureRect: {
        const w = ready ? picture.paintedWidth : picture.width
        const h = ready ? picture.paintedHeight : picture.height
        return Qt.rect(picture.x + (picture.width - w) / 2, picture.y + (picture.height - h) / 2, w, h)
    }

    function report() { scaleReported(zoom) }
    function clampScale(s) { return Math.max(minScale, Math.min(maxScale, s)) }

    // The offset on one axis that keeps [lo, hi] (scaled by s) within a view of `length`: centred
    // when it is shorter than the view, else with no gap at either edge.
    function clampAxis(t, lo, hi, s, length) {
        if ((hi - lo) * s <= length) return (length - (lo + hi) * s) / 2
        return Math.max(length - hi * s, Math.min(-lo * s, t))
    }
    function clampedOffset(s, x, y) {
        const r = pictureRect
        return Qt.point(clampAxis(x, r.x, r.x + r.width, s, width), clampAxis(y, r.y, r.y + r.height, s, height))
    }
    // Scale `s` with the content point under `anchor` (page coordinates, at scale `fromZoom` and
    // offset `fromOffset`) moved to `to`.
    function zoomAround(fromZoom, fromOffset, anchor, s, to) {
        s = clampScale(s)
        const cx = (anchor.x - fromOffset.x) / fromZoom
        const cy = (anchor.y - fromOffset.y) / fromZoom
        const t = clampedOffset(s, to.x - cx * s, to.y - cy * s)
        zoom = s; tx = t.x; ty = t.y
    }
    function panTo(x, y) {
        const t = clampedOffset(zoom, x, y)
        tx = t.x; ty = t.y
    }
    // One wheel step of 120 eighths of a degree zooms by a fifth.
    function wheelZoom(point, angleDelta) {
        if (angleDelta === 0) return
        zoomAnimation.stop()
        zoomAround(zoom, Qt.point(tx, ty), point, zoom * Math.pow(1.2, angleDelta / 120), point)
        report()
    }

    function doubleTap(x, y) {
        const target = Math.max(2, 2 * (height - 144) / width)
        zoomAnimation.stop()
        if (zoom >= target) {
            zoomAnimation.toZoom = 1; zoomAnimation.toX = 0; zoomAnimation.toY = 0
        } else {
            const t = clampedOffset(target, -x * (target - 1), -y * (target - 1))
            zoomAnimation.toZoom = target
            zoomAnimation.toX = t.x
            zoomAnimation.toY = t.y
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
        // The picture's shadow: black at 0x8A fading out over the margin, in layers of a few pixels.
        Repeater {
            model: page.ready ? 12 : 0
            delegate: Rectangle {
                required property int index
                readonly property real spread: page.margin * (index + 1) / 12
                x: page.pictureRect.x - spread
                y: page.pictureRect.y - spread
                width: page.pictureRect.width + 2 * spread
                height: page.pictureRect.height + 2 * spread
                radius: spread
                color: "black"
                // Twelve layers where they all overlap add up to about 0x8A.
                opacity: 0.063
            }
        }
        // The picture at most the screen's size (Qt Quick asks for it in device pixels): all the page
        // shows until it is zoomed in. However large the picture, its texture stays that of a screen; a
        // 4K screenshot shown whole in a window would upload and mipmap four times the pixels it shows.
        Image {
            id: picture
            objectName: "viewerPicture"
            x: page.margin
            y: 72
            width: Math.max(0, page.width - 2 * page.margin)
            height: Math.max(0, page.height - 144)
            source: page.imageSource
            sourceSize: Qt.size(page.Screen.width, page.Screen.height)
            fillMode: Image.PreserveAspectFit
            asynchronous: true
            smooth: true
            mipmap: true
            onStatusChanged: if (status === Image.Ready) page.pictureShown()
            // Whether the picture was made smaller to fit the screen (it has more pixels to show).
            readonly property bool fitted: status === Image.Ready && page.Screen.width > 0 &&
                (Math.round(implicitWidth) >= page.Screen.width - 1 || Math.round(implicitHeight) >= page.Screen.height - 1)
        }
        // The whole picture over it while the page is zoomed in, for the detail the screen-sized one
        // does not have. Until it is decoded the screen-sized one shows, scaled up.
        Image {
            id: detail
            objectName: "viewerDetail"
            anchors.fill: picture
            source: page.zoom > 1 && picture.fitted ? page.imageSource : ""
            visible: status === Image.Ready
            fillMode: Image.PreserveAspectFit
            asynchronous: true
            smooth: true
            mipmap: true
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
        id: pinch
        target: null
        property real startZoom: 1
        property point startOffset
        property point startCentroid
        onActiveChanged: {
            if (active) {
                zoomAnimation.stop()
                startZoom = page.zoom
                startOffset = Qt.point(page.tx, page.ty)
                startCentroid = centroid.position
            } else {
                page.report()
            }
        }
        onActiveScaleChanged: if (active) page.zoomAround(startZoom, startOffset, startCentroid,
                                                          startZoom * activeScale, centroid.position)
    }
    // The mouse wheel on a desktop; it takes no buttons, so taps and drags pass to the handlers.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        onWheel: (wheel) => {
            // A sideways wheel still pages.
            if (wheel.angleDelta.y === 0) { wheel.accepted = false; return }
            page.wheelZoom(Qt.point(wheel.x, wheel.y), wheel.angleDelta.y)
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
            page.panTo(start.x + translation.x, start.y + translation.y)
        }
    }
}
