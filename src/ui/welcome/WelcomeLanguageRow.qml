import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Calvane

// A language's badge and its own name.
RowLayout {
    id: row
    property string badge
    property string name
    property real availableWidth: 300
    spacing: 8
    Rectangle {
        Layout.preferredWidth: 32
        Layout.preferredHeight: 32
        radius: 10
        color: Colors.primary
        Label {
            anchors.centerIn: parent
            text: row.badge
            textFormat: Text.PlainText
            font.bold: true
            font.pixelSize: row.badge.length === 1 ? 17.92 : 12.8
            color: Colors.contentOnPrimary
        }
    }
    Label {
        Layout.maximumWidth: Math.max(0, row.availableWidth - 92)
        text: row.name
        // Beside the badge in either direction, whatever script the name is in.
        horizontalAlignment: Text.AlignLeft
        textFormat: Text.PlainText
        maximumLineCount: 2
        wrapMode: Text.Wrap
        elide: Text.ElideRight
    }
    Item { Layout.fillWidth: true }
}
