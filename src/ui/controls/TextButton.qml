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
    Accessible.name: text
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
    background: Item {
        implicitWidth: 64
        implicitHeight: 40
        // The state layer: the label's colour, faint when hovered or focused, stronger when pressed.
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: button.content
            opacity: button.down ? 0.12 : (button.hovered || button.visualFocus) ? 0.08 : 0
        }
        // Around the pill, which the style's insets keep smaller than the button.
        FocusRing {
            target: button
            width: parent.width + 2 * gap
            height: parent.height + 2 * gap
            cornerRadius: parent.height / 2
        }
    }
}
