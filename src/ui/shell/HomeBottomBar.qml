import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Calvane

// The narrow layout's bar over the first three tabs; settings and about never show as selected here.
Item {
    id: bar
    property var controller
    signal selected(int index)
    implicitHeight: 80
    readonly property int selectedIndex: controller && controller.currentTab <= 2 ? controller.currentTab : 0
    readonly property var tabs: [ { key: "capture", icon: "capture" }, { key: "gallery", icon: "gallery" },
                                  { key: "devices", icon: "devices" } ]
    RowLayout {
        anchors.fill: parent
        spacing: 0
        Repeater {
            model: bar.tabs.length
            delegate: AbstractButton {
                id: entry
                required property int index
                objectName: "bottomEntry" + index
                readonly property bool isSelected: bar.selectedIndex === index
                Layout.fillWidth: true
                Layout.fillHeight: true
                onClicked: bar.selected(index)
                Accessible.role: Accessible.PageTab
                Accessible.name: Tr.text(bar.tabs[entry.index].key, Tr.revision)
                FocusRing { cornerRadius: 16; gap: -2 }
                contentItem: ColumnLayout {
                    spacing: 4
                    Rectangle {
                        Layout.alignment: Qt.AlignHCenter
                        implicitWidth: 64
                        implicitHeight: 32
                        radius: 16
                        color: entry.isSelected ? Colors.secondaryContainer : "transparent"
                        Icon {
                            anchors.centerIn: parent
                            name: bar.tabs[entry.index].icon + (entry.isSelected ? "Selected" : "")
                            color: entry.isSelected ? Colors.contentOnSecondaryContainer : Colors.contentOnSurfaceVariant
                        }
                    }
                    Label {
                        Layout.alignment: Qt.AlignHCenter
                        text: Tr.text(bar.tabs[entry.index].key, Tr.revision)
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        font.weight: entry.isSelected ? Font.Bold : Font.Medium
                        color: Colors.contentOnSurface
                    }
                }
            }
        }
    }
}
