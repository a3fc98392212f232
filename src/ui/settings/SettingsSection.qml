import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Calvane

// A titled group of the settings page: the title, then its entries in an outlined card with
// rounded corners.
ColumnLayout {
    id: section
    property string title
    default property alias entries: entryColumn.data
    Layout.fillWidth: true
    spacing: 6

    Label {
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.fillWidth: true
        text: section.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: 14
        font.weight: Font.DemiBold
        color: Colors.primary
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: entryColumn.implicitHeight + 8
        radius: 16
        color: Colors.withAlpha(Colors.surfaceContainerLow, 0.7)
        border.width: 1
        border.color: Colors.withAlpha(Colors.outline, 0.35)
        ColumnLayout {
            id: entryColumn
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.topMargin: 4
            spacing: 0
        }
    }
}
