import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import Calvane

// The quiet answer beside a FilledButton: no fill, the label in the primary colour (the error colour
// when `destructive`) and in sentence case, with the same rounded state layer.
Button {
    id: button
    property bool destructive: false
    readonly property color content: destructive ? Colors.error : Colors.primary

    flat: true
    font.capitalization: Font.MixedCase
    icon.color: content

    contentItem: IconLabel {
        spacing: button.spacing
        mirrored: button.mirrored
        display: button.display
        icon: button.icon
        text: button.text
        font: button.font
        color: button.enabled ? button.content : Colors.withAlpha(Colors.contentOnSurface, 0.38)
    }
    background: Rectangle {
        implicitWidth: 64
        implicitHeight: 40
        radius: height / 2
        color: button.content
        opacity: button.down ? 0.12 : (button.hovered || button.visualFocus) ? 0.08 : 0
    }
}
