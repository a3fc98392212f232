import QtQuick
import Calvane

// Shows `compact` below 700 logical pixels of window width and `wide` from 700 on.
Loader {
    property Component compact
    property Component wide
    readonly property bool isCompact: Ui.isCompact(width)
    sourceComponent: isCompact ? compact : wide
}
