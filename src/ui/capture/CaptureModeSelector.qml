import QtQuick
import QtQuick.Controls
import Calvane

// Screen or window: two 100 px tabs on a pill, the chosen one under a primary circle.
Item {
    id: selector
    property int currentIndex: 0
    signal selected(int index)
    readonly property var tabs: [
        { tip: "screen", codePoint: 0xEF5B },   // monitor
        { tip: "window", codePoint: 0xE069 }    // web_asset
    ]
    implicitWidth: 100 * tabs.length + 80
    implicitHeight: 100 + 32

    Rectangle {
        id: pill
        x: 40
        y: 16
        width: 100 * selector.tabs.length
        height: 100
        radius: 100
        color: Colors.surfaceContainerHighest

        Rectangle {
            objectName: "modeIndicator"
            width: 100 - 10
            height: 100 - 10
            radius: 100
            y: 5
            x: 5 + 100 * selector.currentIndex
            color: Colors.primary
            Behavior on x { NumberAnimation { duration: 200 } }
        }

        Row {
            Repeater {
                model: selector.tabs.length
                delegate: Item {
                    id: tab
                    required property int index
                    objectName: "modeTab" + index
                    width: 100
                    height: 100
                    Icon {
                        anchors.centerIn: parent
                        codePoint: selector.tabs[tab.index].codePoint
                        size: 40
                        color: selector.currentIndex === tab.index ? Colors.contentOnPrimary : Colors.contentOnSurfaceVariant
                        Behavior on color { ColorAnimation { duration: 200 } }
                    }
                    MouseArea {
                        id: tabArea
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: selector.selected(tab.index)
                    }
                    ToolTip.visible: tabArea.containsMouse
                    ToolTip.text: { Tr.revision; return Tr.text(selector.tabs[tab.index].tip) }
                    ToolTip.delay: 500
                }
            }
        }
    }
}
