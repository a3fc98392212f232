import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Calvane

// One entry of the settings page: an icon, a title, an optional second line and, at its end,
// whatever the entry carries (a switch, a swatch, buttons). A tap anywhere on it is `clicked`.
ItemDelegate {
    id: entry
    property int iconCodePoint: 0
    property string title
    property string subtitle
    default property alias trailing: trailingRow.data
    Layout.fillWidth: true
    implicitHeight: Math.max(56, contentItem.implicitHeight + topPadding + bottomPadding)
    leftPadding: 16
    rightPadding: 12
    topPadding: 8
    bottomPadding: 8
    // A delegate takes no focus of its own: the entries are the page's stops for Tab, and the arrow
    // keys go to the entry above or below.
    focusPolicy: Qt.StrongFocus
    Accessible.name: subtitle ? title + ", " + subtitle : title
    readonly property bool settingsEntry: true
    Keys.onUpPressed: Ui.focusNeighbour(entry, false, "settingsEntry")
    Keys.onDownPressed: Ui.focusNeighbour(entry, true, "settingsEntry")
    FocusRing { cornerRadius: 12; gap: 0 }
    background: Rectangle {
        radius: 12
        color: entry.down ? Colors.withAlpha(Colors.primary, 0.12)
             : entry.hovered ? Colors.withAlpha(Colors.primary, 0.06) : "transparent"
    }

    contentItem: RowLayout {
        spacing: 16
        Icon {
            Layout.alignment: Qt.AlignVCenter
            codePoint: entry.iconCodePoint
            color: Colors.contentOnSurfaceVariant
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: entry.title
                textFormat: Text.PlainText
                // Stated, so that a right-to-left layout mirrors it; a name or a port in Latin
                // letters would otherwise keep to the left under an Arabic title.
                horizontalAlignment: Text.AlignLeft
                elide: Text.ElideRight
                font.pixelSize: 16
                color: Colors.contentOnSurface
            }
            Label {
                objectName: "entrySubtitle"
                Layout.fillWidth: true
                visible: text !== ""
                text: entry.subtitle
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignLeft
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 14
                color: Colors.contentOnSurfaceVariant
            }
        }
        RowLayout {
            id: trailingRow
            Layout.alignment: Qt.AlignVCenter
            spacing: 4
        }
    }
}
