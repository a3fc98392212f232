import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Calvane

// This computer as its peers see it, with the button that renames it.
Item {
    id: card
    objectName: "thisDeviceCard"
    property string alias
    property bool centred: false
    signal rename()

    implicitHeight: frame.implicitHeight + (centred ? 8 : 16)

    Rectangle {
        id: shadow
        anchors.fill: frame
        anchors.topMargin: 2
        anchors.bottomMargin: -3
        radius: 16
        color: Colors.dark ? "#8A000000" : "#1F000000"
    }

    Rectangle {
        id: frame
        x: card.centred ? 0 : 16
        y: card.centred ? 0 : 8
        width: card.width - (card.centred ? 0 : 32)
        implicitHeight: content.implicitHeight + 20
        radius: 16
        color: Colors.surface
        border.width: 2
        border.color: Colors.withAlpha(Colors.outlineVariant, Colors.dark ? 0.45 : 0.55)

        ColumnLayout {
            id: content
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            anchors.topMargin: 16
            spacing: 0
            Label {
                Layout.fillWidth: true
                text: Tr.text("deviceVisibleAs", Tr.revision)
                textFormat: Text.PlainText
                color: Colors.contentOnSurfaceVariant
                wrapMode: Text.Wrap
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                Label {
                    objectName: "thisDeviceAlias"
                    // Next to its icon in either direction, whatever script the name is in.
                    horizontalAlignment: Text.AlignLeft
                    Layout.fillWidth: true
                    text: card.alias
                    textFormat: Text.PlainText
                    font.pixelSize: 16
                    color: Colors.contentOnSurface
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                ToolButton {
                    objectName: "renameThisDevice"
                    // A click leaves the keyboard where it was (Enter in a dialog must not press it
                    // again); Tab still reaches it.
                    focusPolicy: Qt.TabFocus
                    ToolTip.visible: hovered || visualFocus
                    ToolTip.text: Tr.text("editName", Tr.revision)
                    Accessible.name: ToolTip.text
                    FocusRing { cornerRadius: 20 }
                    contentItem: Icon { name: "edit"; size: 18; color: Colors.contentOnSurface }
                    onClicked: card.rename()
                }
            }
        }
    }
}
