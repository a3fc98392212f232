import QtQuick
import Calvane
import Calvane.Native

TabPlaceholder {
    objectName: "capturePlaceholder"
    screenName: { Tr.revision; return Tr.text("capture") }
}
