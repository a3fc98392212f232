import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Calvane

// The crop editor over the viewer: the picture fitted to the window, a crop box with eight handles,
// quarter turns, flips and the box's shape. Zoom with the wheel or a pinch, pan with the right or
// middle button. Done closes the route with the editor's operations; Cancel with none.
Popup {
    id: root
    objectName: "imageEditor"
    property int routeId: 0
    property url source
    property size imageSize
    property string heroTag

    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 800
    height: parent ? parent.height : 600
    padding: 0
    modal: true
    dim: false
    focus: true
    closePolicy: Popup.NoAutoClose
    background: Rectangle { color: "#000000" }

    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 } }
    exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 150 } }

    function done() { Navigator.finish(routeId, editor.result()) }
    function cancel() { Navigator.popRoute(routeId) }

    onOpened: body.forceActiveFocus()

    ImageEditorController {
        id: editor
        objectName: "imageEditorController"
        imageSize: root.imageSize
    }

    // The focus ring in the primary colour's light tone, which reads on the black editor in both themes.
    component EditorRing: FocusRing {
        border.color: Colors.dark ? Colors.primary : Colors.inversePrimary
        border.width: 3
    }

    contentItem: FocusScope {
        id: body
        focus: true
        // A popup lives on the overlay, outside the window's mirrored tree; the picture itself is
        // placed by hand and keeps its sides.
        LayoutMirroring.enabled: Tr.rightToLeft
        LayoutMirroring.childrenInherit: true
        Keys.onReturnPressed: root.done()
        Keys.onEnterPressed: root.done()

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            RowLayout {
                objectName: "editorTopBar"
                Layout.fillWidth: true
                Layout.preferredHeight: 56
                Layout.leftMargin: 8
                Layout.rightMargin: 8
                Button {
                    objectName: "editorCancel"
                    flat: true
                    text: Tr.text("cancel", Tr.revision)
                    Material.foreground: "white"
                    Accessible.name: text
                    EditorRing { cornerRadius: height / 2 }
                    onClicked: root.cancel()
                }
                Item { Layout.fillWidth: true }
                Button {
                    objectName: "editorReset"
                    flat: true
                    enabled: editor.edited
                    text: Tr.text("resetAlt", Tr.revision)
                    Material.foreground: "white"
                    Accessible.name: text
                    EditorRing { cornerRadius: height / 2 }
                    onClicked: { editor.reset(); stage.resetView() }
                }
                FilledButton {
                    objectName: "editorDone"
                    text: Tr.text("done", Tr.revision)
                    onClicked: root.done()
                }
            }

            Item {
                id: stage
                objectName: "editorStage"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                readonly property real ow: editor.orientedSize.width
                readonly property real oh: editor.orientedSize.height
                readonly property real fit: ow > 0 && oh > 0 ? Math.min((width - 48) / ow, (height - 48) / oh) : 1
                property real zoom: 1
                property real panX: 0
                property real panY: 0
                readonly property real displayScale: Math.max(0.0001, fit * zoom)

                function resetView() { zoom = 1; panX = 0; panY = 0 }
                // Zooms by `factor` keeping the stage point (px, py) where it is.
                function zoomAt(factor, px, py) {
                    const next = Math.max(1, Math.min(8, zoom * factor))
                    const ux = (px - canvas.x) / displayScale
                    const uy = (py - canvas.y) / displayScale
                    const scale = fit * next
                    panX = px - (width - ow * scale) / 2 - ux * scale
                    panY = py - (height - oh * scale) / 2 - uy * scale
                    zoom = next
                    if (zoom === 1) { panX = 0; panY = 0 }
                }

                WheelHandler {
                    acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
                    onWheel: (event) => stage.zoomAt(Math.pow(1.0015, event.angleDelta.y), point.position.x, point.position.y)
                }
                PinchHandler {
                    target: null
                    property real startZoom: 1
                    onActiveChanged: if (active) startZoom = stage.zoom
                    onActiveScaleChanged: stage.zoomAt(startZoom * activeScale / stage.zoom, centroid.position.x, centroid.position.y)
                }
                DragHandler {
                    target: null
                    acceptedButtons: Qt.RightButton | Qt.MiddleButton
                    property point start
                    onActiveChanged: if (active) start = Qt.point(stage.panX, stage.panY)
                    onTranslationChanged: if (active) { stage.panX = start.x + translation.x; stage.panY = start.y + translation.y }
                }

                // The turned and flipped picture at display scale; the crop box lives in its pixels.
                Item {
                    id: canvas
                    objectName: "editorCanvas"
                    width: stage.ow * stage.displayScale
                    height: stage.oh * stage.displayScale
                    x: (stage.width - width) / 2 + stage.panX
                    y: (stage.height - height) / 2 + stage.panY

                    Item {
                        id: flipper
                        anchors.fill: parent
                        transform: Scale {
                            origin.x: flipper.width / 2
                            origin.y: flipper.height / 2
                            xScale: editor.flippedHorizontally ? -1 : 1
                            yScale: editor.flippedVertically ? -1 : 1
                        }
                        Image {
                            id: picture
                            objectName: "editorPicture"
                            source: root.source
                            width: root.imageSize.width * stage.displayScale
                            height: root.imageSize.height * stage.displayScale
                            x: (flipper.width - width) / 2
                            y: (flipper.height - height) / 2
                            asynchronous: true
                            smooth: true
                            mipmap: true
                            rotation: 90 * editor.quarterTurns
                        }
                    }

                    // The veil outside the crop box.
                    Rectangle { width: canvas.width; height: box.y; color: "#99000000" }
                    Rectangle { y: box.y + box.height; width: canvas.width; height: canvas.height - y; color: "#99000000" }
                    Rectangle { y: box.y; width: box.x; height: box.height; color: "#99000000" }
                    Rectangle { x: box.x + box.width; y: box.y; width: canvas.width - x; height: box.height; color: "#99000000" }

                    // The crop box and its eight handles.
                    Item {
                        id: box
                        objectName: "editorCropBox"
                        x: editor.crop.x * stage.displayScale
                        y: editor.crop.y * stage.displayScale
                        width: editor.crop.width * stage.displayScale
                        height: editor.crop.height * stage.displayScale

                        Rectangle { anchors.fill: parent; color: "transparent"; border.color: "white"; border.width: 2 }

                        // The keyboard's crop: the arrow keys move the frame, with Shift they move its
                        // right or bottom edge (Control makes the step a single screen pixel). The
                        // picture is not mirrored, so neither are the keys.
                        activeFocusOnTab: true
                        Accessible.role: Accessible.Graphic
                        Accessible.name: Tr.text("cropFrame", Tr.revision)
                        EditorRing { cornerRadius: 0; gap: 4 }
                        Keys.onPressed: (event) => {
                            const step = (event.modifiers & Qt.ControlModifier) ? 1 : 10
                            let dx = 0, dy = 0
                            switch (event.key) {
                            case Qt.Key_Left: dx = -step; break
                            case Qt.Key_Right: dx = step; break
                            case Qt.Key_Up: dy = -step; break
                            case Qt.Key_Down: dy = step; break
                            default: return
                            }
                            editor.beginDrag()
                            if (event.modifiers & Qt.ShiftModifier)
                                editor.dragHandle(dx !== 0 ? 3 : 5, dx, dy, stage.displayScale)  // right, bottom
                            else
                                editor.dragBox(dx, dy, stage.displayScale)
                            event.accepted = true
                        }

                        DragHandler {
                            target: null
                            onActiveChanged: if (active) editor.beginDrag()
                            onTranslationChanged: if (active) editor.dragBox(translation.x, translation.y, stage.displayScale)
                        }

                        Repeater {
                            // Clockwise from the top-left corner, as CropHandle numbers them.
                            model: [ Qt.point(0, 0), Qt.point(0.5, 0), Qt.point(1, 0), Qt.point(1, 0.5),
                                     Qt.point(1, 1), Qt.point(0.5, 1), Qt.point(0, 1), Qt.point(0, 0.5) ]
                            delegate: Item {
                                id: handle
                                required property int index
                                required property point modelData
                                objectName: "editorHandle" + index
                                width: 32
                                height: 32
                                x: modelData.x * box.width - width / 2
                                y: modelData.y * box.height - height / 2
                                Rectangle {
                                    anchors.centerIn: parent
                                    width: 16
                                    height: 16
                                    radius: 3
                                    color: "white"
                                    border.color: "#80000000"
                                }
                                DragHandler {
                                    target: null
                                    onActiveChanged: if (active) editor.beginDrag()
                                    onTranslationChanged: if (active) editor.dragHandle(handle.index, translation.x, translation.y, stage.displayScale)
                                }
                            }
                        }
                    }
                }
            }

            RowLayout {
                objectName: "editorBottomBar"
                Layout.alignment: Qt.AlignHCenter
                Layout.bottomMargin: 12
                spacing: 4
                ToolButton {
                    objectName: "editorRotate"
                    ToolTip.visible: hovered && visible
                    ToolTip.text: Tr.text("rotate", Tr.revision)
                    Accessible.name: ToolTip.text
                    EditorRing { cornerRadius: height / 2 }
                    contentItem: Icon { codePoint: 0xE41A; size: 28; color: "white" }  // rotate_right
                    onClicked: editor.rotateClockwise()
                }
                ToolButton {
                    objectName: "editorFlipHorizontally"
                    Accessible.name: ToolTip.text
                    EditorRing { cornerRadius: height / 2 }
                    ToolTip.visible: hovered && visible
                    ToolTip.text: Tr.text("flipHorizontally", Tr.revision)
                    contentItem: Icon { codePoint: 0xE3E8; size: 28; color: "white" }  // flip
                    onClicked: editor.flip(true)
                }
                ToolButton {
                    objectName: "editorFlipVertically"
                    Accessible.name: ToolTip.text
                    EditorRing { cornerRadius: height / 2 }
                    ToolTip.visible: hovered && visible
                    ToolTip.text: Tr.text("flipVertically", Tr.revision)
                    contentItem: Icon { codePoint: 0xE3E8; size: 28; color: "white"; rotation: 90 }
                    onClicked: editor.flip(false)
                }
                Item { Layout.preferredWidth: 16 }
                Repeater {
                    model: [ { mode: 0, key: "free" }, { mode: 1, key: "original" }, { mode: 2, key: "square" } ]
                    delegate: Button {
                        required property var modelData
                        objectName: "editorAspect" + modelData.mode
                        flat: true
                        checkable: true
                        checked: editor.aspectMode === modelData.mode
                        text: Tr.text(modelData.key, Tr.revision)
                        Accessible.name: text
                        EditorRing { cornerRadius: height / 2 }
                        // The editor is black in both themes: the light primary tone reads on it.
                        Material.foreground: checked ? (Colors.dark ? Colors.primary : Colors.inversePrimary) : "white"
                        Material.accent: Colors.dark ? Colors.primary : Colors.inversePrimary
                        onClicked: editor.aspectMode = modelData.mode
                    }
                }
            }
        }
    }
}
