import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Calvane

// The capture tab: the screen/window selector, the devices that can be captured (this computer's card
// among them), and behind "Show more" the hidden ones with a hint. Flows are the CaptureController's.
Item {
    id: page
    objectName: "capturePage"
    readonly property CaptureController controller: ownController
    readonly property bool wide: Window.window ? !Ui.isCompact(Window.window.width) : !Ui.isCompact(width)
    readonly property var layoutBox: Ui.centeredLayout(width)
    readonly property bool centred: wide || layoutBox.width >= 500
    readonly property real sidePadding: centred ? Math.max(0, Math.max(layoutBox.leftInset, 16) - 16) : 0

    CaptureController { id: ownController; objectName: "captureController" }

    Connections {
        target: ownController
        function onScrollToEndRequested() { scrollToEnd.restart() }
    }

    Flickable {
        id: list
        objectName: "captureList"
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight + column.y + 16
        boundsBehavior: Flickable.DragOverBounds
        ScrollBar.vertical: ScrollBar {}
        // Pull to refresh: dragged down past the top edge by 40 px.
        onDragEnded: if (contentY < -40) page.controller.refresh()

        NumberAnimation {
            id: scrollToEnd
            target: list
            property: "contentY"
            to: Math.max(0, list.contentHeight - list.height)
            duration: 1000
            easing.type: Easing.BezierSpline
            easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
        }

        Column {
            id: column
            x: page.sidePadding
            y: page.wide ? 8 : 0
            width: list.width - 2 * page.sidePadding

            CaptureModeSelector {
                objectName: "modeSelector"
                anchors.horizontalCenter: parent.horizontalCenter
                currentIndex: page.controller.mode
                onSelected: (index) => page.controller.setMode(index)
            }

            RowLayout {
                width: parent.width
                Label {
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    text: Tr.text("nearbyDevices", Tr.revision)
                    textFormat: Text.PlainText
                    font.pixelSize: 16
                    font.weight: Font.Medium
                    elide: Text.ElideRight
                }
                RefreshScanButton {
                    objectName: "captureRefresh"
                    scanning: page.controller.scanning
                    onRefresh: page.controller.refresh()
                }
                DeviceTypeFilterButton {
                    objectName: "filterButton"
                    Layout.rightMargin: 4
                    entries: page.controller.filterEntries
                    onToggled: (type) => page.controller.toggleHiddenType(type)
                }
            }

            // The skeleton card: slides in and out above a list that stays, appears at once otherwise.
            Item {
                id: placeholderSlot
                objectName: "placeholderSlot"
                width: parent.width
                height: page.controller.showPlaceholder ? placeholderCard.implicitHeight : 0
                opacity: page.controller.showPlaceholder ? 1 : 0
                clip: true
                Behavior on height { enabled: page.controller.animatePlaceholder; NumberAnimation { duration: 500 } }
                Behavior on opacity { enabled: page.controller.animatePlaceholder; NumberAnimation { duration: 500 } }
                DevicePlaceholderCard {
                    id: placeholderCard
                    objectName: "devicePlaceholder"
                    width: parent.width
                    scanning: page.controller.scanning
                }
            }

            Repeater {
                objectName: "visibleDevices"
                model: page.controller.visibleDevices
                delegate: CaptureDeviceCard {
                    objectName: "deviceCard_" + model.ip
                    width: column.width
                    title: model.title
                    modelText: model.deviceModel
                    address: model.ip
                    iconCodePoint: model.icon
                    paired: model.paired
                    monitor: model.monitor
                    progress: model.progress
                    waiting: model.waiting
                    onTapped: page.controller.tapDevice(model.ip)
                    onMonitorPressed: page.controller.cycleMonitor(model.ip)
                }
            }

            Loader {
                active: page.controller.showThisDevice
                visible: active
                width: parent.width
                sourceComponent: thisDeviceCard
            }

            ToolButton {
                id: showMoreToggle
                objectName: "showMoreToggle"
                anchors.horizontalCenter: parent.horizontalCenter
                padding: 8
                ToolTip.visible: hovered && visible
                ToolTip.text: Tr.text(page.controller.showMore ? "showLess" : "showMore", Tr.revision)
                Accessible.name: ToolTip.text
                FocusRing { cornerRadius: 20 }
                contentItem: Icon {
                    codePoint: page.controller.showMore ? 0xE5CE : 0xE5CF  // expand_less / expand_more
                    size: 24
                    color: Colors.contentOnSurfaceVariant
                }
                onClicked: page.controller.toggleShowMore()
            }
            Item { width: 1; height: 10 }

            Column {
                id: hiddenSection
                objectName: "hiddenSection"
                width: parent.width
                visible: opacity > 0
                opacity: page.controller.showMore ? 1 : 0
                height: page.controller.showMore ? implicitHeight : 0
                Behavior on opacity { NumberAnimation { duration: 500 } }

                Repeater {
                    objectName: "hiddenDevices"
                    model: page.controller.showMore ? page.controller.hiddenDevices : null
                    delegate: CaptureDeviceCard {
                        objectName: "hiddenCard_" + model.ip
                        width: hiddenSection.width
                        title: model.title
                        modelText: model.deviceModel
                        address: model.ip
                        iconCodePoint: model.icon
                        paired: model.paired
                        monitor: model.monitor
                        progress: model.progress
                        waiting: model.waiting
                        onTapped: page.controller.tapDevice(model.ip)
                        onMonitorPressed: page.controller.cycleMonitor(model.ip)
                    }
                }
                Loader {
                    active: page.controller.showMore && page.controller.thisDeviceInHidden
                    visible: active
                    width: parent.width
                    sourceComponent: thisDeviceCard
                }
                Label {
                    objectName: "captureListHint"
                    width: parent.width
                    leftPadding: 20
                    rightPadding: 20
                    topPadding: 5
                    bottomPadding: 5
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    lineHeight: 1.6
                    font.pixelSize: 12
                    color: Colors.contentOnSurfaceVariant
                    text: Tr.text("captureListHint", Tr.revision)
                    textFormat: Text.PlainText
                }
                Item { width: 1; height: 10 }
                Button {
                    objectName: "needHelp"
                    anchors.horizontalCenter: parent.horizontalCenter
                    flat: true
                    text: Tr.text("needHelp", Tr.revision)
                    onClicked: page.controller.openHelp()
                }
            }
        }
    }

    Component {
        id: thisDeviceCard
        CaptureDeviceCard {
            objectName: "thisDeviceCard"
            title: page.controller.thisDeviceTitle
            modelText: page.controller.thisDeviceModel
            address: page.controller.thisDeviceAddress
            iconCodePoint: page.controller.thisDeviceIcon
            paired: true
            monitor: page.controller.thisDeviceMonitor
            onTapped: page.controller.tapThisDevice()
            onMonitorPressed: page.controller.cycleThisDeviceMonitor()
        }
    }

    // The quick scan and the stored mode after the first frame; the placeholder's animation compares
    // against the count of the frame before.
    Connections {
        target: page.Window.window
        function onFrameSwapped() {
            if (!page.firstFrameSeen && page.visible) {
                page.firstFrameSeen = true
                page.controller.firstFrame()
            }
            page.controller.frameDrawn()
        }
    }
    property bool firstFrameSeen: false
}
