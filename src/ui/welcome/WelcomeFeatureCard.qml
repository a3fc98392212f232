import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Calvane

// One feature of the welcome pages: an icon tile, the title and the text.
Item {
    id: card
    property string icon
    property string title
    property string body
    implicitHeight: frame.implicitHeight + 12 + 36

    Rectangle {
        anchors.fill: frame
        anchors.topMargin: 12
        anchors.bottomMargin: -12
        anchors.leftMargin: 4
        anchors.rightMargin: 4
        radius: 28
        color: Colors.withAlpha("black", Colors.dark ? 0.28 : 0.08)
    }
    Rectangle {
        id: frame
        x: 6
        y: 12
        width: card.width - 12
        implicitHeight: column.implicitHeight + 24 + 20
        // As tall as the strip makes the card, so that the cards of one strip match the tallest.
        height: Math.max(implicitHeight, card.height - 12 - 36)
        radius: 28
        color: Colors.surfaceContainerLow
        ColumnLayout {
            id: column
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 24
            spacing: 0
            Rectangle {
                Layout.preferredWidth: 56
                Layout.preferredHeight: 56
                radius: 20
                color: Colors.primaryContainer
                Icon { anchors.centerIn: parent; name: card.icon; size: 28; color: Colors.contentOnPrimaryContainer }
            }
            Item { Layout.preferredHeight: 16 }
            Label {
                Layout.fillWidth: true
                text: card.title
                textFormat: Text.PlainText
                font.pixelSize: 20
                font.weight: Font.Bold
                wrapMode: Text.Wrap
            }
            Item { Layout.preferredHeight: 12 }
            Label {
                Layout.fillWidth: true
                text: card.body
                textFormat: Text.PlainText
                lineHeight: 1.45
                wrapMode: Text.Wrap
                color: Colors.contentOnSurfaceVariant
            }
        }
    }
}
