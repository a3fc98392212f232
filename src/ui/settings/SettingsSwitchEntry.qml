import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Calvane

// An entry with an on/off switch at its end. A tap on the switch or anywhere on the entry asks for
// the other value through `switched`; the switch shows the stored value, not its own.
SettingsEntry {
    id: entry
    property bool isOn: false
    signal switched(bool value)
    onClicked: entry.switched(!entry.isOn)
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: isOn

    Switch {
        id: toggle
        objectName: "entrySwitch"
        // The entry is the stop for Tab and turns the switch; a second stop would say the same.
        focusPolicy: Qt.NoFocus
        checked: entry.isOn
        onToggled: {
            // The stored value decides; the switch follows it once the store publishes.
            const wanted = checked
            checked = Qt.binding(() => entry.isOn)
            entry.switched(wanted)
        }
    }
}
