import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Calvane

// Another installation asks to pair: who asks, Approve, Decline, or first edit the name. Leaving the
// page in any other way declines (the controller answers when its route closes).
Page {
    id: page
    objectName: "pairingRequestPage"
    property int routeId: 0
    property PairingRequestController controller
    readonly property bool compact: height - 56 < 550
    readonly property real gap: compact ? 8 : 16

    background: PageBackground {}
    header: ToolBar {
        background: Item {}
        ToolButton {
            objectName: "backButton"
            contentItem: Icon { name: "arrowBack"; color: Colors.contentOnSurface }
            onClicked: Navigator.popRoute(page.routeId)
        }
    }

    // Scrolls only when the content is taller than the room below the bar; at the window's minimum size
    // the compact sizes keep both answers in view.
    Flickable {
        id: scroller
        objectName: "pairingScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: block.height
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: block
            x: (parent.width - width) / 2
            width: Math.min(500, page.width - 32)
            // The room below the bar (the page's own height includes the bar).
            height: Math.max(implicitHeight, scroller.height)
            spacing: 0

            Label {
                objectName: "pairingTitle"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: Tr.text("pairWithThisDevice", Tr.revision)
                textFormat: Text.PlainText
                font.pixelSize: page.compact ? 16 : 22
            }
            Item { Layout.fillHeight: true }
            Item { Layout.preferredHeight: page.gap }
            Icon {
                Layout.alignment: Qt.AlignHCenter
                codePoint: page.controller ? page.controller.deviceIcon : 0
                size: page.compact ? 80 : 140
                color: Colors.contentOnSurface
            }
            Label {
                objectName: "pairingDeviceName"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                text: page.controller ? page.controller.deviceName : ""
                textFormat: Text.PlainText
                font.pixelSize: page.compact ? 28 : 32
            }
            Label {
                objectName: "pairingDeviceIp"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: page.controller ? page.controller.ip : ""
                textFormat: Text.PlainText
                font.pixelSize: page.compact ? 14 : 16
                color: Colors.contentOnSurfaceVariant
            }
            Item { Layout.preferredHeight: page.gap }
            Item { Layout.fillHeight: true }
            Button {
                objectName: "pairingEditName"
                Layout.alignment: Qt.AlignHCenter
                flat: true
                enabled: page.controller && !page.controller.busy
                font.pixelSize: page.compact ? 14 : 16
                icon.source: ""
                contentItem: Row {
                    spacing: 8
                    Icon { anchors.verticalCenter: parent.verticalCenter; codePoint: 0xE3C9; color: Colors.primary }  // edit
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        text: Tr.text("editName", Tr.revision)
                        textFormat: Text.PlainText
                        color: Colors.primary
                        font.pixelSize: page.compact ? 14 : 16
                    }
                }
                onClicked: page.controller.editName()
            }
            Item { Layout.preferredHeight: page.gap }
            PairingAnswerButton {
                objectName: "pairingApprove"
                Layout.alignment: Qt.AlignHCenter
                compact: page.compact
                label: Tr.text("approve", Tr.revision)
                codePoint: 0xE5CA  // check
                // Green and red taken to the theme's tones, so their labels read in both themes.
                fill: Colors.approve
                content: Colors.contentOnApprove
                enabled: page.controller && !page.controller.busy
                onClicked: page.controller.approve()
            }
            Item { Layout.preferredHeight: page.gap }
            PairingAnswerButton {
                objectName: "pairingDecline"
                Layout.alignment: Qt.AlignHCenter
                compact: page.compact
                label: Tr.text("decline", Tr.revision)
                codePoint: 0xE5CD  // close
                fill: Colors.decline
                content: Colors.contentOnDecline
                enabled: page.controller && !page.controller.busy
                onClicked: page.controller.decline()
            }
            Item { Layout.preferredHeight: page.gap }
        }
    }
}
