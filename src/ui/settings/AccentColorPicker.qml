import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Calvane

// The colour picker of the accent dialog: the Material palette with its shades, a colour wheel with a
// brightness slider, and the colour code with copy and paste. It shows `controller.color` and hands
// every pick to the controller: swatches and codes are picks, the wheel previews until let go.
ColumnLayout {
    id: picker
    property var controller
    // The palette colour that holds the shown colour; -1 (no swatch marked, no shades) for any other.
    readonly property int selectedColor: controller ? controller.paletteIndex : -1
    spacing: 8
    LayoutMirroring.enabled: Tr.rightToLeft
    LayoutMirroring.childrenInherit: true

    // A swatch or shade from the keyboard: Enter or Space picks it, the arrow keys go to its
    // neighbours (mirrored in right-to-left languages). The colour code field takes any other colour.
    function swatchKey(item, event, choose) {
        const forward = (event.key === Qt.Key_Right) !== Tr.rightToLeft
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            choose()
        } else if (event.key === Qt.Key_Left || event.key === Qt.Key_Right) {
            const next = item.nextItemInFocusChain(forward)
            if (next && next.parent === item.parent) next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
        } else {
            return
        }
        event.accepted = true
    }

    TabBar {
        id: kinds
        objectName: "pickerKinds"
        Layout.fillWidth: true
        background: null
        TabButton {
            objectName: "paletteTab"
            Accessible.name: text
            FocusRing { cornerRadius: 4; gap: -2 }
            text: Tr.text("palette", Tr.revision)
        }
        TabButton {
            objectName: "customTab"
            Accessible.name: text
            FocusRing { cornerRadius: 4; gap: -2 }
            text: Tr.text("custom", Tr.revision)
        }
    }

    StackLayout {
        Layout.fillWidth: true
        Layout.preferredHeight: 236
        currentIndex: kinds.currentIndex

        // Palette: the main colours, then the shades of the one selected.
        ColumnLayout {
            spacing: 10
            Grid {
                columns: 7
                spacing: 4
                Repeater {
                    model: picker.controller ? picker.controller.palette : []
                    Rectangle {
                        id: swatch
                        objectName: "swatch_" + modelData.name
                        width: 32
                        height: 32
                        radius: 16
                        color: modelData.main
                        border.width: index === picker.selectedColor ? 3 : 0
                        border.color: Colors.contentOnSurface
                        function choose() { picker.controller.pick(modelData.main) }
                        activeFocusOnTab: true
                        Accessible.role: Accessible.Button
                        Accessible.name: modelData.name
                        Accessible.onPressAction: choose()
                        Keys.onPressed: (event) => picker.swatchKey(swatch, event, choose)
                        FocusRing { cornerRadius: 16 }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: swatch.choose()
                        }
                    }
                }
            }
            Flow {
                Layout.fillWidth: true
                spacing: 4
                Repeater {
                    model: picker.controller && picker.selectedColor >= 0 ? picker.controller.palette[picker.selectedColor].shades : []
                    Rectangle {
                        id: shade
                        objectName: "shade_" + index
                        width: 24
                        height: 24
                        radius: 4
                        color: modelData.color
                        border.width: picker.controller && picker.controller.colorCode === modelData.code ? 2 : 0
                        border.color: Colors.contentOnSurface
                        ToolTip.visible: shadeArea.containsMouse || activeFocus
                        ToolTip.text: modelData.code
                        function choose() { picker.controller.pick(modelData.color) }
                        activeFocusOnTab: true
                        Accessible.role: Accessible.Button
                        Accessible.name: modelData.code
                        Accessible.onPressAction: choose()
                        Keys.onPressed: (event) => picker.swatchKey(shade, event, choose)
                        FocusRing { cornerRadius: 4 }
                        MouseArea {
                            id: shadeArea
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: shade.choose()
                        }
                    }
                }
            }
            Item { Layout.fillHeight: true }
        }

        // Custom: hue around the wheel, saturation from the middle out, brightness on the slider.
        ColumnLayout {
            spacing: 8
            Item {
                id: wheel
                objectName: "colorWheel"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 180
                Layout.preferredHeight: 180
                readonly property real radius: width / 2

                Canvas {
                    anchors.fill: parent
                    onPaint: {
                        const ctx = getContext("2d")
                        const r = wheel.radius
                        ctx.reset()
                        const hues = ctx.createConicalGradient(r, r, 0)
                        for (let i = 0; i <= 6; ++i) hues.addColorStop(i / 6, Qt.hsva(i / 6, 1, 1, 1))
                        ctx.fillStyle = hues
                        ctx.beginPath()
                        ctx.arc(r, r, r, 0, 2 * Math.PI)
                        ctx.fill()
                        const white = ctx.createRadialGradient(r, r, 0, r, r, r)
                        white.addColorStop(0, "white")
                        white.addColorStop(1, Qt.rgba(1, 1, 1, 0))
                        ctx.fillStyle = white
                        ctx.beginPath()
                        ctx.arc(r, r, r, 0, 2 * Math.PI)
                        ctx.fill()
                    }
                }
                Rectangle {
                    anchors.fill: parent
                    radius: wheel.radius
                    color: "black"
                    opacity: 1 - brightness.value
                }
                Rectangle {
                    // The picked colour's place on the wheel.
                    readonly property color shown: picker.controller ? picker.controller.color : "white"
                    readonly property real angle: -shown.hsvHue * 2 * Math.PI
                    x: wheel.radius + Math.cos(angle) * shown.hsvSaturation * wheel.radius - width / 2
                    y: wheel.radius + Math.sin(angle) * shown.hsvSaturation * wheel.radius - height / 2
                    width: 16
                    height: 16
                    radius: 8
                    color: shown
                    border.width: 2
                    border.color: "white"
                }
                MouseArea {
                    anchors.fill: parent
                    function colorAt(px, py) {
                        const dx = px - wheel.radius
                        const dy = py - wheel.radius
                        const s = Math.min(1, Math.sqrt(dx * dx + dy * dy) / wheel.radius)
                        let h = -Math.atan2(dy, dx) / (2 * Math.PI)
                        if (h < 0) h += 1
                        return Qt.hsva(h, s, brightness.value, 1)
                    }
                    onPressed: (mouse) => picker.controller.preview(colorAt(mouse.x, mouse.y))
                    onPositionChanged: (mouse) => picker.controller.preview(colorAt(mouse.x, mouse.y))
                    onReleased: picker.controller.commitPreview()
                    onCanceled: picker.controller.commitPreview()
                }
            }
            Slider {
                id: brightness
                objectName: "brightnessSlider"
                Layout.fillWidth: true
                FocusRing { cornerRadius: 8 }
                from: 0.05
                to: 1
                value: picker.controller ? Math.max(0.05, picker.controller.color.hsvValue) : 1
                onMoved: {
                    const c = picker.controller.color
                    picker.controller.preview(Qt.hsva(Math.max(0, c.hsvHue), c.hsvSaturation, value, 1))
                }
                onPressedChanged: if (!pressed) picker.controller.commitPreview()
            }
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 4
        Rectangle {
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            radius: 12
            color: picker.controller ? picker.controller.color : "transparent"
        }
        TextField {
            id: code
            objectName: "colorCodeField"
            Layout.fillWidth: true
            Accessible.name: Tr.text("accentColor", Tr.revision)
            FocusRing { cornerRadius: 4 }
            text: picker.controller ? picker.controller.colorCode : ""
            inputMethodHints: Qt.ImhNoPredictiveText
            maximumLength: 7
            onAccepted: if (!picker.controller.applyCode(text)) text = picker.controller.colorCode
            Keys.onPressed: (event) => {
                if (event.modifiers & Qt.ControlModifier) {
                    if (event.key === Qt.Key_C && code.selectedText.length === 0) {
                        picker.controller.copyCode()
                        event.accepted = true
                    } else if (event.key === Qt.Key_V) {
                        picker.controller.pasteCode()
                        event.accepted = true
                    }
                }
            }
        }
        ToolButton {
            objectName: "copyColorCode"
            ToolTip.visible: hovered
            ToolTip.text: Tr.text("copy", Tr.revision)
            Accessible.name: ToolTip.text
            FocusRing { cornerRadius: 20 }
            contentItem: Icon { codePoint: 0xE14D; color: Colors.contentOnSurface }
            onClicked: picker.controller.copyCode()
        }
    }
}
