import QtQuick
import Calvane

// A 10 px high progress bar with rounded ends: the value in primary on an on-primary track.
Rectangle {
    id: bar
    property real value: 0
    implicitHeight: 10
    implicitWidth: 200
    radius: 5
    color: Colors.contentOnPrimary
    clip: true
    Rectangle {
        width: Math.max(0, Math.min(1, bar.value)) * bar.width
        height: bar.height
        radius: 5
        color: Colors.primary
    }
}
