import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Calvane

// One device of the capture list: its name (" *" while unpaired), model and address or the upload's
// progress, and the monitor button where there is a choice of monitors. Peer texts are plain text.
Item {
    id: deviceCard
    property string title
    property string modelText
    property string address
    property int iconCodePoint: 0
    property bool paired: false
    property int monitor: -1      // -1: no monitor button
    property real progress: -1    // -1: no upload
    property string waiting       // what the card waits for since its tap; empty: nothing
    signal tapped()
    signal monitorPressed()

    implicitHeight: card.implicitHeight + 10
    implicitWidth: 300

    ActionCard {
        id: card
        x: 16
        width: parent.width - 32
        tappable: true
        accessibleName: [deviceCard.title, deviceCard.modelText, deviceCard.address].filter((t) => t.length > 0).join(", ")
        iconCodePoint: deviceCard.iconCodePoint
        iconColor: Colors.contentOnSurface
        backgroundIcon: "capture"
        cardColor: Qt.tint(deviceCard.paired ? Colors.secondaryContainer : Colors.surfaceContainer,
                           Colors.withAlpha(Colors.primary, 0.08))
        onTapped: deviceCard.tapped()
        title: Label {
            objectName: "cardTitle"
            // Next to its icon in either direction, whatever script the name is in.
            horizontalAlignment: Text.AlignLeft
            text: deviceCard.title
            textFormat: Text.PlainText
            font.pixelSize: 28
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        subtitle: deviceCard.progress >= 0 ? progressLine : deviceCard.waiting !== "" ? waitingLine : detailsLine
        trailing: deviceCard.monitor >= 0 ? monitorButton : null
    }

    Component {
        id: detailsLine
        // Long peer texts end in an ellipsis inside the card; the address keeps at least half the line when both are long.
        Row {
            id: details
            spacing: 10
            bottomPadding: 10
            Label {
                id: modelLabel
                objectName: "cardModel"
                width: Math.max(0, Math.min(implicitWidth,
                                            details.width - details.spacing - addressLabel.width))
                text: deviceCard.modelText
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Colors.contentOnSurfaceVariant
            }
            Label {
                id: addressLabel
                objectName: "cardAddress"
                width: Math.min(implicitWidth, Math.max(details.width / 2,
                                                        details.width - details.spacing - modelLabel.implicitWidth))
                text: deviceCard.address
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Colors.contentOnSurfaceVariant
            }
        }
    }
    Component {
        id: waitingLine
        Row {
            spacing: 8
            bottomPadding: 10
            BusyIndicator {
                objectName: "cardWaiting"
                anchors.verticalCenter: parent.verticalCenter
                implicitWidth: 20
                implicitHeight: 20
                padding: 0
                running: true
            }
            Label {
                objectName: "cardWaitingText"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, parent.width - 28)
                text: deviceCard.waiting
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Colors.contentOnSurfaceVariant
            }
        }
    }
    Component {
        id: progressLine
        Item {
            implicitHeight: 20 + 10
            RoundedProgressBar {
                objectName: "uploadProgress"
                y: 5
                width: parent.width - 16
                value: deviceCard.progress
            }
        }
    }
    Component {
        id: monitorButton
        ToolButton {
            objectName: "monitorButton"
            padding: 12
            ToolTip.visible: hovered && visible
            ToolTip.text: Tr.text("monitor", Tr.revision)
            Accessible.name: ToolTip.text + " " + (deviceCard.monitor + 1)
            onClicked: deviceCard.monitorPressed()
            FocusRing {}
            contentItem: Row {
                spacing: 2
                Label {
                    objectName: "monitorNumber"
                    anchors.verticalCenter: parent.verticalCenter
                    text: (deviceCard.monitor + 1) + ":"
                    font.pixelSize: 16
                    font.weight: Font.Medium
                    color: Colors.contentOnSurface
                }
                Icon { anchors.verticalCenter: parent.verticalCenter; codePoint: 0xEF5B; size: 20; color: Colors.contentOnSurface }
            }
        }
    }
}
