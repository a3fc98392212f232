import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import Calvane

// The filled button of every dialog, sheet and page: the label in sentence case and in the fill's
// own on-colour (the style's highlighted text is white, which vanished on the dark theme's light
// primary), fully rounded like the dialogs' corners. `destructive` fills it with the error colour.
Button {
    id: button
    property bool destructive: false
    readonly property color fill: destructive ? Colors.error : Colors.primary
    readonly property color content: destructive ? Colors.contentOnError : Colors.contentOnPrimary

    highlighted: true
    font.capitalization: Font.MixedCase
    Accessible.name: text
    Material.accent: fill
    Material.foreground: content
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
        color: button.enabled ? button.fill : Colors.withAlpha(Colors.contentOnSurface, 0.12)
        // The state layer: the label's colour over the fill when hovered, focused or pressed.
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: button.content
            opacity: button.down ? 0.12 : (button.hovered || button.visualFocus) ? 0.08 : 0
        }
        // Around the pill, which the style's insets keep smaller than the button.
        FocusRing {
            target: button
            width: parent.width + 2 * gap
            height: parent.height + 2 * gap
            cornerRadius: parent.radius
        }
    }
}
