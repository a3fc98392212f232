import QtQuick
import Calvane

// The page gradient for a panel that lies over part of the page: the colour first, then the page's
// gradient shifted by the panel's offset so both line up.
Item {
    id: backdrop
    property size pageSize: Qt.size(width, height)
    property real horizontalOffset: 0
    property color color: Colors.surface
    opacity: Colors.dark ? 0.93 : 0.95
    clip: true
    Rectangle { anchors.fill: parent; color: backdrop.color }
    PageBackground {
        x: -backdrop.horizontalOffset
        width: backdrop.pageSize.width
        height: backdrop.pageSize.height
    }
}
