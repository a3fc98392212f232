import QtQuick
import QtQuick.Controls
import Calvane

// The device-type filter: a menu of types, each ticked while shown; a tap flips it and the menu stays
// open.
ToolButton {
    id: button
    property var entries: []
    signal toggled(int type)
    padding: 8
    ToolTip.visible: hovered && !menu.visible
    ToolTip.text: Tr.text("filterDevices", Tr.revision)
    Accessible.name: ToolTip.text
    FocusRing { cornerRadius: 20 }
    contentItem: Icon { codePoint: 0xEF4F; color: Colors.contentOnSurfaceVariant }  // filter_alt
    onClicked: menu.open()

    Menu {
        id: menu
        objectName: "filterMenu"
        y: button.height
        Repeater {
            model: button.entries
            delegate: Column {
                id: entry
                required property var modelData
                width: menu.availableWidth
                Item {
                    visible: entry.modelData.divider
                    width: parent.width
                    height: visible ? 16 : 0
                    Rectangle { anchors.centerIn: parent; width: parent.width; height: 1; color: Colors.outlineVariant }
                }
                ItemDelegate {
                    objectName: "filterEntry" + entry.modelData.type
                    width: parent.width
                    leftPadding: 12
                    rightPadding: 12
                    contentItem: Row {
                        spacing: 12
                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            // check_box_outline_blank while hidden, check_box while shown
                            codePoint: entry.modelData.hidden ? 0xE835 : 0xE834
                            color: Colors.contentOnSurfaceVariant
                        }
                        Label { anchors.verticalCenter: parent.verticalCenter; text: entry.modelData.label; textFormat: Text.PlainText }
                    }
                    onClicked: button.toggled(entry.modelData.type)
                }
            }
        }
    }
}
