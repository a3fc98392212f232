import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Calvane

// A card with 24 px rounded top corners; a header (title, subtitle) when there is text for one.
Item {
    id: card
    property string title
    property color titleColor: Colors.contentOnSurface
    property string subtitle
    property color color: Colors.surfaceContainerLow
    property real maximumWidth: 440
    property real paddingLeft: 16
    property real paddingTop: 16
    property real paddingRight: 16
    property real paddingBottom: 16
    property real bottomSafeArea: 0
    default property alias content: body.data
    readonly property bool hasHeader: title.length > 0 || subtitle.length > 0

    implicitWidth: maximumWidth
    implicitHeight: column.implicitHeight + paddingBottom + bottomSafeArea

    Rectangle {
        anchors.fill: parent
        color: card.color
        radius: 24
        // Square bottom corners: a plain block over the lower rounding.
        Rectangle { anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom
                    height: 24; color: card.color }
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        spacing: 0
        ColumnLayout {
            visible: card.hasHeader
            Layout.fillWidth: true
            Layout.leftMargin: card.paddingLeft + 10
            Layout.rightMargin: card.paddingRight + 10
            Layout.topMargin: card.paddingTop + 16
            Layout.bottomMargin: 20
            spacing: 6
            Label {
                Layout.fillWidth: true
                visible: card.title.length > 0
                text: card.title
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: card.titleColor
                font.pixelSize: 24
                font.weight: Font.Bold
            }
            Label {
                Layout.fillWidth: true
                visible: card.subtitle.length > 0
                text: card.subtitle
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: card.titleColor
                font.pixelSize: 16
            }
        }
        Item {
            id: body
            Layout.fillWidth: true
            Layout.leftMargin: card.paddingLeft
            Layout.rightMargin: card.paddingRight
            Layout.topMargin: card.hasHeader ? 0 : card.paddingTop
            implicitHeight: childrenRect.height
        }
    }
}
