import QtQuick
import Calvane

TabPlaceholder {
    objectName: "capturePlaceholder"
    screenName: { Tr.revision; return Tr.text("capture") }
}
