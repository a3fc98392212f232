import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Calvane

// The home tabs as a list: the drawer of the narrow layout, or inline in the wide layout's side panel
// (then with the server-error entry when the server is down).
ColumnLayout {
    id: drawer
    property var controller
    property bool asDrawer: true
    property bool showServerError: false
    signal selected(int index)
    spacing: 0

    readonly property var tabs: [
        { key: "capture", icon: "capture" }, { key: "gallery", icon: "gallery" },
        { key: "devices", icon: "devices" }, { key: "settings", icon: "settings" }, { key: "about", icon: "about" }
    ]

    Label {
        visible: drawer.asDrawer
        text: Tr.text("appName", Tr.revision)
        textFormat: Text.PlainText
        font.pixelSize: 22
        Layout.leftMargin: 28
        Layout.topMargin: 32
        Layout.bottomMargin: 16
    }
    Item { visible: !drawer.asDrawer; Layout.preferredHeight: 12 }

    // Gives the keyboard to the tab's entry (the drawer opened from the keyboard starts on the tab shown).
    function focusEntry(index, reason) {
        const row = entries.itemAt(index)
        if (row) Ui.giveFocus(row.entry, reason)
    }

    Repeater {
        id: entries
        model: drawer.tabs.length
        delegate: ColumnLayout {
            required property int index
            readonly property Item entry: tabEntry
            Layout.fillWidth: true
            spacing: 0
            Divider {
                visible: index === 3
                Layout.fillWidth: true
                indent: 28
            }
            DrawerEntry {
                id: tabEntry
                Layout.fillWidth: true
                objectName: "drawerEntry" + index
                label: Tr.text(drawer.tabs[index].key, Tr.revision)
                iconName: drawer.tabs[index].icon + (selected ? "Selected" : "")
                selected: drawer.controller && drawer.controller.currentTab === index
                onClicked: drawer.selected(index)
            }
        }
    }

    Divider {
        visible: drawer.showServerError
        Layout.fillWidth: true
        indent: 28
    }
    DrawerEntry {
        visible: drawer.showServerError
        objectName: "drawerEntryError"
        Layout.fillWidth: true
        label: Tr.text("error", Tr.revision)
        iconName: "error"
        tint: Colors.error
        onClicked: drawer.selected(5)
    }

    component DrawerEntry: ItemDelegate {
        id: entry
        property string label
        property string iconName
        property bool selected: false
        property color tint: Colors.contentOnSurface
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        implicitHeight: 56
        // A delegate takes no focus of its own; these are the tabs' only way from the keyboard.
        focusPolicy: Qt.StrongFocus
        Accessible.name: label
        Accessible.role: Accessible.PageTab
        readonly property bool navigationEntry: true
        Keys.onUpPressed: Ui.focusNeighbour(entry, false, "navigationEntry")
        Keys.onDownPressed: Ui.focusNeighbour(entry, true, "navigationEntry")
        FocusRing { cornerRadius: 28; gap: 0 }
        background: Rectangle {
            radius: 28
            color: entry.selected ? Colors.secondaryContainer
                                  : (entry.hovered ? Colors.withAlpha(Colors.contentOnSurface, 0.06) : "transparent")
        }
        contentItem: RowLayout {
            spacing: 12
            Icon { Layout.leftMargin: 4; name: entry.iconName; color: entry.tint }
            Label { text: entry.label; textFormat: Text.PlainText; color: entry.tint; Layout.fillWidth: true
                    font.pixelSize: 14; font.weight: Font.Medium }
        }
    }
}
