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
    signal tapped()
    signal monitorPressed()

    implicitHeight: card.implicitHeight + 10
    implicitWidth: 300

    ActionCard {
        id: card
        x: 16
        width: parent.width - 32
        tappable: true
        iconCodePoint: deviceCard.iconCodePoint
        iconColor: Colors.contentOnSurface
        backgroundIcon: "capture"
        cardColor: Qt.tint(deviceCard.paired ? Colors.secondaryContainer : Colors.surfaceContainer,
                           Colors.withAlpha(Colors.primary, 0.08))
        onTapped: deviceCard.tapped()
        title: Label {
            objectName: "cardTitle"
            text: deviceCard.title
            textFormat: Text.PlainText
            font.pixelSize: 28
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        subtitle: deviceCard.progress >= 0 ? progressLine : detailsLine
        trailing: deviceCard.monitor >= 0 ? monitorButton : null
    }

    Component {
        id: detailsLine
        Row {
            spacing: 10
            bottomPadding: 10
            Label { text: deviceCard.modelText; textFormat: Text.PlainText; color: Colors.contentOnSurfaceVariant }
            Label { text: deviceCard.address; textFormat: Text.PlainText; color: Colors.contentOnSurfaceVariant }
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
            ToolTip.visible: hovered
            ToolTip.text: { Tr.revision; return Tr.text("monitor") }
            onClicked: deviceCard.monitorPressed()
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
