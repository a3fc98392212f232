import QtQuick
import QtQuick.Controls
import Calvane

// Refresh: runs a forced scan on every press, also while one runs; a ring replaces the icon meanwhile.
ToolButton {
    id: button
    property bool scanning: false
    signal refresh()
    ToolTip.visible: hovered && visible
    ToolTip.text: Tr.text("refresh", Tr.revision)
    Accessible.name: ToolTip.text
    FocusRing { cornerRadius: 20 }
    contentItem: Item {
        implicitWidth: 24
        implicitHeight: 24
        Icon { anchors.centerIn: parent; codePoint: 0xE514; visible: !button.scanning; color: Colors.contentOnSurfaceVariant }
        BusyIndicator {
            anchors.fill: parent
            anchors.margins: -4
            visible: button.scanning
            running: button.scanning
        }
    }
    onClicked: refresh()
}
