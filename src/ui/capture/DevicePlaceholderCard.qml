import QtQuick
import QtQuick.Controls
import Calvane

// The skeleton card while there is nothing to list (or a scan runs); a light sweeps over it while
// scanning.
Item {
    id: placeholder
    property bool scanning: false
    implicitHeight: card.implicitHeight + 10
    implicitWidth: 300
    readonly property color block: Colors.withAlpha(Colors.contentOnSurfaceVariant, 0.07)

    Item {
        id: frame
        x: 16
        width: parent.width - 32
        height: card.implicitHeight
        clip: true
        ActionCard {
            id: card
            width: parent.width
            iconCodePoint: 0xE30A  // computer
            iconColor: placeholder.block
            cardColor: Colors.withAlpha(Colors.surfaceContainerHighest, 0.3)
            title: LabelChip { text: "PC, Mac, Linux"; fontSize: 28; color: placeholder.block; textColor: "transparent" }
            subtitle: Flow {
                spacing: 10
                bottomPadding: 10
                LabelChip { text: "Linux"; color: placeholder.block; textColor: "transparent" }
                LabelChip { text: "192.168.0.1"; color: placeholder.block; textColor: "transparent" }
            }
        }
        Rectangle {
            id: shimmer
            objectName: "placeholderShimmer"
            visible: placeholder.scanning
            width: frame.width / 2
            height: frame.height * 3
            y: -frame.height
            rotation: 20
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 0.5; color: Qt.rgba(1, 1, 1, 0.3) }
                GradientStop { position: 1; color: "transparent" }
            }
            NumberAnimation on x {
                running: placeholder.scanning
                loops: Animation.Infinite
                from: -frame.width
                to: frame.width * 1.5
                duration: 3000
            }
        }
    }
}
