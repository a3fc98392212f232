import QtQuick
import Calvane
import Calvane.Native

TabPlaceholder {
    objectName: "devicesPlaceholder"
    screenName: { Tr.revision; return Tr.text("devices") }
}
