import QtQuick
import QtQuick.Controls
import Calvane

// One of the pairing page's two big answers: text and icon in `content` on an opaque `fill`.
AbstractButton {
    id: button
    property bool compact: false
    property string label
    property int codePoint: 0
    property color fill
    property color content
    implicitWidth: compact ? 200 : 280
    implicitHeight: compact ? 70 : 100
    opacity: enabled ? 1 : 0.6
    background: Rectangle {
        radius: height / 2
        color: button.down ? Qt.darker(button.fill, 1.15) : button.fill
    }
    contentItem: Item {
        Row {
            anchors.centerIn: parent
            spacing: 12
            Icon { anchors.verticalCenter: parent.verticalCenter; codePoint: button.codePoint; size: button.compact ? 28 : 40; color: button.content }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: button.label
                textFormat: Text.PlainText
                color: button.content
                font.pixelSize: button.compact ? 16 : 22
            }
        }
    }
}
