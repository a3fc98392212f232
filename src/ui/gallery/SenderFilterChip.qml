import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Calvane

// One filter chip: filled with the selection colour when selected, outlined otherwise, no check mark.
AbstractButton {
    id: chip
    property string label
    property int iconCodePoint: 0
    property string iconName
    property bool selected: false

    implicitHeight: Math.max(32, row.implicitHeight + 8)
    implicitWidth: row.implicitWidth + 24
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: selected
    FocusRing { cornerRadius: 8 }

    background: Rectangle {
        radius: 8
        color: chip.selected ? Colors.secondaryContainer
                             : (chip.hovered ? Colors.withAlpha(Colors.contentOnSurface, 0.06) : "transparent")
        border.width: chip.selected ? 0 : 1
        border.color: Colors.outline
    }
    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        RowLayout {
            id: row
            anchors.centerIn: parent
            spacing: 6
            Icon {
                visible: chip.iconCodePoint > 0 || chip.iconName.length > 0
                codePoint: chip.iconCodePoint
                name: chip.iconName
                size: 20
                color: chip.selected ? Colors.contentOnSecondaryContainer : Colors.contentOnSurfaceVariant
            }
            Label {
                text: chip.label
                textFormat: Text.PlainText
                maximumLineCount: 2
                elide: Text.ElideRight
                wrapMode: Text.Wrap
                Layout.maximumWidth: 260
                font.pixelSize: 14
                color: chip.selected ? Colors.contentOnSecondaryContainer : Colors.contentOnSurfaceVariant
            }
        }
    }
}
