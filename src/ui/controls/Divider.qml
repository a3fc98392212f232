import QtQuick
import Calvane

// A thin line in the middle of its height, indented at both ends.
Item {
    property real indent: 0
    implicitHeight: 36
    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        x: parent.indent
        width: parent.width - 2 * parent.indent
        height: 1
        color: Colors.outlineVariant
    }
}
