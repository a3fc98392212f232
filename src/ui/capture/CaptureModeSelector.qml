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
            // The row of tabs runs right to left when the layout is mirrored; the highlight follows it.
            x: 5 + 100 * (pill.LayoutMirroring.enabled ? selector.tabs.length - 1 - selector.currentIndex
                                                       : selector.currentIndex)
            color: Colors.primary
            Behavior on x { NumberAnimation { duration: 200 } }
        }

        Row {
            Repeater {
                id: tabRepeater
                model: selector.tabs.length
                delegate: Item {
                    id: tab
                    required property int index
                    objectName: "modeTab" + index
                    width: 100
                    height: 100
                    readonly property bool chosen: selector.currentIndex === tab.index
                    // Each mode is a tab for the keyboard: Tab reaches it, Enter or Space chooses it,
                    // Left and Right choose the neighbour in the row's own direction.
                    activeFocusOnTab: true
                    Keys.onReturnPressed: selector.selected(tab.index)
                    Keys.onEnterPressed: selector.selected(tab.index)
                    Keys.onSpacePressed: selector.selected(tab.index)
                    Keys.onLeftPressed: tab.step(LayoutMirroring.enabled ? 1 : -1)
                    Keys.onRightPressed: tab.step(LayoutMirroring.enabled ? -1 : 1)
                    function step(by) {
                        const target = tab.index + by
                        if (target < 0 || target >= selector.tabs.length) return
                        selector.selected(target)
                        const next = tabRepeater.itemAt(target)
                        if (next) next.forceActiveFocus(Qt.TabFocusReason)
                    }
                    Accessible.role: Accessible.PageTab
                    Accessible.name: ToolTip.text
                    Accessible.checkable: true
                    Accessible.checked: chosen
                    Accessible.focusable: true
                    Accessible.onPressAction: selector.selected(tab.index)
                    FocusRing { target: tab; cornerRadius: 50; gap: -2 }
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
                    ToolTip.text: Tr.text(selector.tabs[tab.index].tip, Tr.revision)
                    ToolTip.delay: 500
                }
            }
        }
    }
}
