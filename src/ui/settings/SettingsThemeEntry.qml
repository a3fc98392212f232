import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Calvane

// The theme entry: the current mode's label, and three buttons in the order light, system, dark
// with the current one selected. A tap on the entry moves to the next mode.
SettingsEntry {
    id: entry
    property int currentIndex: 1
    signal chosen(int index)
    signal cycled()
    onClicked: entry.cycled()

    Repeater {
        model: [
            { icon: 0xE518, key: "light" },      // light_mode
            { icon: 0xE1AB, key: "systemAlt" },  // brightness_auto
            { icon: 0xE51C, key: "dark" }        // dark_mode
        ]
        delegate: ToolButton {
            required property var modelData
            required property int index
            objectName: "themeButton" + index
            checkable: false
            ToolTip.visible: hovered && visible
            ToolTip.text: Tr.text(modelData.key, Tr.revision)
            Accessible.name: ToolTip.text
            Accessible.checkable: true
            Accessible.checked: index === entry.currentIndex
            FocusRing { cornerRadius: 20; gap: 2 }
            background: Rectangle {
                implicitWidth: 40
                implicitHeight: 40
                radius: 20
                color: index === entry.currentIndex ? Colors.secondaryContainer : "transparent"
            }
            contentItem: Icon {
                codePoint: modelData.icon
                size: 22
                color: index === entry.currentIndex ? Colors.contentOnSecondaryContainer : Colors.contentOnSurfaceVariant
            }
            onClicked: entry.chosen(index)
        }
    }
}
